// A day's main path by keyboard alone, with real keys through the X server (xdotool) under the openbox window
// manager: the log-in, "Нов преглед" from the menus by F10, a personal number typed at once and its patient taken
// from the list of matches, a diagnosis, "Запис" by its key, the sheet closed by Escape; and each window of the
// service menus takes the keyboard in its first field when opened from its menu, made active by the window manager.
// A patient found in "Справки → Пациенти" and opened by Return, the tables left by Tab, the prescription and the
// referral opened from the sheet typed into, the keyboard back in its window after a file dialog, a window the
// program brings up itself, and "Нов пациент" opened again in its first field.
// These cases run only under a window manager (tests/app/under-openbox.sh); what they guard is what it decides.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "app/DeskProgram.h"
#include "app/WindowManager.h"
#include "examination/ExamControls.h"
#include "examination/ExamWindow.h"
#include "fixtures/Timing.h"
#include "fundreports/MsgBoard.h"
#include "online/CodeListTab.h"
#include "online/UpdatesForm.h"
#include "patients/PatientForm.h"
#include "patients/PatientSelect.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "prescriptions/ReceptForm.h"

using namespace quorvel;

namespace {

// Keys as a keyboard sends them: to the X server, which hands them to the window the window manager made active.
void keys(const QStringList& names)
{
    const int done = QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                                                             QStringLiteral("30")} + names);
    ASSERT_EQ(done, 0) << "xdotool key " << names.join(' ').toStdString();
}
void key(const QString& name) { keys({name}); }
void typed(const QString& text)
{
    const int done = QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    ASSERT_EQ(done, 0) << "xdotool type " << text.toStdString();
}

QWidget* focused() { return QApplication::focusWidget(); }
QString focusName()
{
    QWidget* f = focused();
    return f ? QStringLiteral("%1 (%2) in \"%3\"").arg(f->objectName(), QString::fromLatin1(f->metaObject()->className()),
                                                      f->window()->windowTitle())
             : QStringLiteral("nothing");
}

bool until(const std::function<bool()>& done) { return test::waitUntil(done, test::kSlowMachineMs); }

// The log-in by keys: the user's name, Tab, the password, Return.
void logInByKeys(TPassword& login)
{
    ASSERT_TRUE(test::wm::settle(&login));
    // As the program brings it up over the main window.
    login.raise();
    login.activateWindow();
    ASSERT_TRUE(until([&] { return test::wm::active() == login.winId() && login.Edit1->hasFocus(); })) << focusName().toStdString();
    typed(QString::fromLatin1(setup::kDefaultFirstUserName));
    key(QStringLiteral("Tab"));
    typed(QString::fromLatin1(setup::kDefaultFirstPassword));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([] { return CommonVar.UserId != 0; })) << "not logged in by the keys";
}

// Two patients whose personal numbers begin alike, for the list of matches.
void seedPatients()
{
    for (const char* row : {"7501010010', 'МАРИЯ', 'ИВАНОВА', 'ПЕТРОВА', 'Ж", "7501010026', 'ГЕОРГИ', 'СТОЯНОВ', 'ДИМИТРОВ', 'М"})
        test::executeAt(setup::firstMainDatabasePath(),
                        QStringLiteral("INSERT INTO PATIENT (PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, SEX, PAT_ACTIV, ZOSL, "
                                       "DISPANS) VALUES (0, '%1', 1, 1, 0)")
                            .arg(QString::fromUtf8(row)));
}

// Chooses a command of the main menu by keys alone: F10 opens the first menu, Right goes on to the command's menu,
// Down to the command, Return chooses it. Each key is followed by what it did, not counted in advance.
::testing::AssertionResult chooseByKeys(TMainForm& main, const QString& item)
{
    auto* command = main.findChild<QAction*>(item);
    const mainmenu::MenuRow* row = mainmenu::row(item);
    auto* menu = row ? main.findChild<QMenu*>(QString::fromLatin1(row->menu)) : nullptr;
    if (!command || !menu) return ::testing::AssertionFailure() << "no command " << item.toStdString();
    key(QStringLiteral("F10"));
    if (!until([] { return QApplication::activePopupWidget() != nullptr; }))
        return ::testing::AssertionFailure() << "F10 opened no menu";
    for (int i = 0; i < 12 && QApplication::activePopupWidget() != menu; ++i) {
        QWidget* was = QApplication::activePopupWidget();
        key(QStringLiteral("Right"));
        if (!until([was] { return QApplication::activePopupWidget() != was; })) break;  // a key that moved nothing
    }
    if (QApplication::activePopupWidget() != menu) return ::testing::AssertionFailure() << "the menu of " << item.toStdString() << " did not open";
    for (int i = 0; i < 60 && menu->activeAction() != command; ++i) {
        QAction* was = menu->activeAction();
        key(QStringLiteral("Down"));
        if (!until([menu, was] { return menu->activeAction() != was; })) break;
    }
    if (menu->activeAction() != command) return ::testing::AssertionFailure() << "Down never reached " << item.toStdString();
    key(QStringLiteral("Return"));
    return ::testing::AssertionSuccess();
}

