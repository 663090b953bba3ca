#include "shell/MainMenuCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <functional>
#include <utility>

#include "platform/core/Settings.h"
#include "platform/os/SkypeProbe.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/PrintParam.h"
#include "shell/AdjCount.h"
#include "shell/CYearForm.h"
#include "shell/SimpVisitData.h"
#include "shell/DataModule2.h"
#include "shell/Seams.h"
#include "shell/Startup.h"
#include "shell/WizzForm.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

void trigger(QAction* a)
{
    if (a && a->isEnabled()) a->trigger();
}

void refillCodeLists(TMainForm& main)
{
    TDataModule1* dm = main.dataModule1();
    if (!dm || !dm->SanvoroDB.isConnected()) return;
    // A cache that could not be refilled has been repaired and the program is closing: nothing to report.
    if (!dm->LoadLokalDB()) return;
    ui::showMessage(kCaution, kRefillDoneText);
}

void startTransferProgram()
{
    // Started by its own path, with no shell and no arguments; the program neither waits nor looks at the result.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kTransferProgram));
    const QFileInfo info(path);
    // The first-use messages send the doctor here: a command that does nothing would leave him guessing.
    if (!info.isFile() || !info.isExecutable()) {
        ui::showMessage(kCaution, QStringLiteral("Програмата за прехвърляне на данни от други програми (%1) не е "
                                                 "инсталирана на този компютър: няма я в папката на Quorvel (%2). "
                                                 "Свържете се с екипа по поддръжка, за да я получите.")
                                      .arg(QString::fromLatin1(kTransferProgram),
                                           QDir::toNativeSeparators(info.absolutePath())));
        return;
    }
    if (!QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath()))
        ui::showMessage(kCaution, QStringLiteral("Програмата за прехвърляне на данни от други програми (%1) не може да "
                                                 "бъде стартирана.")
                                      .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
}

void stopAllModules()
{
    // What decides is whether the service's process runs (it holds its one-copy mark), asked of its manager or not: a
    // unit the manager cannot be reached for, with nothing running, is nothing to stop, not a stop that failed.
    const QString name = QString::fromLatin1(os::QuorvelServiceName);
    const auto runs = [&name] { return os::SingleInstance::holder(name).has_value(); };
    os::ServiceBackend* services = os::ServiceManager::instance().backend();
    if (!runs()) {
        if (!services->isInstalled(name)) return ui::showMessage(kCaution, kNoServiceText);
        if (services->state(name) != os::ServiceState::Running) return ui::showMessage(kCaution, kServiceNotRunningText);
    }
    ui::showMessage(kCaution, kStopServiceAskText);
    // The stop waits a bounded time; what is reported is whether the process has ended. A manager's stop that
    // finished while the process still runs stopped a unit that was not running it: the program was started by hand.
    const bool unitStopped = StopService(QString(), name);
    if (!runs()) return ui::showMessage(kCaution, kStopServiceDoneText);
    // Why it still runs decides what the doctor can do about it.
    if (unitStopped || !services->isInstalled(name)) return ui::showMessage(kCaution, kStopServiceByHandText);
    if (services->state(name) == os::ServiceState::Unknown) return ui::showMessage(kCaution, kStopServiceNoManagerText);
    ui::showMessage(kCaution, kStopServiceFailedText);
}

}  // namespace

QString noSkypeText()
{
    const QString address = Settings::text(QString::fromLatin1(kSkypeDownloadKey)).trimmed();
    if (!address.isEmpty()) return kNoSkypeText + address;
    // A message ending on an empty "from the site:" leaves the doctor with nothing to do.
    return QStringLiteral("Нямате инсталирана програма Skype на вашия компютър! Инсталирайте програмата Skype и "
                          "опитайте отново.");
}

