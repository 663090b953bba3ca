#include "shell/Startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <memory>

#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/os/SingleInstance.h"
#include "platform/os/TerminationSignals.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "shell/AboutBox.h"
#include "shell/BordMessage.h"
#include "shell/CommonVar.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MovieForm.h"
#include "shell/NeuUserInform.h"
#include "shell/Password.h"
#include "shell/Seams.h"
#include "shell/StartPage.h"
#include "shell/SplashScreen.h"
#include "shell/WizzForm.h"

namespace quorvel {

const char* const kOneCopyMessage =
    "Не може да стартирате повече от едно копие на програмата! Ако не виждате първото копие рестартирайте "
    "компютъра и тогава пуснете програмата. Не щракайте повече от два пъти върху иконите това води до "
    "многократно стартиране на програмите!";
const char* const kNoPlayerMessage = "Внимание! Липсва програма за възпроизвеждане на видео. Можете да я инсталирате от сайта: ";
const char* const kFolderNotWritableMessage =
    "Програмата не може да бъде стартирана: в папката %1 не може да се записва. Дайте на потребителя на "
    "компютъра право да записва в нея (или посочете друга папка на програмата) и стартирайте програмата отново.";
const char* const kNoDatabasePathMessage =
    "Програмата не може да работи: файлът %1 не посочва базата данни (в него няма нито един попълнен ред). Запишете "
    "на първия ред пълния път до файла на базата данни или пуснете отново програмата за настройка на работното "
    "място, и стартирайте програмата отново.";

namespace {
std::unique_ptr<os::SingleInstance> g_instance;

// The end of a terminated program: no questions and no backup, but every open transaction rolled back and the
// databases detached, the documents database first. What fails is logged; the program ends all the same.
void detachOnTermination()
{
    const auto detach = [](db::Database& database) {
        if (!database.isConnected()) return;
        try {
            database.disconnect();  // rolls back the attachment's open transactions first
        } catch (const db::DbError& e) {
            const QString entry = QStringLiteral("Прекратяване: ") + database.path() + QStringLiteral(": ") + e.message();
            qWarning("%s", qPrintable(entry));
            appendErrorEntry(entry);
        }
    };
    auto& registry = FormRegistry::instance();
    if (auto* docs = registry.get<TDataModule2>(QStringLiteral("DataModule2"))) detach(docs->MDocDatabase);
    if (auto* dm = registry.get<TDataModule1>(QStringLiteral("DataModule1"))) detach(dm->SanvoroDB);
}

// The main window has closed: the program ends now. A window of its own (a tool window such as "Общи параметри",
// opened while the fatal path closed the main window) neither stays on the screen nor keeps the process alive.
void endProgram()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->hide();
    QCoreApplication::exit(0);
}

}  // namespace