// Presses Tab until the keyboard is in target; false when it went round without reaching it.
bool tabTo(QWidget* target)
{
    for (int i = 0; i < 60 && focused() != target; ++i) {
        QWidget* was = focused();
        key(QStringLiteral("Tab"));
        if (!until([was] { return focused() != was; })) break;
    }
    return focused() == target;
}

// Whether window is the active one by the window manager and has the keyboard in one of its fields.
bool hasKeyboard(const QWidget* window)
{
    return window && window->isVisible() && test::wm::active() == window->winId() && focused() &&
           focused()->window() == window;
}

// Whether the keyboard is in w or in what is inside it (a table's cell being typed into).
bool inside(const QWidget* w) { return focused() && (focused() == w || w->isAncestorOf(focused())); }

// The window of the program shown since before was taken, with title when one is given.
QPointer<QWidget> newWindow(const QList<QPointer<QWidget>>& before, const QString& title = {})
{
    QPointer<QWidget> found;
    until([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && !before.contains(t) && t->windowType() != Qt::Popup && t->windowType() != Qt::ToolTip &&
                (title.isEmpty() || t->windowTitle() == title))
                found = t;
        return !found.isNull();
    });
    return found;
}

QList<QPointer<QWidget>> shownWindows()
{
    QList<QPointer<QWidget>> shown;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) shown << t;
    return shown;
}

// What the log-in brought up (the first steps of a new practice) put aside, the main window active.
void putAside(TMainForm& main)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &main && w->isVisible() && w->windowType() != Qt::Popup) w->close();
    main.activateWindow();
    ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));
}

// Opens a window of the menus by keys; the window, made active with the keyboard in it.
QPointer<QWidget> openByKeys(TMainForm& main, const char* item, const char* title)
{
    const QList<QPointer<QWidget>> before = shownWindows();
    EXPECT_TRUE(chooseByKeys(main, QString::fromLatin1(item)));
    QPointer<QWidget> window = newWindow(before, QString::fromUtf8(title));
    EXPECT_TRUE(window) << "no window \"" << title << "\"";
    EXPECT_TRUE(until([&] { return hasKeyboard(window); })) << title << ": " << focusName().toStdString();
    return window;
}

// A table of a window, left by Tab forward and by Shift+Tab back: the keyboard goes on to the window's next stop and
// back into the table, then to the stop before it.
void leavesByTab(QAbstractItemView* table)
{
    ASSERT_TRUE(tabTo(table)) << focusName().toStdString();
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(until([&] { return focused() && !inside(table) && focused()->window() == table->window(); }))
        << "Tab stayed in the table: " << focusName().toStdString();
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(until([&] { return focused() == table; })) << focusName().toStdString();
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(until([&] { return focused() && !inside(table) && focused()->window() == table->window(); }))
        << "Shift+Tab stayed in the table: " << focusName().toStdString();
}

// A sheet of "Нов преглед" opened by keys, with the first patient of the list and a lead diagnosis chosen by keys.
TMDIChild* sheetWithPatient(TMainForm& main)
{
    if (!chooseByKeys(main, QStringLiteral("FileNewItem"))) return nullptr;
    TMDIChild* sheet = nullptr;
    until([&] {
        for (QMdiSubWindow* s : main.workspace()->subWindowList())
            if (auto* w = qobject_cast<TMDIChild*>(s->widget()); w && s->isVisible()) sheet = w;
        return sheet != nullptr;
    });
    if (!sheet || !until([&] { return focused() == sheet->Edit1; })) return nullptr;
    typed(QStringLiteral("750101"));
    if (!until([&] { return sheet->CommonPanel->isVisible() && sheet->StringGrid1->model()->rowCount() == 2; })) return nullptr;
    key(QStringLiteral("Down"));
    if (!until([&] { return focused() == sheet->StringGrid1; })) return nullptr;
    key(QStringLiteral("Return"));
    if (!until([&] { return !sheet->fieldValue("PATIENT_ID").isNull(); })) return nullptr;
    auto* lead = sheet->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox14"));
    if (!tabTo(lead)) return nullptr;
    typed(QStringLiteral("J06"));
    key(QStringLiteral("Return"));
    if (!until([&] { return !sheet->fieldValue("LEAD_MKB").isNull() && sheet->fieldValue("LEAD_MKB").isValid(); })) return nullptr;
    return sheet;
}

// What answered a modal dialog: whether one came up, whether with the keyboard, whether a file dialog, and the
// dialog while it lives.
struct ModalAnswer {
    bool came = false;
    bool hadKeyboard = false;
    bool fileDialog = false;
    QPointer<QWidget> dialog;
    bool gone() const { return came && (dialog.isNull() || !dialog->isVisible()); }
};

