// The watch's verdicts on a server it asked about a call that waits (platform/db/CallWatch.h), with the question
// answered by the test. A server that attaches no fresh connection gives no answer: every connection to it is
// closed. One that attaches the fresh connection but whose look never comes proves nothing either way: the doctor
// decides about a call a window waits for (going on waiting has the server asked again; giving up closes every
// connection to it), and a call no window waits for is given up. After either, the next attachments to the server
// are refused at once until the watch finds it answering again, and then only.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/Timing.h"
#include "platform/db/CallWatch.h"

using namespace quorvel;
using namespace quorvel::db;

namespace {

using Kind = CallWatchEvent::Kind;

// The watch's events of one case, and what the test's server answers to its questions.
class FakeServer {
public:
    enum class Answers { NoFreshConnection, FreshConnectionOnly, Fully };

    // The watch asks after a fifth of a second, gives the fresh connection a second and its look lookMs.
    explicit FakeServer(int lookMs)
    {
        setCallWatchTimes({200, 1, 1000, lookMs});
        setCallWatchObserver([this](const CallWatchEvent& e) {
            const std::lock_guard<std::mutex> hold(lock_);
            kinds_.push_back(e.kind);
        });
        detail::setServerAskerForTests([answers = answers_, over = over_](const QString&, const detail::ServerQuestion&,
                                                                           std::atomic<bool>& attached) {
            const Answers now = *answers;
            if (now == Answers::Fully) {
                attached = true;
                return detail::ServerAnswer::Server;
            }
            if (now == Answers::FreshConnectionOnly) attached = true;
            // No answer until the watch has gone on without it (the test ends each question at its close).
            while (!*over) QThread::msleep(10);
            return detail::ServerAnswer::None;
        });
    }
    ~FakeServer()
    {
        *over_ = true;
        detail::setServerAskerForTests({});
        setCallWatchTimes({});
    }
    int count(Kind kind) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return int(std::count(kinds_.begin(), kinds_.end(), kind));
    }
    bool waitFor(Kind kind, int times = 1)
    {
        return test::waitUntil([&] { return count(kind) >= times; });
    }

    void answer(Answers a) { *answers_ = a; }

private:
    mutable std::mutex lock_;
    std::vector<Kind> kinds_;
    // Shared with the questions, which may outlive the case by a moment.
    std::shared_ptr<std::atomic<Answers>> answers_ = std::make_shared<std::atomic<Answers>>(Answers::NoFreshConnection);
    std::shared_ptr<std::atomic<bool>> over_ = std::make_shared<std::atomic<bool>>(false);
};

// A server no test reaches (a documentation address): one for each case, as the watch remembers servers.
QString serverPath(int n) { return QStringLiteral("192.0.2.%1/3050:/data/watched.fdb").arg(n); }

}  // namespace

TEST(CallWatch, AServerThatAttachesNoFreshConnectionGivesNoAnswerAndIsRefusedUntilItAnswersAgain)
{
    FakeServer server(500);
    const QString path = serverPath(11);
    {
        detail::WatchedCall call(nullptr, nullptr, 0, path, {}, detail::CallKind::Work);
        ASSERT_TRUE(server.waitFor(Kind::Unanswered));
        EXPECT_TRUE(call.aborted());
        EXPECT_TRUE(call.abortReason().contains("нито на нова връзка")) << call.abortReason().toStdString();
        EXPECT_EQ(server.count(Kind::Undecided), 0);
    }
    QString reason;
    EXPECT_TRUE(detail::serverFoundSilent(path, &reason));
    EXPECT_FALSE(reason.isEmpty());
    // The watch goes on asking the server alone, one question at a time, until it answers.
    server.answer(FakeServer::Answers::Fully);
    ASSERT_TRUE(server.waitFor(Kind::AnswersAgain));
    EXPECT_FALSE(detail::serverFoundSilent(path, nullptr));
}

