#pragma once
// Installs a program as a background service: a systemd user unit "<name>.service" in the user's unit folder
// (systemdUserUnitDir(), the folder ServiceManager reads), enabled so that it starts with the user's session, and
// started at once.
// systemctl is run with an argument list and a time limit; when it is missing or fails (no user session bus,
// as on a build machine) the unit file still counts as the installation.

#include <QString>
#include <QStringList>
#include <optional>

namespace quorvel::os {

// The practice's background service, as the programs name it to each other.
inline constexpr char QuorvelServiceName[] = "QuorvelService";

// The unit file's text. program must be an absolute path; it is quoted for systemd. home, when set, is passed on
// to the program as QUORVEL_HOME.
QString serviceUnitText(const QString& description, const QString& program, const QString& home = {});

class ServiceInstaller {
public:
    // systemctl: the program to run (empty: found on PATH; none found: nothing is run).
    explicit ServiceInstaller(QString systemctl = {}, int timeLimitMs = 10000);

    // Writes the unit, then asks systemd to reload and enable it. False with error set when the unit cannot be
    // written (a bad name, a relative or unsafe program path, the folder not writable).
    bool install(const QString& name, const QString& description, const QString& program, QString* error = nullptr);
    // Disables the unit and removes its file (and the start link systemctl made beside it). True when no unit
    // file is left.
    bool uninstall(const QString& name, QString* error = nullptr);

    static QString unitFilePath(const QString& name);
    static bool isInstalled(const QString& name);
    // The names of the installed services (unit files without ".service"); nullopt when the unit folder exists
    // but cannot be read, so nobody can tell what is installed.
    static std::optional<QStringList> installedServices();

    // The systemctl argument lists run, in order.
    const QStringList& calls() const { return calls_; }

private:
    void systemctl(const QStringList& arguments);

    QString program_;
    int timeLimitMs_;
    QStringList calls_;
};

}  // namespace quorvel::os