// Answers the modal dialog that the key pressed next brings up: once it is shown with the keyboard, act sends it its
// keys. The dialog runs an event loop of its own inside the program's handling of that key, so the answer comes from a
// timer of that loop. A dialog that never gets the keyboard is rejected, for the test to go on.
std::shared_ptr<ModalAnswer> answerModal(std::function<void()> act)
{
    auto answer = std::make_shared<ModalAnswer>();
    auto* poll = new QTimer;
    poll->setInterval(50);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, poll, [answer, act, poll, since] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool timedOut = since->elapsed() > test::kSlowMachineMs;
        if (!(modal && hasKeyboard(modal)) && !timedOut) return;
        poll->stop();
        poll->deleteLater();
        answer->came = modal != nullptr;
        answer->dialog = modal;
        answer->fileDialog = qobject_cast<QFileDialog*>(modal) != nullptr;
        if (timedOut) {
            if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
            return;
        }
        answer->hadKeyboard = true;
        act();
    });
    poll->start();
    return answer;
}

// Ticks a box of the sheet by keys: Tab to it, Space.
void tickByKeys(QCheckBox* box)
{
    ASSERT_TRUE(tabTo(box)) << focusName().toStdString();
    if (!box->isChecked()) key(QStringLiteral("space"));
    ASSERT_TRUE(until([&] { return box->isChecked(); }));
}

class KeyboardWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::wm::expected()) << "a walk by keys through the window system needs the X server and openbox";
        ASSERT_TRUE(test::wm::running());
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
            << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }

    // A general practitioner's program logged in (seed runs before the log-in), with what the log-in brought up put
    // aside and the main window active.
    void startDesk(const std::function<void()>& seed = {})
    {
        desk = std::make_unique<test::DeskProgram>(test::DeskProgram::Practice::GeneralPractitioner, seed);
        ASSERT_NE(desk->main, nullptr);
        ASSERT_TRUE(test::wm::settle(desk->main));
        putAside(*desk->main);
    }

    std::unique_ptr<test::DeskProgram> desk;
};

TEST_F(KeyboardWalk, TheDaysMainPathByKeysAlone)
{
    test::DeskProgram program(test::DeskProgram::Practice::GeneralPractitioner, seedPatients, logInByKeys);
    ASSERT_NE(program.main, nullptr);
    TMainForm& main = *program.main;
    ASSERT_TRUE(test::wm::settle(&main));

    // "Лични данни" that the first log-in brings up starts in its first field, not on a choice box.
    if (auto* page = main.findChild<QWidget*>(QStringLiteral("PersData"), Qt::FindDirectChildrenOnly); page && page->isVisible()) {
        EXPECT_TRUE(until([&] { return test::wm::active() == page->winId() && focused() && focused()->objectName() == "FIRST_NAME"; }))
            << focusName().toStdString();
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return !page->isVisible(); }));
    }
    ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));
    // With no sheet open the main window's menus have the keyboard (its workspace would take no keys), until Escape.
    EXPECT_TRUE(until([&] { return main.menuBar()->hasFocus() && main.menuBar()->activeAction() == main.File1->menuAction(); }))
        << focusName().toStdString();
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(until([&] { return main.menuBar()->activeAction() == nullptr; }));

    // Alt alone puts the keyboard on the menu bar; Escape lets it go.
    key(QStringLiteral("alt"));
    EXPECT_TRUE(until([&] { return main.menuBar()->activeAction() == main.File1->menuAction(); })) << "Alt alone did not reach the menus";
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(until([&] { return main.menuBar()->activeAction() == nullptr && !QApplication::activePopupWidget(); }));

    // "Нов преглед": F10 opens "Създаване" on it, Return chooses it, and the personal number takes the keyboard.
    ASSERT_TRUE(chooseByKeys(main, QStringLiteral("FileNewItem")));
    TMDIChild* sheet = nullptr;
    ASSERT_TRUE(until([&] {
        const auto subs = main.workspace()->subWindowList();
        for (QMdiSubWindow* s : subs)
            if (auto* w = qobject_cast<TMDIChild*>(s->widget()); w && s->isVisible()) sheet = w;
        return sheet != nullptr;
    }));
    ASSERT_TRUE(until([&] { return focused() == sheet->Edit1; })) << focusName().toStdString();

    // Six digits bring up the patients whose numbers begin so; Down goes into the list, Return takes the first.
    typed(QStringLiteral("750101"));
    EXPECT_TRUE(until([&] { return sheet->Edit1->text() == QLatin1String("750101"); })) << sheet->Edit1->text().toStdString();
    ASSERT_TRUE(until([&] { return sheet->CommonPanel->isVisible() && sheet->StringGrid1->model()->rowCount() == 2; }));
    key(QStringLiteral("Down"));
    ASSERT_TRUE(until([&] { return focused() == sheet->StringGrid1; })) << focusName().toStdString();
    const QString first = sheet->StringGrid1->model()->index(0, 0).data().toString();
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return sheet->Edit1->text() == first && !sheet->fieldValue("PATIENT_ID").isNull(); }));

    // Tab to the lead diagnosis; its code typed opens its list there, Return takes it.
    auto* lead = sheet->findChild<QComboBox*>(QStringLiteral("DBLookupComboBox14"));
    ASSERT_TRUE(tabTo(lead)) << focusName().toStdString();
    typed(QStringLiteral("J06"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return sheet->fieldValue("LEAD_MKB").isValid() && !sheet->fieldValue("LEAD_MKB").isNull(); }));
    EXPECT_TRUE(lead->currentText().startsWith(QStringLiteral("J06"))) << lead->currentText().toStdString();

    // "Запис" by its key: asked about what the sheet lacks, saved, and the cursor goes to the anamnesis told missing.
    program.messages.records.clear();
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(until([&] { return sheet->sheetId() != 0; })) << program.messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(program.messages.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Липсва анамнеза!")));
    auto* anamnesis = sheet->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"));
    ASSERT_TRUE(until([&] { return focused() == anamnesis; })) << focusName().toStdString();

    // Typed and not saved, Escape asks first ("Да" keeps the sheet open).
    typed(QStringLiteral("kashlitsa"));
    ASSERT_TRUE(until([&] { return anamnesis->toPlainText() == QLatin1String("kashlitsa"); }));
    program.messages.records.clear();
    program.messages.answers = {true};
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(until([&] { return !program.messages.records.empty(); })) << "Escape asked nothing";
    EXPECT_TRUE(sheet->isVisible());

    // Saved by its key again, Escape closes the sheet.
    QPointer<TMDIChild> open(sheet);
    program.messages.records.clear();
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(until([&] { return !program.messages.records.empty(); }));  // the objective condition is missing
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(until([&] { return open.isNull() || !open->isVisible(); })) << "Escape did not close the saved sheet";
}

