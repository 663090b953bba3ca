// quorvelsetup: prepares a workstation for the practice's programs.
//   quorvelsetup --first-use   prepares the practice folder when it has no nastr.txt yet; otherwise does nothing.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPrinterInfo>
#include <QTextStream>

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

    using quorvel::setup::FirstUseResult;
    const FirstUseResult r = quorvel::setup::prepareFirstUse([] { return QPrinterInfo::defaultPrinterName(); });
    switch (r.outcome) {
    case FirstUseResult::Outcome::AlreadyPrepared: return 0;
    case FirstUseResult::Outcome::Prepared:
        out << r.message << "\n";
        return 0;
    case FirstUseResult::Outcome::Failed: err << r.message << "\n"; return 2;
    }
    return 2;
}
