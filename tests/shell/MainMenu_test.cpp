/*
 * Checks the main menu end to end on a real main form: its table of items, the guards that may
 * refuse a command, the two ways of opening a window, and the messages the user gets. A command
 * goes in through mainmenu::run or a triggered action, passes its guard, and reaches an opener
 * registered by name. Openers, the form registry and the common variables are program-wide state,
 * so the fixture resets them around the tests. Messages land in a recording sink, which tests
 * clear between steps to count only the latest ones.
 */
#include "shell/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "fixtures/TestEnv.h"
#include "platform/core/Settings.h"
#include "platform/os/ServiceInstaller.h"
#include "platform/os/ServiceManager.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenuCommands.h"

using namespace quorvel;
using mainmenu::Guard;
using mainmenu::Way;

namespace {

// The source literals are UTF-8; the Cyrillic ones would be garbled by a Latin-1 conversion, which
// is used here just for ASCII object names.
QString u(const char* s) { return QString::fromUtf8(s); }

const QString kCloseDocs = u("Затворете всички документи!");

class MainMenuTest : public ::testing::Test {
protected:
    // The registry and common variables are cleared before the form is built, so its construction
    // starts from the same state in each test.
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
        main_ = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // The form goes first, while the state it was built on is still there. Openers are dropped
        // next because those registered by tests capture locals of a test body by reference, and
        // those locals are gone by now.
        main_.reset();
        mainmenu::resetOpeners();
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    // Searches the whole object tree under the form and gives null when no action has that name.
    // Callers that use the result directly rely on the item existing.
    QAction* item(const char* name) { return main_->findChild<QAction*>(QString::fromLatin1(name)); }
    // A document in the workspace (an examination window stands for any).
    QMdiSubWindow* openDocument(const QString& title = u("Преглед"))
    {
        // Created without a parent because addSubWindow wraps it in a subwindow that takes
        // ownership; the caller gets that wrapper, not the inner widget.
        auto* w = new QWidget;
        w->setWindowTitle(title);
        QMdiSubWindow* sub = main_->workspace()->addSubWindow(w);
        sub->show();
        return sub;
    }
    // Unlike openDocument, this also records the page in StartPageWindow, which is how a start
    // page is told from a document. The pointer is to the inner widget, not to the subwindow
    // returned.
    QMdiSubWindow* openStartPage(bool visible)
    {
        auto* page = new QWidget;
        QMdiSubWindow* sub = main_->workspace()->addSubWindow(page);
        sub->setVisible(visible);
        main_->StartPageWindow = page;
        return sub;
    }