void registerShellObjects()
{
    auto& r = FormRegistry::instance();
    r.registerFactory(QStringLiteral("AboutBox"), [] { return new TAboutBox; });
    seams::ShowWelcome = &showWelcome;
    r.registerFactory(QStringLiteral("MainForm"), [] {
        auto* main = new TMainForm;
        main->FormCreate();
        return main;
    });
    // Workers reach the main window's referral display through the user-interface thread.
    seams::ShowNapFromOPL = [] {
        ui::afterCalls(QCoreApplication::instance(), [] {
            if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm")))
                main->ShowNapFromOPL();
        });
    };
    // The start page after a log-in (the log-in calls it only when the maker's site answered).
    seams::CreateWebScreen = [] {
        if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm")))
            startpage::CreateWebScreen(*main);
    };
    r.registerFactory(QStringLiteral("DataModule1"), [] {
        auto* dm = new TDataModule1;
        if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"))) {
            QPointer<TMainForm> m(main);
            dm->lanError = [m] {
                if (m) m->LanError();
            };
            dm->closeMainWindow = [m] {
                if (m) m->close();
            };
        }
        return dm;
    });
    r.registerFactory(QStringLiteral("DataModule2"), [] {
        auto* dm = new TDataModule2;
        // The documents database waits for the first log-in that lets a user in: nothing reads it before, and the
        // program waiting at the log-in window holds no database engine. The attach follows the press, so the
        // press does not wait for it either.
        auto* login = FormRegistry::instance().get<TPassword>(QStringLiteral("Password"));
        dm->createAtStart(FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1")), login != nullptr);
        if (login)
            QObject::connect(login, &TPassword::loggedIn, dm,
                             [dm] { ui::afterCalls(dm, [dm] { dm->attachDeferred(); }); });
        return dm;
    });
    // The log-in window belongs to the main window, so it stays above it and goes with it.
    r.registerFactory(QStringLiteral("Password"), [] {
        return new TPassword(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    r.registerFactory(QStringLiteral("MovieForm"), [] {
        return new TMovieForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    registerBordMessage();
    r.registerFactory(QStringLiteral("WizzForm"), [] {
        return new TWizzForm(FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
}

StartupResult startDesk(QApplication& app)
{
    StartupResult result;
    // 1. One copy only.
    g_instance = std::make_unique<os::SingleInstance>(QStringLiteral("QuorvelUnicCopy"));
    if (!g_instance->acquire()) {
        // Only a lock that a running copy holds is a second copy; a folder that refuses the lock is named.
        const QString text = g_instance->failure() == os::SingleInstance::Failure::CannotWrite
                                 ? QString::fromUtf8(kFolderNotWritableMessage).arg(g_instance->unwritableFolder())
                                 : QString::fromUtf8(kOneCopyMessage);
        g_instance.reset();
        ui::showMessage(QStringLiteral("Quorvel"), text);
        return result;
    }
    // 2-3. The splash, drawn before the long creation phase.
    long long mark = startuptiming::enabled() ? startuptiming::nowNs() : 0;
    auto* splash = new TSplashScreen;
    splash->show();
    splash->repaint();
    app.processEvents();
    app.setApplicationDisplayName(QStringLiteral("Quorvel"));
    startuptiming::record(QStringLiteral("splash"), mark);

    // 4. Rows 1 to 72 in their order: the main window, the data modules and the log-in window now; every other
    // window and report form when it is first asked for, so that the program holds only what the doctor opens.
    auto& registry = FormRegistry::instance();
    mark = startuptiming::enabled() ? startuptiming::nowNs() : 0;
    registry.createRows(1, FormRegistry::kHelpPanelRow - 1);
    startuptiming::record(QStringLiteral("rows made at start"), mark);
    mark = startuptiming::enabled() ? startuptiming::nowNs() : 0;

    // 5-6. The help side panel last; without it the program runs on without video help.
    try {
        splash->hide();
        delete splash;
        splash = nullptr;
        if (!registry.hasFactory(QStringLiteral("WizzForm")) || !registry.createRow(FormRegistry::kHelpPanelRow))
            throw std::runtime_error("help panel");
        // Video help needs a player: in the program, or the desktop's own.
        if (!videoPlayerAvailable()) throw std::runtime_error("no video player");
        CommonVar.FlashAvailable = true;
        startuptiming::record(QStringLiteral("help panel"), mark);
    } catch (...) {
        delete splash;
        ui::showMessage(QStringLiteral("Quorvel"), noPlayerMessage());
        CommonVar.FlashAvailable = false;
    }
    result.started = true;
    return result;
}

void releaseSingleInstance() { g_instance.reset(); }

QString noPlayerMessage()
{
    const QString address = Settings::text(Settings::PlayerDownloadUrl).trimmed();
    if (!address.isEmpty()) return QString::fromUtf8(kNoPlayerMessage) + address;
    // Without an address the message says what to install instead of ending on an empty "from the site:".
    return QStringLiteral("Внимание! Липсва програма за възпроизвеждане на видео. Инсталирайте такава програма, за да "
                          "гледате видео помощта.");
}

QString noDatabasePathMessage()
{
    return QString::fromUtf8(kNoDatabasePathMessage)
        .arg(QDir::toNativeSeparators(ControlFileReader::path(QStringLiteral("nastr.txt"))));
}

int runDesk(QApplication& app)
{
    // SIGTERM or SIGINT (the session ending, a service manager) leaves every event loop, modal ones included;
    // the end below then rolls back, detaches and lets go of the lock.
    os::TerminationSignals termination;
    QObject::connect(&termination, &os::TerminationSignals::terminationRequested, &app,
                     [](int signalNumber) { QCoreApplication::exit(128 + signalNumber); });

    const StartupResult r = startDesk(app);
    if (!r.started) return 1;
    // A main window without a main database to work on ends the program before any window can be used.
    if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm")); main && main->endRequested()) {
        // Never silently: the user learns which file to mend. The log-in window has nothing to log in to and
        // would stand over the message.
        if (auto* login = FormRegistry::instance().get<QWidget>(QStringLiteral("Password"))) login->hide();
        ui::showMessage(QStringLiteral("Quorvel"), noDatabasePathMessage());
        FormRegistry::instance().destroyAll();
        releaseSingleInstance();
        return 0;
    }
    // 7. The loop shows the main window; the log-in window is already on top of it.
    if (auto* main = FormRegistry::instance().get<TMainForm>(QStringLiteral("MainForm"))) {
        main->programEnds = &endProgram;
        const long long mark = startuptiming::enabled() ? startuptiming::nowNs() : 0;
        main->showMaximized();
        startuptiming::record(QStringLiteral("main window shown"), mark);
        if (auto* login = FormRegistry::instance().get<QWidget>(QStringLiteral("Password"))) {
            login->raise();
            login->activateWindow();
        }
    }
    app.setQuitOnLastWindowClosed(true);
    // A request that came while start-up still ran was answered by the loops of its messages; the main loop
    // would start afresh, so it does not start at all.
    int rc = os::TerminationSignals::received() ? 0 : app.exec();
    if (const int signalNumber = os::TerminationSignals::received()) {
        detachOnTermination();
        rc = 128 + signalNumber;
    }
    // 8. Let go of everything start-up took.
    FormRegistry::instance().destroyAll();
    releaseSingleInstance();
    return rc;
}

}  // namespace quorvel