TEST(CallWatch, WhenNothingProvesTheConnectionDeadOrAliveTheDoctorDecidesAndACallNoWindowWaitsForIsGivenUp)
{
    struct Case {
        const char* what;
        bool window;      // made on the thread with the wait hook (the window's thread of the tests)
        bool waitsOnce;   // the doctor first chooses to go on waiting
        int n;
    } cases[] = {
        {"the doctor gives up", true, false, 21},
        {"the doctor waits once, then gives up", true, true, 22},
        {"no window waits for it", false, false, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setCallWatchObserver({});
        FakeServer server(300);
        server.answer(FakeServer::Answers::FreshConnectionOnly);
        const QString path = serverPath(c.n);
        bool aborted = false;
        const auto watchedCall = [&] {
            detail::WatchedCall call(nullptr, nullptr, 0, path, {}, detail::CallKind::Work);
            if (!c.window) {
                test::waitUntil([&] { return call.aborted(); });
                aborted = call.aborted();
                return;
            }
            ASSERT_TRUE(server.waitFor(Kind::Undecided));
            QString text;
            EXPECT_TRUE(call.needsDecision(&text));
            EXPECT_TRUE(text.contains("192.0.2.")) << text.toStdString();
            EXPECT_FALSE(call.aborted()) << "nothing is closed before the doctor decides";
            if (c.waitsOnce) {
                // Going on waiting: the server is asked again, and the doctor again decides.
                call.decide(false);
                ASSERT_TRUE(server.waitFor(Kind::Asked, 2));
                ASSERT_TRUE(test::waitUntil([&] { return call.needsDecision(nullptr); }));
                EXPECT_FALSE(call.aborted());
            }
            EXPECT_TRUE(call.needsDecision(nullptr));
            call.decide(true);
            aborted = call.aborted();
        };
        if (c.window) {
            watchedCall();
        } else {
            std::thread elsewhere(watchedCall);
            elsewhere.join();
        }
        EXPECT_TRUE(aborted);
        EXPECT_EQ(server.count(Kind::GivenUp), 1);
        EXPECT_EQ(server.count(Kind::Unanswered) + server.count(Kind::Dead), 0);
        EXPECT_EQ(server.count(Kind::Undecided), c.window ? (c.waitsOnce ? 2 : 1) : 0);
        EXPECT_TRUE(detail::serverFoundSilent(path, nullptr)) << "the next attachment is refused at once";
        server.answer(FakeServer::Answers::Fully);
        EXPECT_TRUE(server.waitFor(Kind::AnswersAgain));
    }
}

// A call that has ended (its answer came) is out of the watch's hands: a question about it that was under way when it
// ended, and comes back saying the connection carries nothing, closes nothing; and a call the doctor was to decide
// about needs no decision any more, whatever he answers.
TEST(CallWatch, NoVerdictActsOnACallThatHasEnded)
{
    setCallWatchTimes({200, 1, 1000, 5000});
    std::vector<Kind> kinds;
    std::mutex lock;
    setCallWatchObserver([&](const CallWatchEvent& e) {
        const std::lock_guard<std::mutex> hold(lock);
        kinds.push_back(e.kind);
    });
    const auto count = [&](Kind kind) {
        const std::lock_guard<std::mutex> hold(lock);
        return int(std::count(kinds.begin(), kinds.end(), kind));
    };
    // The first question waits for the test and then finds the call's connection idle (proof of a dead one); the ones
    // after it find the server at work.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const auto questions = std::make_shared<std::atomic<int>>(0);
    detail::setServerAskerForTests([release, questions](const QString&, const detail::ServerQuestion&,
                                                        std::atomic<bool>& attached) {
        attached = true;
        if (++*questions > 1) return detail::ServerAnswer::Busy;
        while (!*release) QThread::msleep(10);
        return detail::ServerAnswer::Idle;
    });
    {
        SCOPED_TRACE("a question under way when the call ended");
        const QString path = serverPath(31);
        detail::WatchedCall call(nullptr, nullptr, 0, path, {}, detail::CallKind::Work);
        ASSERT_TRUE(test::waitUntil([&] { return count(Kind::Asked) == 1; }));
        call.ended();
        *release = true;
        // One question at a time to a server: the next call's is asked only once the first one's answer is judged.
        detail::WatchedCall next(nullptr, nullptr, 0, path, {}, detail::CallKind::Work);
        ASSERT_TRUE(test::waitUntil([&] { return count(Kind::Busy) >= 1; }));
        EXPECT_FALSE(call.aborted()) << "the call that had its answer was cut";
        EXPECT_EQ(count(Kind::Dead), 0);
        EXPECT_FALSE(detail::serverFoundSilent(path, nullptr));
    }
    {
        SCOPED_TRACE("the doctor's decision after the call ended");
        FakeServer server(300);
        server.answer(FakeServer::Answers::FreshConnectionOnly);
        const QString path = serverPath(32);
        detail::WatchedCall call(nullptr, nullptr, 0, path, {}, detail::CallKind::Work);
        ASSERT_TRUE(server.waitFor(Kind::Undecided));
        ASSERT_TRUE(call.needsDecision(nullptr));
        call.ended();
        EXPECT_FALSE(call.needsDecision(nullptr)) << "the doctor is asked about a call that has ended";
        call.decide(true);
        EXPECT_FALSE(call.aborted()) << "the doctor's late answer cut a call that had its answer";
        EXPECT_EQ(server.count(Kind::GivenUp), 0);
        EXPECT_FALSE(detail::serverFoundSilent(path, nullptr));
    }
    setCallWatchObserver({});
    detail::setServerAskerForTests({});
    setCallWatchTimes({});
}