TEST_F(KeyboardWalk, EachWindowOfTheServiceMenusTakesTheKeyboardInItsFirstField)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    const struct {
        const char* item;
        const char* title;
        const char* field;  // the objectName of the field the keyboard starts in
    } windows[] = {
        {"N7", "Лекар", "EgnEdit"},
        {"N8", "Кодове", "DBEdit14"},
        {"N9", "Договорни периоди с НЗОК", "BeginDatePicker"},
        {"N39", "Текуща година", "UpDown1"},
        {"N18", "Общи данни за отчетите", "MEDZAV_NAME"},
        {"N20", "Параметри на разпечатваните форми", "AmbListTopMargin"},
        {"SimpVisitMenu", "Прегледи извършени от СИМП", "Edit1"},
        {"N31", "Настройка на броячите", "DBEdit1"},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.item);
        const QString title = QString::fromUtf8(w.title);
        ASSERT_TRUE(chooseByKeys(main, QString::fromLatin1(w.item)));
        QPointer<QWidget> window;
        ASSERT_TRUE(until([&] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && t->windowTitle() == title) window = t;
            return !window.isNull();
        })) << "no window \"" << w.title << "\"";
        // Made active by the window manager (its title drawn active), with the cursor in its first field.
        EXPECT_TRUE(until([&] { return test::wm::active() == window->winId(); })) << "not made active";
        ASSERT_TRUE(until([&] { return focused() && focused()->window() == window; })) << focusName().toStdString();
        EXPECT_EQ(focused()->objectName(), QLatin1String(w.field)) << focusName().toStdString();
        // For a person to look at: the screen as the window opened (with QUORVEL_SHOT_DIR set).
        if (const QString shots = qEnvironmentVariable("QUORVEL_SHOT_DIR"); !shots.isEmpty())
            main.screen()->grabWindow(0).save(QDir(shots).filePath(QStringLiteral("keys-%1.png").arg(QLatin1String(w.item))));
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return window.isNull() || !window->isVisible(); })) << "Alt+F4 did not close it";
        ASSERT_TRUE(until([&] { return test::wm::active() == main.winId() && !QApplication::activePopupWidget(); }));
        desk->messages.records.clear();
    }
}

