// quorveldesk: the main program of the practice.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "examination/Registration.h"
#include "online/Registration.h"
#include "patients/Registration.h"
#include "shell/Application.h"
#include "shell/Startup.h"

int main(int argc, char** argv)
{
    quorvel::TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    // Qt's own buttons and dialogs in Bulgarian.
    QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtbase);
    quorvel::registerShellObjects();
    quorvel::registerPatientsObjects();
    quorvel::registerExaminationObjects();
    quorvel::registerOnlineObjects();
    return quorvel::runDesk(app);
}
