// quorvelsetup: prepares a workstation for the practice's programs.
//   quorvelsetup               the window "Инсталиране на Quorvel": firewall rules, the database engine and the
//                              server's password, the practice folder, Skype; closing it sets the default printers.
//   quorvelsetup --first-use   prepares the practice folder when it has no nastr.txt yet; otherwise does nothing.
// Either way it first ends a program update left unfinished in its folder and says so (starting the program now on
// the disk in its place when that changed its own file); while another program updates the folder it says so and
// ends.
#include "BuildInfo.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPrinterInfo>
#include <QTextStream>
#include <cstring>
#include <memory>

#include "platform/core/Settings.h"
#include "platform/os/HeapRetention.h"
#include "platform/os/UpdateAtStart.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Language.h"
#include "platform/ui/Messages.h"
#include "setup/FirstUse.h"
#include "setup/SetupWindow.h"

namespace {

// A program update that a power cut or a killed program left half done in this folder is finished or undone before
// anything else.
quorvel::os::UpdateAtStart endUnfinishedUpdate(const quorvel::os::CommandLine& commandLine)
{
    return quorvel::os::endUnfinishedUpdate(QCoreApplication::applicationFilePath(), commandLine);
}

// The window, with a QApplication of its own; a stop signal closes it as the window's close box would, so the
// printers are written either way.
int runWindow(int argc, char** argv)
{
    const quorvel::os::CommandLine commandLine(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsetup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    quorvel::ui::useBulgarian(app);
    quorvel::setup::setupKeyboard(app);
    // The steps that reach the database server wait with the window repainting and nothing else running.
    quorvel::ui::keepWindowsPaintedDuringCalls();
    const quorvel::os::UpdateAtStart update = endUnfinishedUpdate(commandLine);
    if (!update.message.isEmpty()) quorvel::ui::showMessage(QStringLiteral("Внимание!"), update.message);
    if (update.mustEnd()) return 1;
    quorvel::os::TerminationSignals termination;
    auto defaultPrinter = [] { return QPrinterInfo::defaultPrinterName(); };
    quorvel::setup::SetupWindow window(quorvel::setup::SetupSeams::real(defaultPrinter), defaultPrinter);
    QObject::connect(&termination, &quorvel::os::TerminationSignals::terminationRequested, &window, &QWidget::close);
    window.show();
    const int rc = app.exec();
    if (const int signalNumber = quorvel::os::TerminationSignals::received()) return 128 + signalNumber;
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    quorvel::os::keepFreedHeap();
    // The settings file holds the server's passwords: private from the start, whether this run reads it or not.
    quorvel::Settings::keepPrivate();
    if (argc == 1) return runWindow(argc, argv);
    const quorvel::os::CommandLine commandLine(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsetup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    quorvel::ui::useBulgarian(app);
    {
        const quorvel::os::UpdateAtStart update = endUnfinishedUpdate(commandLine);
        if (!update.message.isEmpty()) QTextStream(update.mustEnd() ? stderr : stdout) << update.message << "\n";
        if (update.mustEnd()) return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Подготовка на работното място за програмите на практиката."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption firstUse(QStringLiteral("first-use"),
                                      QStringLiteral("Подготвя папката на практиката при първо стартиране: базите данни, "
                                                     "първоначалния потребител, локалните таблици и файловете до програмата."));
    parser.addOption(firstUse);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!parser.isSet(firstUse)) {
        err << "quorvelsetup: без аргументи отваря прозореца на инсталацията; --first-use подготвя папката.\n";
        return 2;
    }

    // A practice prepared half-way would refuse the next first use (its database exists without nastr.txt), so
    // SIGTERM or SIGINT waits until the step has ended whole or been undone, its databases detached; the program
    // then reports as usual and ends with the signal's exit status.
    quorvel::os::TerminationSignals termination;
    using quorvel::setup::FirstUseResult;
    const FirstUseResult r = [] {
        quorvel::os::DeferredTermination hold;
        return quorvel::setup::prepareFirstUse([] { return QPrinterInfo::defaultPrinterName(); });
    }();
    int rc = 2;
    switch (r.outcome) {
    case FirstUseResult::Outcome::AlreadyPrepared: rc = 0; break;
    case FirstUseResult::Outcome::Prepared:
        out << r.message << "\n";
        rc = 0;
        break;
    case FirstUseResult::Outcome::Failed: err << r.message << "\n"; break;
    }
    if (const int signalNumber = quorvel::os::TerminationSignals::received()) {
        out.flush();
        err.flush();
        return 128 + signalNumber;
    }
    return rc;
}
