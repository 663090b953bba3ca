/*
 * Checks how the start page is opened, placed and kept usable inside the main window. The fixture
 * builds a fresh main window on a temporary home for each test and records messages instead of
 * showing them. Two tests run a small local HTTP server and set the network state by hand, then
 * call CreateWebScreen, which reads the address from the settings and leaves the page in the main
 * window's StartPageWindow. The last test uses the browser widget alone, with a fetch that fails.
 * Page loads finish through the event loop, so text is awaited with waitFor before it is compared.
 */
#include "shell/StartPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <memory>

#include "fixtures/HttpTestServer.h"
#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

using namespace quorvel;
using Outcome = startpage::Outcome;

namespace {

// Handling one event can post others, such as a layout request after a resize, so a single pass
// may leave the geometry half updated.
void settle()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Turns the event loop until done().
template <class F>
bool waitFor(F done)
{
    return test::waitUntil(done);
}

// The script would add the word "ran" if it were executed, so the visible text must not contain
// that word itself. The heading is what the tests wait for to know that this page is on view.
const QByteArray kPage = QByteArray(
    "<html><head><meta charset=\"utf-8\"><script>document.write('ran')</script></head>"
    "<body><h1>Добре дошли</h1><a href=\"/news.html\">Новини</a> <a href=\"file:///etc/passwd\">x</a></body></html>");

class StartPageTest : public ::testing::Test {
protected:
    // The registry and CommonVar are shared by the whole process, so they are cleared before the
    // window is built, lest state from an earlier test leak in. The fixed size gives the layout a
    // known start.
    void SetUp() override
    {
        FormRegistry::instance().reset();
        ResetCommonVar();
        main = std::make_unique<TMainForm>();
        mainmenu::setMainWindow(main.get());
        main->resize(1000, 700);
        main->showNormal();
        settle();
    }
    // The menu lets go of the main window before the window is destroyed, so it is not left with a
    // dangling pointer. Clearing the network override keeps it from reaching later tests.
    void TearDown() override
    {
        os::NetworkProbe::setOverride(std::nullopt);
        mainmenu::setMainWindow(nullptr);
        main.reset();
        FormRegistry::instance().reset();
        ResetCommonVar();
    }
    // The page is the inner widget of its MDI frame, so the frame is its parent. The result is
    // null when there is no page or its parent is not an MDI frame.
    QMdiSubWindow* startFrame() const
    {
        return main->StartPageWindow ? qobject_cast<QMdiSubWindow*>(main->StartPageWindow->parentWidget()) : nullptr;
    }

