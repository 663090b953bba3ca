// The watch's verdict on a server it asked about a call that waits (platform/db/CallWatch.h), with the question
// answered by the test: a server that attaches the fresh connection but whose look comes late is a slow server,
// given more time with nothing closed and no word of a failed connection; one that does not attach the fresh
// connection within the bound gives no answer, and every connection to it is closed, the attachment being made
// included.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"

using namespace quorvel;
using namespace quorvel::db;

TEST(CallWatch, AServerThatAttachesTheFreshConnectionIsSlowWhenItsLookIsLateAndOneThatDoesNotIsSilent)
{
    using Kind = CallWatchEvent::Kind;
    struct Case {
        bool attaches;  // the fresh connection is made; its look then never comes within the bound
        QString path;   // a server no test reaches (a documentation address), one for each case
        Kind verdict;
        Kind never;
    };
    const Case cases[] = {
        {true, QStringLiteral("192.0.2.7/3050:/data/late.fdb"), Kind::Late, Kind::Unanswered},
        {false, QStringLiteral("192.0.2.8/3050:/data/silent.fdb"), Kind::Unanswered, Kind::Late},
    };
    setCallWatchTimes({200, 1, 1000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::mutex lock;
        std::vector<Kind> kinds;
        const auto seen = [&](Kind kind) {
            const std::lock_guard<std::mutex> hold(lock);
            return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
        };
        setCallWatchObserver([&](const CallWatchEvent& e) {
            const std::lock_guard<std::mutex> hold(lock);
            kinds.push_back(e.kind);
        });
        auto release = std::make_shared<std::atomic<bool>>(false);
        detail::setServerAskerForTests([release, attaches = c.attaches](const QString&, const detail::ServerQuestion&,
                                                                        std::atomic<bool>& attached) {
            if (attaches) attached = true;
            while (!*release) QThread::msleep(10);
            return attaches ? detail::ServerAnswer::Busy : detail::ServerAnswer::None;
        });
        {
            detail::WatchedCall call(nullptr, nullptr, 0, c.path, {}, detail::CallKind::Attach);
            ASSERT_TRUE(test::waitUntil([&] { return seen(c.verdict); }));
            EXPECT_FALSE(seen(c.never));
            const bool silent = c.verdict == Kind::Unanswered;
            EXPECT_EQ(call.aborted(), silent);
            EXPECT_EQ(call.signal()->closed, silent);
            QString reason;
            EXPECT_EQ(detail::serverFoundSilent(c.path, 0, 60000, &reason), silent);
            if (silent) EXPECT_TRUE(reason.contains("нито на нова връзка")) << reason.toStdString();
        }
        *release = true;
        detail::setServerAskerForTests({});
        setCallWatchObserver({});
    }
    setCallWatchTimes({});
}