TEST_F(KeyboardWalk, APatientFoundInThePatientListOpensByReturnAndTheListGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(startDesk(seedPatients));
    TMainForm& main = *desk->main;

    QPointer<QWidget> window = openByKeys(main, "N16", "Пациенти");
    auto* list = qobject_cast<TPatientSelect*>(window.data());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(until([&] { return focused() == list->Grid; })) << focusName().toStdString();
    // The list lets the keyboard go: Tab, Shift+Tab back, and Ctrl+Tab.
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(until([&] { return focused() == list->EgnEdit; })) << focusName().toStdString();
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(until([&] { return focused() == list->Grid; })) << focusName().toStdString();
    key(QStringLiteral("ctrl+Tab"));
    ASSERT_TRUE(until([&] { return focused() == list->EgnEdit; })) << focusName().toStdString();

    // A number typed and Return find the patient; the keyboard is on his row, and Return opens his card.
    typed(QStringLiteral("7501010026"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return focused() == list->Grid && list->Grid->currentIndex().isValid(); })) << focusName().toStdString();
    EXPECT_EQ(list->Grid->currentIndex().siblingAtColumn(3).data().toString(), QLatin1String("7501010026"));
    for (const char* egn : {"7501010026", "7501010010"}) {
        SCOPED_TRACE(egn);
        key(QStringLiteral("Return"));
        auto* card = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(until([&] { return hasKeyboard(card); })) << "the card did not open by Return: " << focusName().toStdString();
        EXPECT_EQ(card->DBEdit1->text(), QLatin1String(egn));
        // Closed, the card gives the keyboard back to the list, on the patient's row: the doctor goes on.
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return !card->isVisible(); }));
        ASSERT_TRUE(until([&] { return hasKeyboard(list) && focused() == list->Grid; })) << focusName().toStdString();
        key(QStringLiteral("Up"));
        ASSERT_TRUE(until([&] { return list->Grid->currentIndex().row() == 0; }));
    }
}

TEST_F(KeyboardWalk, EachTableLetsTheKeyboardGoByTab)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    const struct {
        const char* item;
        const char* title;
        const char* table;
    } windows[] = {
        {"N71", "Поставяне на пациентска листа", "Grid"},
        {"N50", "Кодове на Общините", "DBGrid1"},
        {"N9", "Договорни периоди с НЗОК", "PeriodsGrid"},  // with the practice's contract period in it
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.title);
        QPointer<QWidget> window = openByKeys(main, w.item, w.title);
        ASSERT_TRUE(window);
        auto* table = window->findChild<QAbstractItemView*>(QString::fromLatin1(w.table));
        ASSERT_NE(table, nullptr);
        EXPECT_GT(table->model()->rowCount(), 0);
        leavesByTab(table);
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return window.isNull() || !window->isVisible(); })) << "Alt+F4 did not close it";
        ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));
        desk->messages.records.clear();
    }
}

// "Кодови списъци" of "Актуализации на цени и лекарства" (the update window): the file chosen in the file dialog by keys, the keyboard is
// back in the window, and the table of the file lets it go on to "Преглед".
TEST_F(KeyboardWalk, TheKeyboardComesBackFromAFileDialogAndLeavesTheLoadedList)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    QPointer<QWidget> window = openByKeys(main, "N101", "Актуализации на програмата, ценови списъци и списъка на лекарствата");
    auto* updates = qobject_cast<TUpdatesForm*>(window.data());
    ASSERT_NE(updates, nullptr);
    CodeListTab* codes = updates->codeListTab;
    // The tab by the arrows on the row of tabs.
    ASSERT_TRUE(tabTo(updates->PageControl1->tabBar())) << focusName().toStdString();
    for (int i = 0; i < 12 && updates->PageControl1->currentWidget() != codes; ++i) {
        const int was = updates->PageControl1->currentIndex();
        key(QStringLiteral("Right"));
        if (!until([&] { return updates->PageControl1->currentIndex() != was; })) break;
    }
    ASSERT_EQ(updates->PageControl1->currentWidget(), codes) << "the arrows did not reach \"Кодови списъци\"";
    ASSERT_TRUE(tabTo(codes->FileButton)) << focusName().toStdString();

    // The file dialog comes up with the keyboard in its file name; the path typed and Return choose the file.
    const auto chosen = answerModal([] {
        typed(QDir(QStringLiteral(QUORVEL_SOURCE_DIR)).filePath(QStringLiteral("data/codelists/mkb10-sample.tsv")));
        key(QStringLiteral("Return"));
    });
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return chosen->gone(); })) << focusName().toStdString();
    ASSERT_TRUE(chosen->hadKeyboard && chosen->fileDialog);
    EXPECT_TRUE(until([&] { return hasKeyboard(updates); })) << "after the file dialog: " << focusName().toStdString();
    ASSERT_TRUE(until([&] { return codes->SheetView->rowCount() > 0; })) << desk->messages.texts().join(" / ").toStdString();

    // The loaded list is one stop: Tab goes on from it to "Преглед", Shift+Tab comes back.
    ASSERT_TRUE(tabTo(codes->SheetView)) << focusName().toStdString();
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(until([&] { return focused() == codes->PreviewButton; })) << focusName().toStdString();
    key(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(until([&] { return focused() == codes->SheetView; })) << focusName().toStdString();
}

