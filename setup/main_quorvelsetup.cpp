// quorvelsetup: prepares a workstation for the practice's programs.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsetup"));
    QTextStream(stdout) << "quorvelsetup " << QUORVEL_VERSION << "\n";
    return 0;
}
