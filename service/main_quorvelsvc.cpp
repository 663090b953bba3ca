// quorvelsvc: the background service of the practice (its work: service/ServiceRun.h). "/install" ("--install")
// registers the program as the user service QuorvelService, "/uninstall" ("--uninstall") removes it; "/silent" keeps
// an installation quiet, as the main program asks when it installs the service on its own. Whatever it is asked, it
// first ends a program update left unfinished in its folder and says so in its journal (starting the program now on
// the disk in its place when that changed its own file); while another program updates the folder it waits a while,
// then says so and ends, to be started again.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "platform/os/HeapRetention.h"
#include "platform/os/UpdateAtStart.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/ui/Language.h"
#include "service/ServiceRun.h"

namespace {

enum class Action { Run, Install, Uninstall };

// How long a start waits for another program of the system that is updating the folder.
constexpr int kUpdateWaitMs = 60000;

}  // namespace

int main(int argc, char** argv)
{
    quorvel::os::keepFreedHeap();
    const quorvel::os::CommandLine commandLine(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsvc"));
    quorvel::ui::useBulgarian(app);

    QTextStream err(stderr);
    // A program update that a power cut or a killed program left half done is finished or undone before anything
    // else runs from this folder. An update under way in the folder is waited for: the program that runs it stopped
    // the service and starts it again at its end.
    const quorvel::os::UpdateAtStart update =
        quorvel::os::endUnfinishedUpdate(QCoreApplication::applicationFilePath(), commandLine, kUpdateWaitMs);
    if (!update.message.isEmpty()) err << "quorvelsvc: " << update.message << "\n";
    err.flush();
    if (update.mustEnd()) return 1;

    Action action = Action::Run;
    bool silent = false;
    for (QString arg : QCoreApplication::arguments().mid(1)) {
        // The main program's command line is written with a leading blank and Windows-style switches.
        arg = arg.trimmed().toLower();
        if (arg == u"/install" || arg == u"--install") action = Action::Install;
        else if (arg == u"/uninstall" || arg == u"--uninstall") action = Action::Uninstall;
        else if (arg == u"/silent" || arg == u"--silent") silent = true;
        else {
            err << "quorvelsvc: unknown argument " << arg << "\n"
                << "usage: quorvelsvc [/install [/silent] | /uninstall]\n";
            return 2;
        }
    }

    const QString name = QString::fromLatin1(quorvel::os::QuorvelServiceName);
    QTextStream out(stdout);
    if (action == Action::Install) {
        QString error;
        quorvel::os::ServiceInstaller installer;
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
        if (!installer.install(name, name, program, &error)) {
            if (!silent) err << "quorvelsvc: " << name << " was not installed: " << error << "\n";
            return 1;
        }
        if (!silent) out << name << " installed: " << quorvel::os::ServiceInstaller::unitFilePath(name) << "\n";
        return 0;
    }
    if (action == Action::Uninstall) {
        QString error;
        quorvel::os::ServiceInstaller installer;
        if (!installer.uninstall(name, &error)) {
            if (!silent) err << "quorvelsvc: " << name << " was not removed: " << error << "\n";
            return 1;
        }
        if (!silent) out << name << " removed\n";
        return 0;
    }

    return quorvel::service::runService();
}
