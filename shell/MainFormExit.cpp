// The main window's exit sequence and its archive command: the close gate, the exit question, the removal of
// update downloads, the last commit, the workstation's log-out, the rotating backup, the flash-drive copy and
// the end markers; and "Архив".
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>

#include "platform/core/Folders.h"
#include "platform/db/ClosingThreads.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Progress.h"
#include "shell/Backup.h"
#include "shell/CloseGate.h"
#include "shell/CommonVar.h"
#include "shell/ConnectionNotice.h"
#include "shell/ControlFileReader.h"
#include "shell/DataModule1.h"
#include "shell/DataModule2.h"
#include "shell/DeskStart.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/Seams.h"

namespace quorvel {

namespace {

const QString kNote = QStringLiteral("Внимание");
const QString kNoteBang = QStringLiteral("Внимание!");

const char* const kExitQuestion = "Изход от програмата?";
const char* const kOpenWorkText = "Има неприключила операция. Програмата не може да бъде спряна! Опитайте отново след 1 минута!";
const char* const kFlashPathMissingText = "Пътят до базата данни върху флаш паметта липсва!";
const char* const kFlashCopyFailedText =
    "Базата данни не може да бъде копирана във флаш паметта! Проверете дали паметта е правилно включена!";
const char* const kFlashStartText = "Започва прехвърляне на данните във флаш паметта! Ако тя е извадена, моля, включете я!";
const char* const kShutFailedText =
    "Поради временен дефект в хардуера, програмата не може да бъде спряна коректно. За да не загубите данни, "
    "направете архив и след това се опитайте пак да я спрете. В случай че повторно виждате това съобщение, можете "
    "да я спрете от системния монитор (диспечера на задачите). Загубените данни възстановете от направения архив!";
const char* const kArchiveStartText =
    "Архивирането ще започне, след като натиснете бутона „Добре“! Времето за архивиране зависи от бързодействието на "
    "вашия компютър. Моля, изчакайте да видите съобщение, че процесът е приключил!";
const char* const kArchiveDoneText = "Архивирането приключи!";
const char* const kArchiveCancelledText = "Архивирането е прекъснато! Архивът не е завършен.";
const char* const kArchiveNotStartedText = "Архивът не е направен: не е избран файл, в който да бъде записан.";
const char* const kArchiveFailedText = "Архивирането не е успешно! Архивът не е завършен.";
const char* const kNoArchiveFolderText = "Не е указана съществуваща папка за архив!";
const char* const kNoArchiveBackupText = "Архивно копие на базата данни не е направено: не е указана папка за архив.";
const char* const kBackupFailedText = "Архивното копие на базата данни не е направено!";
const char* const kExitFailedText = "Изходът от програмата не може да завърши:";
const char* const kServerAwayAtExitText =
    "Няма връзка с базата данни %1: изходът не е отбелязан в нея и архивно копие при изхода не е направено. "
    "Програмата се затваря.";
const char* const kOpenWorkLostText = " Незавършената операция не е записана.";

QString u(const char* s) { return QString::fromUtf8(s); }

QString withoutAccelerator(QString caption) { return caption.remove(QLatin1Char('&')); }

// Where the archive folder is set, in the captions the user sees: the practice settings of the main menu, whose
// field "Път до архива" holds it. A menu item that opens nothing is never named.
QString archiveFolderHint(const TMainForm& main)
{
    if (!main.N2 || !main.N10 || !mainmenu::hasOpener(QStringLiteral("N10")))
        return QStringLiteral(" Задайте я в настройките на практиката (Път до архива).");
    return QStringLiteral(" Задайте я в „%1“ / „%2“ (Път до архива).")
        .arg(withoutAccelerator(main.N2->title()), withoutAccelerator(main.N10->text()));
}

// A progress window that a backup job drives (its steps are the tables of the database).
backup::Progress progressOf(ui::ProgressWindow& window, const QString& text)
{
    backup::Progress p;
    p.report = [&window, text](int done, int total, const QString& what) {
        window.setRange(total);
        window.setValue(done);
        window.setText(what.isEmpty() ? text : text + QStringLiteral("\nТаблица: ") + what);
    };
    p.cancelled = [&window] { return window.cancelled(); };
    return p;
}

}  // namespace

void TMainForm::setDataModules(TDataModule1* main, TDataModule2* documents)
{
    dm1_ = main;
    dm2_ = documents;
}

TDataModule1* TMainForm::dataModule1() const
{
    return dm1_ ? dm1_ : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

TDataModule2* TMainForm::dataModule2() const
{
    return dm2_ ? dm2_ : FormRegistry::instance().get<TDataModule2>(QStringLiteral("DataModule2"));
}

QString TMainForm::archiveFolder()
{
    TDataModule1* dm = dataModule1();
    if (!dm || !dm->SanvoroDB.isConnected()) return {};
    return db::scalar(dm->SanvoroDB, QStringLiteral("SELECT FIRST 1 ARX_PATH FROM SECPARAM")).toString().trimmed();
}

bool TMainForm::FormClose()
{
    switch (closeRequested(CommonVar)) {
    case CloseDecision::Refuse: return false;
    case CloseDecision::CloseNow: return true;
    case CloseDecision::RunExit: break;
    }
    exitRunning_ = true;
    mainClosedByExit_.clear();
    docsClosedByExit_.clear();
    bool closes = false;
    try {
        closes = runExitSequence();
    } catch (const db::DbError& e) {
        ui::showMessage(kNote, u(kExitFailedText) + QLatin1Char('\n') + e.message());
    } catch (const std::exception& e) {
        ui::showMessage(kNote, u(kExitFailedText) + QLatin1Char('\n') + QString::fromLocal8Bit(e.what()));
    }
    exitRunning_ = false;
    if (!closes) {
        exitRefused(CommonVar);
        restoreConnections();
        // The program goes on: a server the exit found away (and meant to tell in its own words) is told now.
        tellHeldBackLoss();
    }
    return closes;
}

bool TMainForm::runExitSequence()
{
    TDataModule1* dm = dataModule1();
    TDataModule2* docs = dataModule2();
    const QString mainPath = dm ? dm->SanvoroDB.path() : QString();

    // Nobody logged in: only the end markers.
    if (File1->menuAction()->isEnabled()) {
        if (!ui::ask(kNote, u(kExitQuestion))) return false;
        // A server found away on the way out is told once, by the exit itself, which ends the program all the same.
        const ConnectionLossToldByCaller exitTellsIt;

        // Each open examination asks about its unsaved changes; one the doctor keeps open keeps the program open.
        for (QMdiSubWindow* sub : mdi_->subWindowList()) {
            if (StartPageWindow && sub->widget() == StartPageWindow) continue;
            QPointer<QMdiSubWindow> guard(sub);
            sub->close();
            if (guard && !guard->isHidden()) return false;
        }

        HelpPanelDocked = false;
        if (CommonVar.FlashAvailable) {
            if (QWidget* help = FormRegistry::instance().get<QWidget>(QStringLiteral("WizzForm"))) {
                help->hide();
                help->setEnabled(false);
            }
        }

        // A patient-list import must not be cut off by the backup's disconnect or by the end of the program.
        seams::call(seams::StopPatientListImport);

        backup::removeUpdateDownloads(Folders::aktualizDir());

        // A database server that is away cannot take the last commit, the log-out or the exit copy: the exit says
        // so once and ends all the same, with nothing of the program left attached.
        bool serverAway = false;
        bool openWorkLost = false;

        if (dm && dm->SanvoroTransaction.isActive()) {
            try {
                dm->SanvoroTransaction.commit();
            } catch (const db::DbError& e) {
                if (!e.isConnectionLost()) {
                    ui::ask(kNote, u(kOpenWorkText));
                    return false;
                }
                serverAway = true;
                openWorkLost = true;
            }
        }

        if (docs && docs->MDocDatabase.isConnected()) {
            docsClosedByExit_ = docs->MDocDatabase.path();
            try {
                if (docs->MDocTransaction.isActive()) docs->MDocTransaction.commit();
                docs->MDocDatabase.disconnect();
            } catch (const db::DbError& e) {
                // The documents database may lie elsewhere than the main one: its loss only lets go of it.
                if (!e.isConnectionLost()) throw;
                docs->MDocDatabase.forceClose();
            }
        }

        if (dm && dm->SanvoroDB.isConnected() && !serverAway) {
            try {
                // The workstation is logged out.
                db::TransactionGuard logout(dm->SecuTrans);
                dm->SecurityQu.close();
                dm->SecurityQu.setSql(QStringLiteral("UPDATE SECURITY SET ID_VAR = ? WHERE U_ID = ?"));
                dm->SecurityQu.setParams({-1, CommonVar.WorkstationId});
                dm->SecurityQu.open();
                dm->SecurityQu.close();
                logout.commit();
            } catch (const db::DbError& e) {
                if (!e.isConnectionLost()) throw;
                serverAway = true;
            }
        }
        if (dm && serverAway) {
            dm->SanvoroDB.forceClose();  // rolls back with the attachment, whatever is left of it
            mainClosedByExit_ = mainPath;
            ui::showMessage(kNote, u(kServerAwayAtExitText).arg(mainPath) + (openWorkLost ? u(kOpenWorkLostText) : QString()));
        }

        // The connections of the closed windows' own threads have been closing beside the calls above; nothing of
        // them stays attached past this point.
        db::waitForBackgroundEnds();

        if (dm && dm->SanvoroDB.isConnected()) {
            const QString archive = archiveFolder();
            const int tables = backup::tableCount(dm->SanvoroDB);
            // Nothing of this program stays attached while the database is backed up and, maybe, shut down.
            dm->SanvoroDB.disconnect();
            mainClosedByExit_ = mainPath;

            if (archive.isEmpty()) {
                // No copy is made, and the user must know that the exit made none.
                ui::showMessage(kNote, u(kNoArchiveBackupText) + archiveFolderHint(*this));
            } else {
                QString problem;
                if (!QFileInfo(archive).isDir()) {
                    problem = QStringLiteral("Папката за архив %1 не съществува.").arg(archive);
                } else {
                    const QString target = backup::rotatingBackupPath(archive, mainPath, QDate::currentDate());
                    ui::ProgressWindow window(QStringLiteral("Изход от програмата"),
                                              QStringLiteral("Архивно копие на базата данни в %1").arg(target), true);
                    const backup::Result r = backup::backupDatabase(
                        mainPath, target, db::ConnectOptions::fromSettings(), tables,
                        progressOf(window, QStringLiteral("Архивно копие на базата данни в %1").arg(target)));
                    if (r.outcome == backup::Result::Outcome::Cancelled)
                        problem = QStringLiteral("Архивирането е прекъснато.");
                    else if (!r.ok())
                        problem = r.error;
                }
                if (!problem.isEmpty()) ui::showMessage(kNote, u(kBackupFailedText) + QLatin1Char('\n') + problem);
            }
        }

        // The copy of the local database to a flash drive.
        if (QFileInfo::exists(ControlFileReader::path(QStringLiteral("FlashDB.txt")))) {
            const auto lines = ControlFileReader::read(QStringLiteral("FlashDB.txt"), 1);
            const QString target = lines && !lines->isEmpty() ? lines->first().trimmed() : QString();
            // Without a target nothing is shut down: the program stays usable.
            if (target.isEmpty()) {
                ui::showMessage(kNote, u(kFlashPathMissingText));
                return false;
            }
            const QString local = backup::fileIgnoringCase(Folders::dataDir(), QStringLiteral("sanvoro.gdb"));
            if (!ShutDB(local)) {
                ui::showMessage(kNote, u(kShutFailedText));
                return false;
            }
            ui::ProgressWindow window(QStringLiteral("Изход от програмата"),
                                      QStringLiteral("Копиране на базата данни във флаш паметта"), false);
            const backup::Result r =
                backup::copyFile(local, target, progressOf(window, QStringLiteral("Копиране на базата данни във флаш паметта")));
            // The shutdown was only for the copy: other workstations and the service must be able to attach again.
            const backup::Result online = backup::bringOnline(local, db::ConnectOptions::fromSettings(), shutTimeoutMs);
            if (!online.ok())
                ui::showMessage(kNote, QStringLiteral("Базата данни %1 остана спряна за потребителите: %2")
                                           .arg(QDir::toNativeSeparators(local), online.error));
            if (!r.ok()) {
                ui::showMessage(kNote, u(kFlashCopyFailedText));
                return false;
            }
        }
    }

    deskstart::appendMedLogEnd();
    deskstart::writePowerMarker(QStringLiteral("EndOK"));
    return true;
}

bool TMainForm::ShutDB(const QString& path)
{
    ui::showMessage(kNote, u(kFlashStartText));
    ui::ProgressWindow window(QStringLiteral("Изход от програмата"),
                              QStringLiteral("Спиране на базата данни преди копирането във флаш паметта"), false);
    const backup::Result r = backup::shutDatabase(path, db::ConnectOptions::fromSettings(), shutTimeoutMs);
    return r.ok();
}

void TMainForm::restoreConnections()
{
    // The program goes on: what the refused exit closed is opened again (a failure leaves it closed; its next
    // use reports it).
    if (TDataModule1* dm = dataModule1(); dm && !mainClosedByExit_.isEmpty() && !dm->SanvoroDB.isConnected()) {
        try {
            dm->connectDatabase(mainClosedByExit_);
        } catch (const db::DbError&) {
        }
    }
    if (TDataModule2* docs = dataModule2(); docs && !docsClosedByExit_.isEmpty() && !docs->MDocDatabase.isConnected()) {
        try {
            docs->connectDatabase(docsClosedByExit_);
        } catch (const db::DbError&) {
        }
    }
    mainClosedByExit_.clear();
    docsClosedByExit_.clear();
}

void TMainForm::N47Click()
{
    TDataModule1* dm = dataModule1();
    if (!dm || !dm->SanvoroDB.isConnected()) return;
    const QString folder = archiveFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ui::showMessage(kNoteBang, u(kNoArchiveFolderText) + archiveFolderHint(*this));
        return;
    }
    const QString mainPath = dm->SanvoroDB.path();
    const QString chosen = chooseArchiveFile ? chooseArchiveFile(folder, backup::baseName(mainPath) + QStringLiteral(".gdb"))
                                             : QFileDialog::getSaveFileName(this, QStringLiteral("Архив"),
                                                                            Folders::join(folder, backup::baseName(mainPath) +
                                                                                                      QStringLiteral(".gdb")));
    if (chosen.isEmpty()) {  // the file dialog closed with Escape or "Отказ": nothing was begun
        ui::showMessage(kNoteBang, u(kArchiveNotStartedText));
        return;
    }
    ui::showMessage(kNoteBang, u(kArchiveStartText));

    const db::ConnectOptions account = db::ConnectOptions::fromSettings();
    struct Copy {
        QString database;
        QString target;
        int tables;
    };
    std::vector<Copy> copies{{mainPath, chosen, backup::tableCount(dm->SanvoroDB)}};
    if (TDataModule2* docs = dataModule2(); docs && !docs->MDocDatabase.path().isEmpty()) {
        const int tables = docs->MDocDatabase.isConnected() ? backup::tableCount(docs->MDocDatabase) : 0;
        copies.push_back({docs->MDocDatabase.path(), chosen + QStringLiteral("_Anketa"), tables});
    }

    backup::Result r = backup::Result::success();
    {
        ui::ProgressWindow window(QStringLiteral("Архив"), QString(), true);
        for (const Copy& c : copies) {
            const QString text = QStringLiteral("Архивиране на %1\nв %2").arg(c.database, c.target);
            window.setText(text);
            r = backup::backupDatabase(c.database, c.target, account, c.tables, progressOf(window, text));
            if (!r.ok()) break;
        }
    }
    switch (r.outcome) {
    case backup::Result::Outcome::Ok: ui::showMessage(kNoteBang, u(kArchiveDoneText)); break;
    case backup::Result::Outcome::Cancelled: ui::showMessage(kNoteBang, u(kArchiveCancelledText)); break;
    case backup::Result::Outcome::Failed:
        ui::showMessage(kNoteBang, u(kArchiveFailedText) + QLatin1Char('\n') + r.error);
        break;
    }
}

}  // namespace quorvel
