// SIGTERM and SIGINT reach the program as a Qt signal on its own thread, also after a library (the Firebird
// client at its first attachment) has put handlers of its own in their place, and wait for a unit of work that
// holds them off.
#include "platform/os/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <atomic>
#include <csignal>
#include <vector>

#include "fixtures/Timing.h"
#include "platform/db/Database.h"

using namespace quorvel;
using os::TerminationSignals;

namespace {

std::atomic<int> g_foreignCalls{0};
extern "C" void foreignHandler(int) { g_foreignCalls.fetch_add(1); }

void installForeignHandler(int sig)
{
    struct sigaction a {};
    a.sa_handler = foreignHandler;
    sigemptyset(&a.sa_mask);
    ::sigaction(sig, &a, nullptr);
}

bool handlerIsForeign(int sig)
{
    struct sigaction a {};
    ::sigaction(sig, nullptr, &a);
    return a.sa_handler == foreignHandler;
}

// The signals the object reported, once the first has come (or the wait for it has given up).
std::vector<int> reported(std::vector<int>& got)
{
    test::waitUntil([&got] { return !got.empty(); });
    QCoreApplication::processEvents();
    return got;
}

class TerminationSignalsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever a case left behind, the test program itself dies of neither signal afterwards unasked.
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
    }
};

}  // namespace

TEST_F(TerminationSignalsTest, EachSignalArrivesOnceOnTheOwnThread)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TerminationSignals t;
        std::vector<int> got;
        Qt::HANDLE on = nullptr;
        QObject::connect(&t, &TerminationSignals::terminationRequested, [&](int s) {
            got.push_back(s);
            on = QThread::currentThreadId();
        });
        EXPECT_EQ(TerminationSignals::received(), 0);
        ::raise(sig);
        EXPECT_EQ(TerminationSignals::received(), sig);  // known at once, before any loop runs
        EXPECT_EQ(reported(got), std::vector<int>{sig});
        EXPECT_EQ(on, QThread::currentThreadId());
    }
    // With the object gone, the default action is back.
    struct sigaction a {};
    ::sigaction(SIGTERM, nullptr, &a);
    EXPECT_EQ(a.sa_handler, SIG_DFL);
}

TEST_F(TerminationSignalsTest, HandlersALibraryPutInTheirPlaceAreTakenBackWhenTheLoopGoesIdle)
{
    TerminationSignals t;
    std::vector<int> got;
    QObject::connect(&t, &TerminationSignals::terminationRequested, [&](int s) { got.push_back(s); });

    // The database client at an attachment (the first of the process installs its handlers), and any other.
    QTemporaryDir dir;
    {
        db::Database d;
        d.create(dir.filePath(QStringLiteral("probe.fdb")));
        d.disconnect();
    }
    installForeignHandler(SIGTERM);
    installForeignHandler(SIGINT);
    ASSERT_TRUE(handlerIsForeign(SIGTERM));

    QEventLoop idle;  // the loop waits once
    QTimer::singleShot(20, &idle, &QEventLoop::quit);
    idle.exec();
    EXPECT_FALSE(handlerIsForeign(SIGTERM));
    EXPECT_FALSE(handlerIsForeign(SIGINT));

    g_foreignCalls = 0;
    ::raise(SIGTERM);
    EXPECT_EQ(reported(got), std::vector<int>{SIGTERM});
    EXPECT_EQ(g_foreignCalls.load(), 0);
}

TEST_F(TerminationSignalsTest, AHeldSignalIsDeliveredWhenTheUnitOfWorkEnds)
{
    TerminationSignals t;
    std::vector<int> got;
    QObject::connect(&t, &TerminationSignals::terminationRequested, [&](int s) { got.push_back(s); });
    {
        os::DeferredTermination hold;
        ::raise(SIGTERM);
        // A library replaces the handlers during the unit, as the database client does at its first attachment.
        installForeignHandler(SIGTERM);
        EXPECT_EQ(TerminationSignals::received(), 0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(got.empty());
        installForeignHandler(SIGTERM);
        g_foreignCalls = 0;
    }
    EXPECT_EQ(TerminationSignals::received(), SIGTERM);
    EXPECT_EQ(g_foreignCalls.load(), 0);
    EXPECT_EQ(reported(got), std::vector<int>{SIGTERM});
}
