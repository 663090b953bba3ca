// quorvelsvc: the background service of the practice (its work: service/ServiceRun.h). "/install" ("--install")
// registers the program as the user service QuorvelService, "/uninstall" ("--uninstall") removes it; "/silent" keeps
// an installation quiet, as the main program asks when it installs the service on its own. Whatever it is asked, it
// first ends a program update left unfinished in its folder and says so in its journal.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "platform/os/HeapRetention.h"
#include "platform/os/ProgramSwap.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/ui/Language.h"
#include "service/ServiceRun.h"

namespace {

enum class Action { Run, Install, Uninstall };

}  // namespace

int main(int argc, char** argv)
{
    quorvel::os::keepFreedHeap();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsvc"));
    quorvel::ui::useBulgarian(app);

    QTextStream err(stderr);
    // A program update that a power cut or a killed program left half done is finished or undone before anything
    // else runs from this folder.
    const QString here = QCoreApplication::applicationDirPath();
    using Recovery = quorvel::os::UpdateRecovery;
    const Recovery recovered = quorvel::os::recoverProgramUpdate(here);
    switch (recovered.outcome) {
    case Recovery::Outcome::Finished:
        err << "quorvelsvc: the program update to version " << recovered.version
            << " left unfinished was finished: the new version is in place\n";
        break;
    case Recovery::Outcome::RolledBack:
        err << "quorvelsvc: the program update to version " << recovered.version
            << " left unfinished was undone: every file is back as it was\n";
        break;
    case Recovery::Outcome::Incomplete:
        err << "quorvelsvc: the program update to version " << recovered.version
            << " left unfinished could not be undone whole; not put back: " << recovered.notRestored.join(", ")
            << " (their old copies stay in " << here << "/" << quorvel::os::kUpdateKeptFolder << ")\n";
        break;
    case Recovery::Outcome::Unreadable:
        err << "quorvelsvc: an unfinished program update's journal cannot be read; no file was touched\n";
        break;
    case Recovery::Outcome::None:
    case Recovery::Outcome::Busy: break;
    }
    err.flush();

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