    test::TempHome home;
    ui::RecordingSink messages;
    std::unique_ptr<TMainForm> main;
};

TEST_F(StartPageTest, TheStartPageFollowsTheNetworkAndTheProbe)
{
    test::HttpTestServer server([](const std::string& target) {
        test::HttpTestServer::Reply r;
        if (target == "/quorvelweb/StartQuorvel.html") r.body = kPage;
        else if (target == "/closed") r.closeWithoutReply = true;
        else r.status = 404;
        return r;
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    struct Case {
        const char* name;
        bool online;
        QString url;
        Outcome expected;
    } cases[] = {
        {"on line, the page answers", true, base + "/quorvelweb/StartQuorvel.html", Outcome::Shown},
        {"off line", false, base + "/quorvelweb/StartQuorvel.html", Outcome::Offline},
        {"the page is missing", true, base + "/missing.html", Outcome::ProbeFailed},
        {"the server hangs up", true, base + "/closed", Outcome::ProbeFailed},
        {"nothing listens", true, QStringLiteral("http://127.0.0.1:1/quorvelweb/StartQuorvel.html"), Outcome::ProbeFailed},
        {"no address set", true, QString(), Outcome::ProbeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are put back so that what is checked below was set by this case's call and
        // not left by the one before.
        main->StartPageWindow = nullptr;
        main->HelpPanelDocked = false;
        // The server's list of requests grows over all the cases, so the off-line case compares
        // with the count taken here instead of with zero.
        const auto before = server.requests().size();
        os::NetworkProbe::setOverride(c.online);
        Settings::setValue(QString::fromLatin1(startpage::kStartPageUrlKey), c.url);

        EXPECT_EQ(startpage::CreateWebScreen(*main), c.expected);
        // The help panel is docked whatever the network says.
        EXPECT_TRUE(main->HelpPanelDocked);
        EXPECT_EQ(CommonVar.StartPageUrl, c.url);
        EXPECT_EQ(main->StartPageWindow != nullptr, c.expected == Outcome::Shown);
        if (!c.online) {
            EXPECT_EQ(server.requests().size(), before) << "no probe while off line";
        }
        // The cast gives null when no page was made, so only the case that ends in Shown waits for
        // text.
        if (auto* page = qobject_cast<TScreenBrowser*>(main->StartPageWindow.data())) {
            EXPECT_TRUE(waitFor([&] { return !page->BaseBrowser->toPlainText().isEmpty(); }));
        }
        // subWindowList() returns a list of its own, so frames leaving the workspace as they are
        // deleted do not disturb the loop. The next case then starts with an empty workspace.
        qDeleteAll(main->workspace()->subWindowList());
    }
    EXPECT_TRUE(messages.records.empty()) << messages.texts().join('\n').toStdString();
}

TEST_F(StartPageTest, ThePageIsShownAsStaticTextBehindTheDocumentsAndKeepsFitting)
{
    test::HttpTestServer server([](const std::string& target) {
        test::HttpTestServer::Reply r;
        if (target == "/quorvelweb/StartQuorvel.html") r.body = kPage;
        else if (target == "/news.html") r.body = QByteArray("<p>Новини на деня</p>");
        else r.status = 404;
        return r;
    });
    // Set by hand so that the result does not depend on whether the machine running the tests has
    // a network.
    os::NetworkProbe::setOverride(true);
    Settings::setValue(QString::fromLatin1(startpage::kStartPageUrlKey),
                       QStringLiteral("http://127.0.0.1:%1/quorvelweb/StartQuorvel.html").arg(server.port()));

    // A document already open stays in front of the start page.
    auto* doc = main->workspace()->addSubWindow(new QWidget);
    doc->setObjectName(QStringLiteral("Document"));
    doc->show();
    ASSERT_EQ(startpage::CreateWebScreen(*main), Outcome::Shown);
    auto* page = qobject_cast<TScreenBrowser*>(main->StartPageWindow.data());
    ASSERT_NE(page, nullptr);
    QMdiSubWindow* frame = startFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);

    ASSERT_TRUE(waitFor([&] { return page->BaseBrowser->toPlainText().contains(QStringLiteral("Добре дошли")); }));
    // The page's script is text the view never runs.
    EXPECT_FALSE(page->BaseBrowser->toPlainText().contains(QStringLiteral("ran")));
    // StackingOrder lists the windows from the bottom up, so first() is the rearmost one.
    EXPECT_EQ(main->workspace()->subWindowList(QMdiArea::StackingOrder).first(), frame);

    // Clicking the start page keeps it at the back.
    main->workspace()->setActiveSubWindow(frame);
    settle();
    EXPECT_EQ(main->workspace()->subWindowList(QMdiArea::StackingOrder).first(), frame);

    // Fitting: the workspace between toolbar and status bar, less 4 pixels, at every size.
    for (const QSize size : {QSize(900, 600), QSize(1200, 800), QSize(640, 480)}) {
        main->resize(size);
        settle();
        // Measured afresh at each size, since the toolbar and status bar take their share of the
        // window. A viewport of 900 by 560 would call for a frame of 896 by 556 at the top left
        // corner.
        const QSize room = main->workspace()->viewport()->size();
        EXPECT_EQ(frame->geometry(), QRect(0, 0, room.width() - 4, room.height() - 4)) << size.width();
        EXPECT_EQ(page->BaseBrowser->geometry(), page->rect());
    }

    // A link to another page of the site opens in the view; one to a local file is not followed; "<< Начало"
    // brings the start page back.
    emit page->BaseBrowser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    // No event is processed between the click and this check; the refused link must leave the
    // current address as it was.
    EXPECT_TRUE(page->currentUrl().toString().endsWith(QStringLiteral("StartQuorvel.html")));
    // The link has no host, so the news text can arrive only if it is resolved against the start
    // page's address.
    emit page->BaseBrowser->anchorClicked(QUrl(QStringLiteral("/news.html")));
    ASSERT_TRUE(waitFor([&] { return page->BaseBrowser->toPlainText().contains(QStringLiteral("Новини на деня")); }));
    page->goHome();
    ASSERT_TRUE(waitFor([&] { return page->BaseBrowser->toPlainText().contains(QStringLiteral("Добре дошли")); }));

    // The documents guard of the menu lets commands through while only the start page is open.
    delete doc;
    // The start page's frame is still in the workspace, so the guard cannot be a bare count of
    // subwindows.
    EXPECT_TRUE(mainmenu::noDocumentsOpen());
}

TEST_F(StartPageTest, APageThatStopsAnsweringShowsWhyAndBackspaceGivesTheHint)
{
    int calls = 0;
    TScreenBrowser page(QStringLiteral("http://maker.invalid/quorvelweb/StartQuorvel.html"));
    page.setFetch([&](const QString&) {
        ++calls;
        net::HttpFetchResult r;
        r.outcome = net::HttpFetchResult::Outcome::Failed;
        return r;
    });
    // `ok` starts as true, so finding it false proves that the signal reported the failure.
    bool loaded = false, ok = true;
    QObject::connect(&page, &TScreenBrowser::pageLoaded, [&](const QUrl&, bool success) {
        loaded = true;
        ok = success;
    });
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_FALSE(ok);
    // One call by the time the failure is reported: the load is not retried first.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(page.BaseBrowser->toPlainText(), TScreenBrowser::kLoadFailedText);

    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QApplication::sendEvent(page.BaseBrowser, &backspace);
    // An assertion that ends the test, since the next line indexes the first record.
    ASSERT_EQ(messages.records.size(), 1u);
    EXPECT_EQ(messages.records[0].text, TScreenBrowser::kBackspaceHint);
    // An ordinary key is the counter-check: the count stays at 1, so the hint belongs to Backspace
    // and not to typing in general.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(page.BaseBrowser, &letter);
    EXPECT_EQ(messages.records.size(), 1u);
}

}  // namespace
