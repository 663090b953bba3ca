// The start page's navigation strip: "Web :" and "<< Начало" stay 25 pixels from the right edge whatever the
// window's width, and "<< Начало" brings the start page back from wherever the user went.
#include "shell/ScreenBrowser.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"
#include "fixtures/Timing.h"

using namespace quorvel;

namespace {

bool waitFor(const std::function<bool()>& done) { return test::waitUntil(done); }

TEST(StartPageStrip, StaysAtTheRightEdgeAndLeadsHome)
{
    test::TempHome home;
    const QString start = QStringLiteral("http://maker.invalid/quorvelweb/StartQuorvel.html");
    QStringList fetched;
    TScreenBrowser page(start);
    page.setFetch([&](const QString& url) {
        fetched << url;
        net::HttpFetchResult r;
        r.outcome = net::HttpFetchResult::Outcome::Ok;
        r.body = "<html><body><p>page</p></body></html>";
        return r;
    });
    ASSERT_NE(page.Panel1, nullptr);
    EXPECT_EQ(page.Label4->text(), QStringLiteral("Web :"));
    EXPECT_EQ(page.Label6->text(), QStringLiteral("<< Начало"));
    page.show();
    // The width shrinks and then grows, so a strip placed only once, or moved in one direction
    // only, fails.
    for (int width : {900, 420, 1280}) {
        SCOPED_TRACE(width);
        page.resize(width, 500);
        QCoreApplication::processEvents();
        // QRect::right() is left + width - 1, hence the + 1. With a browser 900 wide and a gap of
        // 25, the strip ends at 875 and right() gives 874.
        EXPECT_EQ(page.Panel1->geometry().right() + 1, page.BaseBrowser->width() - TScreenBrowser::kPanelRightGap);
        EXPECT_EQ(page.Panel1->y(), 0);
        EXPECT_TRUE(page.Panel1->isVisible());
    }

    // Each load must be counted before the next begins, or the third entry could not be put down
    // to the click.
    ASSERT_TRUE(waitFor([&] { return fetched.size() == 1; }));
    page.navigate(QUrl(QStringLiteral("http://maker.invalid/other.html")));
    ASSERT_TRUE(waitFor([&] { return fetched.size() == 2; }));
    const QPoint centre = page.Label6->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, page.Label6->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A release reports the buttons still held, so the last button argument is NoButton here and
    // LeftButton in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, page.Label6->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(page.Label6, &press);
    QApplication::sendEvent(page.Label6, &release);
    ASSERT_TRUE(waitFor([&] { return fetched.size() == 3; }));
    EXPECT_EQ(fetched.last(), start);
    EXPECT_EQ(page.currentUrl(), QUrl(start));
}

}  // namespace