// "Поставяне на регистър майчино здравеопазване": its file dialog cancelled by Escape, the keyboard is back in it.
TEST_F(KeyboardWalk, TheKeyboardComesBackFromACancelledFileDialog)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    QPointer<QWidget> window = openByKeys(main, "N74", "Поставяне на регистър майчино здравеопазване");
    ASSERT_TRUE(window);
    auto* import = window->findChild<QPushButton*>(QStringLiteral("BitBtn2"));  // "Импорт ОПЛ"
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(tabTo(import)) << focusName().toStdString();
    const auto cancelled = answerModal([] { key(QStringLiteral("Escape")); });
    key(QStringLiteral("Return"));
    ASSERT_TRUE(until([&] { return cancelled->gone(); })) << focusName().toStdString();
    ASSERT_TRUE(cancelled->hadKeyboard && cancelled->fileDialog);
    EXPECT_TRUE(until([&] { return hasKeyboard(window) && focused() == import; })) << focusName().toStdString();
}

// The prescription and the referral opened from the sheet come up with the keyboard: what is typed goes in; the
// prescription's fields follow Tab in their order on the page; closed, each gives the keyboard back to the sheet.
TEST_F(KeyboardWalk, ThePrescriptionAndTheReferralOfTheSheetTakeWhatIsTyped)
{
    ASSERT_NO_FATAL_FAILURE(startDesk(seedPatients));
    TMainForm& main = *desk->main;
    TMDIChild* sheet = sheetWithPatient(main);
    ASSERT_NE(sheet, nullptr) << focusName().toStdString() << " " << desk->messages.texts().join(" / ").toStdString();

    // "Рецепта 1", once "рецепта" is ticked.
    tickByKeys(sheet->DBCheckBox16);
    ASSERT_TRUE(tabTo(sheet->BitBtn8)) << focusName().toStdString();
    const QList<QPointer<QWidget>> before = shownWindows();
    key(QStringLiteral("Return"));
    QPointer<QWidget> opened = newWindow(before);
    auto* prescription = qobject_cast<TRecept*>(opened.data());
    ASSERT_NE(prescription, nullptr) << desk->messages.texts().join(" / ").toStdString();
    ASSERT_TRUE(until([&] { return hasKeyboard(prescription); })) << "Рецепта: " << focusName().toStdString();
    const TRecept::Page& page = prescription->pages[0];
    ASSERT_TRUE(tabTo(page.diagnosis)) << focusName().toStdString();
    for (QWidget* next : std::initializer_list<QWidget*>{page.drug, page.info, page.last, page.generic, page.packs, page.signature}) {
        key(QStringLiteral("Tab"));
        EXPECT_TRUE(until([&] { return focused() == next; })) << next->objectName().toStdString() << ": " << focusName().toStdString();
    }
    typed(QStringLiteral("1x1"));
    EXPECT_TRUE(until([&] { return page.signature->text() == QLatin1String("1x1"); })) << page.signature->text().toStdString();
    desk->messages.answers = {false};  // the prescription given up
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(until([&] { return opened.isNull() || !opened->isVisible(); }));
    desk->messages.answers.clear();
    EXPECT_TRUE(until([&] { return test::wm::active() == main.winId() && focused() == sheet->BitBtn8; })) << focusName().toStdString();

    // The first referral for tests ("направление за МДД"), once its box is ticked.
    auto* tests = sheet->findChild<QCheckBox*>(QStringLiteral("DBCheckBox24"));
    auto* first = sheet->findChild<QPushButton*>(QStringLiteral("BitBtn15"));
    ASSERT_TRUE(tests && first);
    tickByKeys(tests);
    ASSERT_TRUE(tabTo(first)) << focusName().toStdString();
    const QList<QPointer<QWidget>> beforeReferral = shownWindows();
    key(QStringLiteral("Return"));
    QPointer<QWidget> referral = newWindow(beforeReferral);
    ASSERT_TRUE(referral) << desk->messages.texts().join(" / ").toStdString();
    ASSERT_TRUE(until([&] { return hasKeyboard(referral); })) << "направление: " << focusName().toStdString();
    // Its first field is the referral's date: the digits typed show there as they are typed; Escape gives them up.
    auto* date = referral->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"));
    ASSERT_TRUE(date && focused() == date) << focusName().toStdString();
    auto* dateText = date->findChild<QLineEdit*>();
    typed(QStringLiteral("1503"));
    EXPECT_TRUE(until([&] { return dateText->text() == QLatin1String("1503"); })) << dateText->text().toStdString();
    key(QStringLiteral("Escape"));
    desk->messages.answers = {false};
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(until([&] { return referral.isNull() || !referral->isVisible(); }));
    desk->messages.answers.clear();
    EXPECT_TRUE(until([&] { return test::wm::active() == main.winId() && focused() == first; })) << focusName().toStdString();
}

