// quorvelsvc: the background service of the practice. Its work arrives with the service itself; for now it
// starts, reports its version and ends.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvelsvc"));
    QTextStream(stdout) << "quorvelsvc " << QUORVEL_VERSION << "\n";
    return 0;
}
