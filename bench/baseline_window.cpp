// The start-up benchmark's yardstick: a bare Qt program that shows one empty main window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.show();
    return app.exec();
}