namespace {

void supportCall()
{
    // The call window belongs to the support part; once installed it probes for the client itself.
    if (seams::OpenSupportCall) {
        seams::OpenSupportCall();
        return;
    }
    if (!os::SkypeProbe::clientPresent())
        ui::showMessage(kCaution, noSkypeText());
}

void helpPanel()
{
    // Without a player there is no video help: the command says so, as the start did.
    if (!CommonVar.FlashAvailable) return ui::showMessage(kCaution, noPlayerMessage());
    auto* wizz = FormRegistry::instance().get<TWizzForm>(QStringLiteral("WizzForm"));
    if (!wizz) return;
    wizz->setEnabled(true);
    wizz->show();
    wizz->ShockwaveFlash1FSCommand(QStringLiteral("HelpBtn"));
}

// The open child windows, listed at the end of the window menu; choosing one brings it to the front.
void listChildWindows(TMainForm& main)
{
    QMenu* menu = main.Window1;
    for (QAction* a : menu->actions())
        if (a->property("childWindowEntry").toBool()) {
            menu->removeAction(a);
            a->deleteLater();
        }
    const QList<QMdiSubWindow*> subs = main.workspace()->subWindowList();
    if (subs.isEmpty()) return;
    QAction* separator = menu->addSeparator();
    separator->setProperty("childWindowEntry", true);
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sub->windowTitle()));
        a->setProperty("childWindowEntry", true);
        a->setCheckable(true);
        a->setChecked(sub == main.workspace()->activeSubWindow());
        QObject::connect(a, &QAction::triggered, &main, [&main, sub] { main.workspace()->setActiveSubWindow(sub); });
    }
}

// The commands act on the main window that is current when they run, never on one captured earlier.
void withMain(const std::function<void(TMainForm&)>& f)
{
    if (TMainForm* m = mainmenu::mainWindow()) f(*m);
}

}  // namespace

void installShellCommands(TMainForm& main)
{
    using mainmenu::registerOpener;
    // Items that run one of the window's own actions.
    const std::pair<const char*, QAction* TMainForm::*> actionItems[] = {
        {"FileNewItem", &TMainForm::FileNew1},
        {"FileExitItem", &TMainForm::FileExit1},
        {"HelpAboutItem", &TMainForm::HelpAbout1},
        {"EditCutItem", &TMainForm::EditCut1},
        {"EditCopyItem", &TMainForm::EditCopy1},
        {"EditPasteItem", &TMainForm::EditPaste1},
        {"WindowCascadeItem", &TMainForm::WindowCascade1},
        {"WindowTileHorizontalItem", &TMainForm::WindowTileHorizontal1},
        {"WindowTileVerticalItem", &TMainForm::WindowTileVertical1},
        {"WindowMinimizeItem", &TMainForm::WindowMinimizeAll1},
        {"WindowArrangeItem", &TMainForm::WindowArrangeAll1},
    };
    for (const auto& [item, member] : actionItems)
        registerOpener(QString::fromLatin1(item), [member] { withMain([member](TMainForm& m) { trigger(m.*member); }); });
    registerOpener(QStringLiteral("N47"), [] { withMain([](TMainForm& m) { m.N47Click(); }); });
    registerOpener(QStringLiteral("N93"), [] { withMain(refillCodeLists); });
    registerOpener(QStringLiteral("N34"), [] { startTransferProgram(); });
    registerOpener(QStringLiteral("N14"), [] { stopAllModules(); });
    registerOpener(QStringLiteral("Online1"), [] { supportCall(); });
    registerOpener(QStringLiteral("Online2"), [] { mainmenu::run(QStringLiteral("Online1")); });
    registerOpener(QStringLiteral("N37"), [] { helpPanel(); });
    registerOpener(QStringLiteral("N20"), [] { TPrintParam::open(mainmenu::mainWindow()); });
    registerOpener(QStringLiteral("N39"), [] { TCYearForm::open(mainmenu::mainWindow()); });
    registerOpener(QStringLiteral("N31"), [] {
        withMain([](TMainForm& m) {
            if (TDataModule1* dm = m.dataModule1()) TAdjCount::open(&m, *dm);
        });
    });
    registerOpener(QStringLiteral("SimpVisitMenu"), [] {
        withMain([](TMainForm& m) {
            if (TDataModule1* dm = m.dataModule1()) TSimpVisitData::open(&m, *dm, m.dataModule2());
        });
    });
    QObject::connect(main.Window1, &QMenu::aboutToShow, &main, [&main] { listChildWindows(main); });
}

}  // namespace quorvel
