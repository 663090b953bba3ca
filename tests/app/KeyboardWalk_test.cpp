// A day's main path by keyboard alone, with real keys through the X server (xdotool) under the openbox window
// manager: the log-in, "Нов преглед" from the menus by F10, a personal number typed at once and its patient taken
// from the list of matches, a diagnosis, "Запис" by its key, the sheet closed by Escape; and each window of the
// service menus takes the keyboard in its first field when opened from its menu, made active by the window manager.
// These cases run only under a window manager (tests/app/under-openbox.sh); what they guard is what it decides.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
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
#include <QScreen>
#include <QTableView>
#include <QTimer>

#include "app/DeskProgram.h"
#include "app/WindowManager.h"
#include "examination/ExamWindow.h"
#include "fixtures/Timing.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"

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

class KeyboardWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::wm::expected()) << "a walk by keys through the window system needs the X server and openbox";
        ASSERT_TRUE(test::wm::running());
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
            << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }
};

TEST_F(KeyboardWalk, TheDaysMainPathByKeysAlone)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner, seedPatients, logInByKeys);
    ASSERT_NE(desk.main, nullptr);
    TMainForm& main = *desk.main;
    ASSERT_TRUE(test::wm::settle(&main));

    // "Лични данни" that the first log-in brings up starts in its first field, not on a choice box.
    if (auto* page = main.findChild<QWidget*>(QStringLiteral("PersData"), Qt::FindDirectChildrenOnly); page && page->isVisible()) {
        EXPECT_TRUE(until([&] { return test::wm::active() == page->winId() && focused() && focused()->objectName() == "FIRST_NAME"; }))
            << focusName().toStdString();
        key(QStringLiteral("alt+F4"));
        ASSERT_TRUE(until([&] { return !page->isVisible(); }));
    }
    ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));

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

    // "Запис" by its key: saved, and the cursor goes to the anamnesis the save told missing.
    desk.messages.records.clear();
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(until([&] { return sheet->sheetId() != 0; })) << desk.messages.texts().join(" / ").toStdString();
    EXPECT_TRUE(desk.messages.texts().contains(QStringLiteral("Липсва анамнеза!")));
    auto* anamnesis = sheet->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"));
    ASSERT_TRUE(until([&] { return focused() == anamnesis; })) << focusName().toStdString();

    // Typed and not saved, Escape asks first ("Да" keeps the sheet open).
    typed(QStringLiteral("kashlitsa"));
    ASSERT_TRUE(until([&] { return anamnesis->toPlainText() == QLatin1String("kashlitsa"); }));
    desk.messages.records.clear();
    desk.messages.answers = {true};
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(until([&] { return !desk.messages.records.empty(); })) << "Escape asked nothing";
    EXPECT_TRUE(sheet->isVisible());

    // Saved by its key again, Escape closes the sheet.
    QPointer<TMDIChild> open(sheet);
    desk.messages.records.clear();
    key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(until([&] { return !desk.messages.records.empty(); }));  // the objective condition is missing
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(until([&] { return open.isNull() || !open->isVisible(); })) << "Escape did not close the saved sheet";
}

TEST_F(KeyboardWalk, EachWindowOfTheServiceMenusTakesTheKeyboardInItsFirstField)
{
    test::DeskProgram desk(test::DeskProgram::Practice::GeneralPractitioner);
    ASSERT_NE(desk.main, nullptr);
    TMainForm& main = *desk.main;
    ASSERT_TRUE(test::wm::settle(&main));
    // What the log-in brought up (the first steps of a new practice) is put aside.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &main && w->isVisible() && w->windowType() != Qt::Popup) w->close();
    main.activateWindow();
    ASSERT_TRUE(until([&] { return test::wm::active() == main.winId(); }));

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
        desk.messages.records.clear();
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
