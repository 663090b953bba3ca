#pragma once
// Control of the program's background services. Here a service is a systemd user unit: it is installed
// when its unit file "<name>.service" is in the user's unit folder, and it is stopped through systemctl.
// The work goes through a replaceable backend so that tests can answer without systemd.

#include <QHash>
#include <QString>
#include <QStringList>

namespace quorvel::os {

enum class ServiceState {
    Stopped,   // inactive or failed
    Starting,  // activating
    Running,   // active or reloading
    Stopping,  // deactivating
    Unknown,   // not installed, or the query failed
};

class ServiceBackend {
public:
    virtual ~ServiceBackend() = default;
    virtual bool isInstalled(const QString& name) = 0;
    // Asks the service to stop and waits for it; true when it ends in the stopped state.
    virtual bool stop(const QString& name) = 0;
    // Asks the service to start; true when the request was taken (it may still be starting).
    virtual bool start(const QString& name) = 0;
    virtual ServiceState state(const QString& name) = 0;
};

// The user's systemd unit folder: $QUORVEL_SYSTEMD_USER_DIR when set, else <XDG config home>/systemd/user.
QString systemdUserUnitDir();

// A name that systemd accepts as a unit name and that cannot be read as an option or a path.
bool isValidServiceName(const QString& name);

// Runs "systemctl --user stop|is-active <name>.service" (an argument list, no shell).
class SystemdUserBackend : public ServiceBackend {
public:
    // program: the systemctl to run (empty: found on PATH); timeLimitMs: the most one stop() may take in all.
    explicit SystemdUserBackend(QString program = {}, int timeLimitMs = 30000);

    bool isInstalled(const QString& name) override;
    bool stop(const QString& name) override;
    bool start(const QString& name) override;
    ServiceState state(const QString& name) override;

private:
    QString program_;
    int timeLimitMs_;
};

// Answers from a table and records every question. While it exists it is the backend of
// ServiceManager::instance(); the earlier one is put back when it is destroyed.
class RecordingServiceBackend : public ServiceBackend {
public:
    RecordingServiceBackend();
    ~RecordingServiceBackend() override;
    RecordingServiceBackend(const RecordingServiceBackend&) = delete;
    RecordingServiceBackend& operator=(const RecordingServiceBackend&) = delete;

    bool isInstalled(const QString& name) override;
    bool stop(const QString& name) override;
    bool start(const QString& name) override;
    ServiceState state(const QString& name) override;

    // The table: a service is installed when it has a state here; stop() sets it to stopped and answers
    // true unless the service is listed in refuseStop.
    QHash<QString, ServiceState> states;
    QStringList refuseStop;

    // start() sets an installed service to running.
    // "isInstalled <name>", "stop <name>", "start <name>", "state <name>", in the order asked.
    QStringList calls;

private:
    ServiceBackend* previous_;
};

class ServiceManager {
public:
    // backend: nullptr uses a SystemdUserBackend.
    explicit ServiceManager(ServiceBackend* backend = nullptr);

    // The program's one manager.
    static ServiceManager& instance();

    ServiceBackend* backend() const { return backend_; }
    // nullptr puts the SystemdUserBackend back.
    void setBackend(ServiceBackend* backend);

    // True when the service ends in the stopped state. Only this computer's services can be controlled:
    // machine must be empty or this computer's host name. A service that is not installed gives false
    // without anything being run.
    bool stopService(const QString& machine, const QString& name);
    // The same rules for a start; true when the request was taken.
    bool startService(const QString& machine, const QString& name);

    static bool isThisMachine(const QString& machine);

private:
    ServiceBackend* backend_;
};

}  // namespace quorvel::os