    // The home and the sink are constructed before the form exists and outlive it, so messages
    // raised at any point of its life have somewhere to go.
    test::TempHome home_;
    ui::RecordingSink sink_;
    std::unique_ptr<TMainForm> main_;
};

TEST_F(MainMenuTest, TableHoldsEveryItemOnceInItsMenu)
{
    // Item names are the keys used by run, row and registerOpener, so a duplicate would make a
    // lookup ambiguous.
    QSet<QString> seen;
    for (const auto& r : mainmenu::table()) {
        const QString name = QString::fromLatin1(r.item);
        EXPECT_FALSE(seen.contains(name)) << r.item;
        seen.insert(name);
        QAction* a = item(r.item);
        ASSERT_NE(a, nullptr) << r.item;
        auto* menu = qobject_cast<QMenu*>(a->parent());
        ASSERT_NE(menu, nullptr) << r.item;
        // Rows that give their menu as "Services" are expected under a menu object named N100. An
        // item is called N100 too, but item() asks for a QAction, so it cannot return the menu by
        // mistake.
        const QString expectedMenu = QString::fromLatin1(r.menu) == u("Services") ? u("N100") : QString::fromLatin1(r.menu);
        EXPECT_EQ(menu->objectName(), expectedMenu) << r.item;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        // These two ways find or name their window by the component name, so an empty one would
        // leave nothing to match an older window against.
        if (r.way == Way::Replace || r.way == Way::Keep) {
            EXPECT_STRNE(r.componentName, "") << r.item;
        }
    }
    // Captions and guards the users and other windows rely on.
    struct Case {
        const char* item;
        const char* caption;
        Way way;
        const char* component;
        Guard guard;
    } cases[] = {
        {"N8", "Кодове", Way::Replace, "CodesForm", Guard::None},
        {"N31", "Настройки на броячите", Way::Replace, "AdjCount", Guard::DocumentsVisibleStartPage},
        {"N16", "Пациенти", Way::Keep, "PatientSelect", Guard::None},
        {"N19", "Спецификация", Way::Replace, "SpecZaMed", Guard::Documents},
        {"N42", "Спецификация", Way::Replace, "StandReg", Guard::Documents},
        {"N33", "Опис на амб. листи", Way::Replace, "SimpAmbDesc", Guard::Question},
        {"N61", "Опис на амбулаторни листи", Way::Keep, "SimpAmbDesc", Guard::None},
        {"N44", "Профилактични/Бременни/Диспансерни/Имунизирани - опис", Way::Replace, "ProfilactVisit", Guard::None},
        {"N41", "Регистър Детско здравеопазване", Way::Replace, "RegChild", Guard::Question},
        {"N75", "Регистър детско здравеопазване - СИМП", Way::Keep, "RegChild", Guard::Question},
        {"N43", "Електронен отчет", Way::Show, "ElectrReport", Guard::DocumentsRaise},
        {"N62", "Електронен отчет", Way::Show, "ElectrReport", Guard::DocumentsRaise},
        {"N100", "Отчет „Анкетна карта“", Way::Show, "AnketReport", Guard::Question},
        {"N9", "Периоди", Way::Replace, "PeriodsForm", Guard::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Looked up by name, so the order of rows in the table does not matter here. Strings are
        // compared by content, as equal literals need not share an address.
        const mainmenu::MenuRow* r = mainmenu::row(QString::fromLatin1(c.item));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(QString::fromUtf8(r->caption), QString::fromUtf8(c.caption));
        EXPECT_EQ(r->way, c.way);
        EXPECT_STREQ(r->componentName, c.component);
        EXPECT_EQ(r->guard, c.guard);
    }
}

TEST_F(MainMenuTest, ItemsActOnlyWithAnOpener)
{
    // The shell's own commands are there from the start; windows not yet part of the program stay disabled.
    for (const char* on : {"FileExitItem", "N47", "N93", "N34", "N14", "Online1", "Online2", "N37", "EditCopyItem",
                           "WindowCascadeItem"})
        EXPECT_TRUE(item(on)->isEnabled()) << on;
    // N19 is off here for want of an opener and comes on further down. N64 stays off even after
    // one is registered.
    for (const char* off : {"N19", "N42", "N46", "N99", "N3", "N11", "N64"}) EXPECT_FALSE(item(off)->isEnabled()) << off;
    // The two items only the log-in switches are not shown; "Бази данни в мрежата" is shown greyed.
    EXPECT_FALSE(item("N3")->isVisible());
    EXPECT_FALSE(item("N11")->isVisible());
    EXPECT_TRUE(item("N64")->isVisible());

    // Without an opener run reports false, which tells the caller that no command was carried out.
    EXPECT_FALSE(mainmenu::run(u("N19")));
    int runs = 0;
    // Registration has to enable the action that already exists in the form. The trigger then
    // proves it, since a disabled QAction ignores trigger() and runs would stay 0.
    mainmenu::registerOpener(u("N19"), [&] { ++runs; });
    EXPECT_TRUE(item("N19")->isEnabled());
    item("N19")->trigger();
    EXPECT_EQ(runs, 1);

    // Items that never act stay off whatever is registered.
    mainmenu::registerOpener(u("N64"), [&] { ++runs; });
    EXPECT_FALSE(mainmenu::run(u("N64")));
    EXPECT_EQ(runs, 1);
}

TEST_F(MainMenuTest, ReplaceGivesAFreshWindowKeepShowsTheSameOne)
{
    // The factory receives its owner from the menu code. Qt::Tool keeps the widget a separate
    // window although it has a parent.
    auto make = [](QWidget* owner) {
        auto* w = new QWidget(owner, Qt::Tool);
        return w;
    };
    // QPointer turns null when its widget is destroyed, which lets the test see the deletion
    // without touching a dangling pointer.
    QPointer<QWidget> first = mainmenu::openReplace(u("CodesForm"), make);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), u("CodesForm"));
    EXPECT_EQ(first->parentWidget(), main_.get());
    EXPECT_TRUE(first->isVisible());
    // The first window must be gone by the time this call returns; the test runs no event loop of
    // its own that would finish a postponed deletion.
    QPointer<QWidget> second = mainmenu::openReplace(u("CodesForm"), make);
    EXPECT_FALSE(first) << "the older window and its unsaved input are discarded";
    EXPECT_TRUE(second);