// A window the program brings up itself ("Грешки при съставяне на отчета" after a report, "Добре дошли!" after the
// first log-in) takes the keyboard; closed, it gives the keyboard back, never to the main window's tick box.
TEST_F(KeyboardWalk, AWindowTheProgramBringsUpTakesTheKeyboardAndGivesItBack)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    const std::function<QWidget*()> bringUp[] = {
        []() -> QWidget* {
            auto* board = FormRegistry::instance().get<fundreports::TMsgBoard>(QStringLiteral("MsgBoard"));
            if (board) board->showBoard();
            return board;
        },
        [&main]() -> QWidget* {
            const QList<QPointer<QWidget>> before = shownWindows();
            seams::call(seams::ShowWelcome, static_cast<QWidget*>(&main));
            return newWindow(before, QStringLiteral("Добре дошли!"));
        },
    };
    for (const auto& up : bringUp) {
        QPointer<QWidget> window = up();
        ASSERT_TRUE(window);
        SCOPED_TRACE(window->windowTitle().toStdString());
        EXPECT_TRUE(until([&] { return hasKeyboard(window); })) << focusName().toStdString();
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return window.isNull() || !window->isVisible(); }));
        EXPECT_TRUE(until([&] { return test::wm::active() == main.winId(); }));
        test::wm::wait(200);
        EXPECT_NE(focused(), main.CheckBox1) << "a Space would tick \"Преглежда заместващ лекар\"";
    }
}

// F10 pressed in the moment after a log-in that found no contract period ("Няма активен период!"), while "Добре
// дошли!" comes up: the menu opens on the main window, the welcome has the keyboard once the menu is closed by Escape
// (Qt takes no word of the window manager's activation while a menu is open), and closed it gives the keyboard to
// the main window's menus, not to its workspace. What is typed right after the log-in never reaches its password box.
TEST_F(KeyboardWalk, AWindowThatCameUpWhileF10HeldAMenuOpenTakesTheKeyboardOnceTheMenuCloses)
{
    QPointer<TPassword> loginWindow;
    QString passwordAfter;
    bool menuOpened = false;
    test::DeskProgram program(
        test::DeskProgram::Practice::GeneralPractitioner,
        [] { test::executeAt(setup::firstMainDatabasePath(), QStringLiteral("DELETE FROM PERIODS")); },
        [&](TPassword& login) {
            loginWindow = &login;
            logInByKeys(login);
            // Typed at once, before the log-in's closing steps.
            typed(QStringLiteral("xyz"));
            passwordAfter = login.MaskEdit1->text();
            key(QStringLiteral("F10"));
            menuOpened = until([] { return QApplication::activePopupWidget() != nullptr; });
        });
    ASSERT_NE(program.main, nullptr);
    TMainForm& main = *program.main;
    EXPECT_EQ(passwordAfter, QString::fromLatin1(setup::kDefaultFirstPassword)) << "keys went into the log-in's password box";
    ASSERT_TRUE(menuOpened) << "F10 opened no menu: " << focusName().toStdString();
    QPointer<QWidget> welcome;
    ASSERT_TRUE(until([&] {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowTitle() == QStringLiteral("Добре дошли!")) welcome = t;
        return !welcome.isNull();
    }));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(until([] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(until([&] { return hasKeyboard(welcome); })) << "after the menu: " << focusName().toStdString();
    // Its keys work: Tab goes on within it.
    QWidget* was = focused();
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(until([&] { return focused() != was && focused() && focused()->window() == welcome; })) << focusName().toStdString();
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(until([&] { return welcome.isNull() || !welcome->isVisible(); }));
    EXPECT_TRUE(until([&] { return test::wm::active() == main.winId() && main.menuBar()->hasFocus(); }))
        << "after the welcome: " << focusName().toStdString();
    EXPECT_NE(focused(), main.workspace());
}

// The board of findings that a report shows right after its file dialog closed (before the window manager has said
// which window is active) gives the keyboard back to the report's window when closed, not to the main window's
// workspace, where typed keys would go nowhere.
TEST_F(KeyboardWalk, TheBoardOfAReportGivesTheKeyboardBackToTheReportsWindow)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;
    QPointer<QWidget> report = openByKeys(main, "N62", "Електронен отчет");
    ASSERT_TRUE(report);
    auto* board = FormRegistry::instance().get<fundreports::TMsgBoard>(QStringLiteral("MsgBoard"));
    ASSERT_NE(board, nullptr);
    // As the report's run does: its file dialog answered, the board shown at once.
    const auto cancelled = answerModal([] { key(QStringLiteral("Escape")); });
    QTimer::singleShot(0, report, [report, board] {
        QDialog fileDialog(report);
        fileDialog.setWindowTitle(QStringLiteral("Запис на отчета"));
        (new QVBoxLayout(&fileDialog))->addWidget(new QLineEdit);
        fileDialog.exec();
        board->reset();
        board->showBoard();
    });
    ASSERT_TRUE(until([&] { return cancelled->gone(); })) << focusName().toStdString();
    ASSERT_TRUE(until([&] { return hasKeyboard(board); })) << "the board: " << focusName().toStdString();
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(until([&] { return !board->isVisible(); }));
    EXPECT_TRUE(until([&] { return hasKeyboard(report); })) << "after the board: " << focusName().toStdString();
    test::wm::wait(300);
    EXPECT_TRUE(hasKeyboard(report)) << "the keyboard went on to " << focusName().toStdString();
}

