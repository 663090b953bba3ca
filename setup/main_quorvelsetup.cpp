// quorvelsetup: prepares a workstation for the practice's programs.
//   quorvelsetup --first-use   prepares the practice folder when it has no nastr.txt yet; otherwise does nothing.
#include "BuildInfo.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPrinterInfo>
#include <QTextStream>

#include "platform/os/TerminationSignals.h"
#include "setup/FirstUse.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsetup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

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
        out << "quorvelsetup " << QUORVEL_VERSION << "\n";
        return 0;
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