    QPointer<QWidget> kept = mainmenu::openKeep(u("PatientSelect"), make);
    // Hidden first, so that the later visibility check shows openKeep bringing the window back
    // rather than merely finding it.
    kept->hide();
    QPointer<QWidget> again = mainmenu::openKeep(u("PatientSelect"), make);
    EXPECT_EQ(kept.data(), again.data());
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(main_->findChildren<QWidget*>(u("PatientSelect"), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(MainMenuTest, DocumentsGuard)
{
    // The first three flags describe the workspace, mustBeVisible is the guard's argument. The
    // same hidden start page passes with false and is refused with true, while a document is
    // refused in both rows that have one.
    struct Case {
        const char* what;
        bool startPage, startPageVisible, document, mustBeVisible, passes;
    } cases[] = {
        {"nothing open", false, false, false, false, true},
        {"only the start page", true, true, false, false, true},
        {"only a hidden start page", true, false, false, false, true},
        {"a hidden start page where it must be visible", true, false, false, true, false},
        {"a visible start page where it must be visible", true, true, false, true, true},
        {"an examination", false, false, true, false, false},
        {"an examination beside the start page", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing may leave a subwindow in the list until the event loop deletes it, so the
        // remaining ones are deleted directly. subWindowList returns a copy, so the loop is not
        // disturbed by the deletions.
        main_->workspace()->closeAllSubWindows();
        for (QMdiSubWindow* s : main_->workspace()->subWindowList()) delete s;
        // The page went with its subwindow, so the pointer is cleared before the next case sets up
        // its own workspace.
        main_->StartPageWindow = nullptr;
        sink_.records.clear();
        if (c.startPage) openStartPage(c.startPageVisible);
        if (c.document) openDocument();
        EXPECT_EQ(mainmenu::documentsGuard(c.mustBeVisible), c.passes);
        // A refusal gives exactly one message and a pass gives none; the assertion also protects
        // the indexing below.
        ASSERT_EQ(sink_.records.size(), c.passes ? 0u : 1u);
        if (!c.passes) {
            EXPECT_EQ(sink_.records[0].caption, u("Внимание!"));
            EXPECT_EQ(sink_.records[0].text, kCloseDocs);
        }
    }
}

TEST_F(MainMenuTest, GuardsRunBeforeTheCommand)
{
    int runs = 0;
    // One counter serves all five openers, so its value tells how many commands got past their
    // guards so far.
    for (const char* name : {"N42", "N31", "N62", "N41", "N99"}) mainmenu::registerOpener(QString::fromLatin1(name), [&] { ++runs; });

    // With an examination open the documents guards refuse and nothing opens.
    QMdiSubWindow* a = openDocument(u("Първи"));
    // Two documents are open so that the checks below can show that a refusal leaves both in view
    // instead of hiding or closing them.
    QMdiSubWindow* b = openDocument(u("Втори"));
    for (const char* name : {"N42", "N31", "N62"}) {
        SCOPED_TRACE(name);
        sink_.records.clear();
        EXPECT_FALSE(mainmenu::run(QString::fromLatin1(name)));
        ASSERT_EQ(sink_.records.size(), 1u);
        EXPECT_EQ(sink_.records[0].text, kCloseDocs);
    }
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(b->isHidden());

    // The question guard asks whatever is open; Cancel ends the command, OK goes on.
    sink_.records.clear();
    // Answers are taken in order: false cancels N41, true lets N99 go on. That leaves runs at 1
    // although two questions were asked.
    sink_.answers = {false, true};
    EXPECT_FALSE(mainmenu::run(u("N41")));
    EXPECT_TRUE(mainmenu::run(u("N99")));
    ASSERT_EQ(sink_.records.size(), 2u);
    for (const auto& r : sink_.records) {
        EXPECT_EQ(r.kind, ui::MessageRecord::Kind::Question);
        EXPECT_EQ(r.caption, u("Внимание"));
        EXPECT_EQ(r.text, u("Внимание! Ако има отворени документи, трябва да ги затворите! Ако няма такива, натиснете „Добре“."));
    }
    EXPECT_EQ(runs, 1);

    // Without documents the documents guards let the command through.
    for (QMdiSubWindow* s : main_->workspace()->subWindowList()) delete s;
    sink_.records.clear();
    EXPECT_TRUE(mainmenu::run(u("N42")));
    EXPECT_TRUE(mainmenu::run(u("N62")));
    EXPECT_TRUE(sink_.records.empty());
    // One run from N99 plus N42 and N62 makes 3.
    EXPECT_EQ(runs, 3);
}

TEST_F(MainMenuTest, AFailingCommandIsReportedAndTheMenuStaysUsable)
{
    // The exception must not escape run: its text is shown as the message, and the result is still
    // true because the command was reached, not refused.
    mainmenu::registerOpener(u("N45"), [] { throw std::runtime_error("Грешка при четене"); });
    EXPECT_TRUE(mainmenu::run(u("N45")));
    ASSERT_EQ(sink_.records.size(), 1u);
    EXPECT_EQ(sink_.records[0].text, u("Грешка при четене"));
    EXPECT_TRUE(item("N45")->isEnabled());
}

// The stop says what happened; a service that is not there or not running is told as such at once, not as a stop
// that failed, and one that runs where no manager can stop it is told so, not to be tried again. Whether it runs is
// whether its process holds its mark, whatever its manager answers.
TEST_F(MainMenuTest, StopOfTheServiceReportsWhatHappened)
{
    // The question comes up when the manager says Running or the process holds its mark. What
    // follows depends on the stop: a refusal gives the failed text if the state was Running and
    // the no-manager text if it was Unknown; a stop that is accepted while the mark stays held
    // gives the by-hand text.
    struct Case {
        const char* what;
        bool installed;
        os::ServiceState state;
        bool processRuns, refuses;
        QStringList said;
    } cases[] = {
        {"stopped", true, os::ServiceState::Running, false, false, {kStopServiceAskText, kStopServiceDoneText}},
        {"refused while its process runs", true, os::ServiceState::Running, true, true,
         {kStopServiceAskText, kStopServiceFailedText}},
        {"not installed", false, os::ServiceState::Unknown, false, false, {kNoServiceText}},
        {"installed but stopped", true, os::ServiceState::Stopped, false, false, {kServiceNotRunningText}},
        {"installed, its manager out of reach, nothing running", true, os::ServiceState::Unknown, false, true,
         {kServiceNotRunningText}},
        {"started by hand, no manager to stop it", false, os::ServiceState::Unknown, true, false,
         {kStopServiceAskText, kStopServiceByHandText}},
        {"installed, but started by hand: the unit's stop leaves it running", true, os::ServiceState::Stopped, true, false,
         {kStopServiceAskText, kStopServiceByHandText}},
        {"installed and running, its manager out of reach", true, os::ServiceState::Unknown, true, true,
         {kStopServiceAskText, kStopServiceNoManagerText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so neither installed services nor refusals carry over to the
        // next one.
        os::RecordingServiceBackend backend;
        const QString name = QString::fromLatin1(os::QuorvelServiceName);
        // A name absent from states stands for a service that is not installed, which differs from
        // one installed with state Unknown.
        if (c.installed) backend.states.insert(name, c.state);
        if (c.refuses) backend.refuseStop << name;
        // The object alone does not count as a running service; the mark is held from acquire()
        // until the end of this pass. It must be taken before run, which looks for it.
        os::SingleInstance process(name);
        if (c.processRuns) ASSERT_TRUE(process.acquire());
        sink_.records.clear();
        // The result is true even for a service that is not there, as telling the user is the
        // command's work. No answer is queued, so the recorder accepts the question by default.
        EXPECT_TRUE(mainmenu::run(u("N14")));
        EXPECT_EQ(sink_.texts(), c.said);
        for (const ui::MessageRecord& r : sink_.records) EXPECT_EQ(r.caption, u("Внимание!"));
    }
}

TEST_F(MainMenuTest, SupportCallWithoutSkypeNamesWhereToGetIt)
{
    Settings::setValue(QString::fromLatin1(kSkypeDownloadKey), u("https://download.example/skype"));
    EXPECT_TRUE(mainmenu::run(u("Online2")));
    ASSERT_EQ(sink_.records.size(), 1u);
    // The address from the settings is appended unchanged to the fixed text.
    EXPECT_EQ(sink_.records[0].text, kNoSkypeText + u("https://download.example/skype"));

    // Without the address the message says what to install, never ending on an empty "from the site:".
    Settings::setValue(QString::fromLatin1(kSkypeDownloadKey), QString());
    sink_.records.clear();
    EXPECT_TRUE(mainmenu::run(u("Online2")));
    ASSERT_EQ(sink_.records.size(), 1u);
    EXPECT_EQ(sink_.records[0].text, u("Нямате инсталирана програма Skype на вашия компютър! Инсталирайте програмата "
                                       "Skype и опитайте отново."));
}

TEST_F(MainMenuTest, WindowMenuListsTheOpenDocuments)
{
    openDocument(u("Преглед - Иванов"));
    QMdiSubWindow* second = openDocument(u("Преглед - Петров"));
    // The document opened last could already be active, and the final check would then pass
    // without the entry doing anything.
    main_->workspace()->setActiveSubWindow(nullptr);
    // The list is built when the menu is about to show, so emitting the signal is enough and no
    // popup has to open.
    emit main_->Window1->aboutToShow();
    emit main_->Window1->aboutToShow();  // a second opening lists them once
    QStringList listed;
    QAction* petrov = nullptr;
    // Entries for windows are told from the menu's fixed commands by a property. Separators may
    // carry it as well and are skipped.
    for (QAction* a : main_->Window1->actions())
        if (a->property("childWindowEntry").toBool() && !a->isSeparator()) {
            listed << a->text();
            if (a->text().contains(u("Петров"))) petrov = a;
        }
    // Numbers follow the order of opening, and the ampersand makes the digit the entry's keyboard
    // mnemonic.
    EXPECT_EQ(listed, QStringList({u("&1 Преглед - Иванов"), u("&2 Преглед - Петров")}));
    ASSERT_NE(petrov, nullptr);
    petrov->trigger();
    EXPECT_EQ(main_->workspace()->activeSubWindow(), second);
}

}  // namespace