// A window of the main window's own that stays on top (a tool window, as "Прегледи извършени от СИМП") gives the
// keyboard back to the window that opened it when closed by Alt+F4, also after the user went to another window and
// came back to it: openbox would hand it to the window used last.
TEST_F(KeyboardWalk, AToolWindowClosedGivesTheKeyboardBackToItsOpenerNotToTheWindowUsedLast)
{
    ui::keyboardFollowsWindows(*qApp);
    // The X server's first key from xdotool changes its keyboard map, and openbox takes its keys (Alt+F4) anew: a key
    // first, which the windows' settling below waits out, as openbox answers in order.
    key(QStringLiteral("shift"));
    const auto window = [](QWidget* w, const char* title) {
        w->setWindowTitle(QString::fromUtf8(title));
        (new QVBoxLayout(w))->addWidget(new QLineEdit);
        w->resize(420, 160);
        w->show();
        return test::wm::settle(w);
    };
    QWidget other;
    ASSERT_TRUE(window(&other, "Друг прозорец"));
    QWidget opener;
    ASSERT_TRUE(window(&opener, "Отварящ прозорец"));
    opener.raise();
    opener.activateWindow();
    ASSERT_TRUE(until([&] { return hasKeyboard(&opener) && QApplication::activeWindow() == &opener; })) << focusName().toStdString();

    QWidget tool(&opener, Qt::Tool | Qt::WindowStaysOnTopHint);
    ASSERT_TRUE(window(&tool, "Помощен прозорец"));
    ASSERT_TRUE(until([&] { return hasKeyboard(&tool); })) << focusName().toStdString();
    // To the other window and back, as a click on each would do.
    for (QWidget* w : {&other, &tool}) {
        w->raise();
        w->activateWindow();
        ASSERT_TRUE(until([&] { return hasKeyboard(w); })) << w->windowTitle().toStdString() << ": " << focusName().toStdString();
    }
    key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(until([&] { return !tool.isVisible(); })) << "Alt+F4 did not close it";
    EXPECT_TRUE(until([&] { return hasKeyboard(&opener); })) << focusName().toStdString();
    test::wm::wait(300);
    EXPECT_TRUE(hasKeyboard(&opener)) << "the keyboard went on to " << focusName().toStdString();
}

// "Нов пациент" takes a personal number typed at once, the first time and when opened again after the cursor was
// left in another field.
TEST_F(KeyboardWalk, NewPatientOpenedAgainStartsInItsFirstField)
{
    ASSERT_NO_FATAL_FAILURE(startDesk());
    TMainForm& main = *desk->main;

    for (const char* egn : {"8501010014", "8502020023"}) {
        SCOPED_TRACE(egn);
        // Typed right after the command, before the window manager has made the card active.
        ASSERT_TRUE(chooseByKeys(main, QStringLiteral("N5")));
        typed(QString::fromLatin1(egn));
        auto* card = FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(until([&] { return hasKeyboard(card); })) << focusName().toStdString();
        EXPECT_TRUE(until([&] { return card->DBEdit1->text() == QLatin1String(egn); }))
            << "ЕГН \"" << card->DBEdit1->text().toStdString() << "\", " << focusName().toStdString();
        // The cursor left in the registration date; the card closed without keeping anything.
        ASSERT_TRUE(tabTo(card->RegDatePicker)) << focusName().toStdString();
        desk->messages.answers = {false};
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return !card->isVisible(); }));
        desk->messages.answers.clear();
        ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));
    }
}

// A box that offers to open a folder beside "Затвори" ("Отвори папката", when no program opens a written file) closes
// on Escape as "Затвори" would, raised over a window that stays on top as the windows that write files do.
TEST_F(KeyboardWalk, TheBoxThatOffersTheFolderClosesOnEscape)
{
    QWidget owner(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    owner.setWindowTitle(QStringLiteral("Експорт - Пациенти"));
    owner.resize(500, 300);
    owner.show();
    ASSERT_TRUE(test::wm::settle(&owner));
    bool active = false, closed = false;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> box;
        active = until([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && test::wm::active() == box->winId();
        });
        if (!box) return;
        key(QStringLiteral("Escape"));
        closed = until([&] { return box.isNull() || !box->isVisible(); });
        if (!closed && box) box->reject();  // the test goes on, failed
    });
    const ui::MessageOwner belongs(&owner);
    const bool folder = ui::offer(QStringLiteral("Внимание"), QStringLiteral("Работната книга е записана във файла\nx.xlsx"),
                                  QStringLiteral("Отвори папката"));
    EXPECT_TRUE(active) << "the box did not take the keyboard";
    EXPECT_TRUE(closed) << "Escape did not close the box";
    EXPECT_FALSE(folder);
}

}  // namespace
