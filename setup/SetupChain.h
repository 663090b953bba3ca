#pragma once
// The workstation setup's chain of steps, apart from its window: the firewall rules, the date format, the
// database engine with the server's administrator password, the practice folder and the Skype client. Each step
// reports its outcome; the window shows it. The outside world is reached through SetupSeams, so that tests can
// put recording stand-ins in its place.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/db/ServerPath.h"
#include "setup/FirstUse.h"
#include "setup/ServerPassword.h"

namespace quorvel::setup {

// The server's administrator password as the server's installation left it; the new one is the database
// administrator's password of the programs (Settings::DbPassword).
constexpr const char* kServerPasswordKey = "Setup/ServerPassword";
// The database port of a server path that names none.
constexpr int kDefaultServerPort = 3050;

enum class SetupStep { Firewall, DateFormat, Database, Programs, Skype };

struct StepReport {
    enum class Result {
        Done,
        Failed,        // the chain goes on; the step is named at the end
        FilesMissing,  // "Липсват файлове на инсталацията!": the chain ends here
    };
    SetupStep step = SetupStep::Firewall;
    Result result = Result::Done;
    QString text;          // the outcome as the window lists it
    QStringList missing;   // FilesMissing: what the step lacks
    bool noSkype = false;  // Done without a Skype client: the window shows the no-Skype message
};

struct SetupSeams {
    std::function<bool(const QString& name, int port)> openPort;
    std::function<bool(const QString& imagePath, const QString& name)> authorizeProgram;
    // A program of the product ("quorveldesk", "quorvelsvc"): its full path, empty when it is not installed.
    std::function<QString(const QString& name)> locateProgram;
    // What of the database engine and its tools is not installed.
    std::function<QStringList()> missingDatabaseFiles;
    std::function<ServerPasswordResult(const QString& serviceManager, const QString& user, const QString& current,
                                       const QString& next)>
        changeServerPassword;
    std::function<FirstUseResult()> prepareProgram;
    std::function<bool()> skypePresent;
    // Whether a host name or address of a server path is this computer.
    std::function<bool(const QString& host)> isThisMachine;

    // The real firewall stand-in, services call, probes and first use.
    static SetupSeams real(const std::function<QString()>& defaultPrinter);
};

class SetupChain {
public:
    explicit SetupChain(SetupSeams seams) : seams_(std::move(seams)) {}

    static QList<SetupStep> steps();
    static QString stepName(SetupStep step);

    StepReport run(SetupStep step);

private:
    StepReport firewall();
    StepReport database();
    StepReport programs();
    StepReport skype();

    SetupSeams seams_;
};

// The server of the practice's main database (the first line of nastr.txt); nothing when it is a local file or
// when nastr.txt is missing.
std::optional<db::ServerPath> practiceServer();
// The port of a server's host part ("server/3051" -> 3051); kDefaultServerPort when none is given.
int serverPort(const db::ServerPath& server);
// The host without its port.
QString serverHostName(const db::ServerPath& server);
// A loopback name or address, this computer's host name, or an address of one of its network interfaces.
bool isThisMachine(const QString& host);

// The full path of a program of the product beside this one (or, in a build folder, in the folder of its own).
QString locateProductProgram(const QString& name);

}  // namespace quorvel::setup
