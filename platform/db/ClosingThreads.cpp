// Threads that end with their database connections, in the background (platform/db/ClosingThreads.h).
#include "platform/db/ClosingThreads.h"

#include <QThread>
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/db/CallWatch.h"

namespace quorvel::db {

namespace {

struct Ending {
    std::mutex lock;
    std::vector<QThread*> threads;
};
// Never destroyed: a thread still ending when the process ends is left to it.
Ending& ending()
{
    static auto* e = new Ending;
    return *e;
}

// Deletes the threads that have ended; the others stay.
void deleteEnded(std::vector<QThread*>& threads)
{
    std::vector<QThread*> ended;
    std::erase_if(threads, [&](QThread* t) {
        if (!t->isFinished()) return false;
        ended.push_back(t);
        return true;
    });
    for (QThread* t : ended) delete t;
}

}  // namespace

void endInBackground(QThread* thread)
{
    if (!thread) return;
    const std::lock_guard<std::mutex> hold(ending().lock);
    deleteEnded(ending().threads);
    ending().threads.push_back(thread);
}

void waitForBackgroundEnds()
{
    std::vector<QThread*> threads;
    {
        const std::lock_guard<std::mutex> hold(ending().lock);
        threads.swap(ending().threads);
    }
    if (threads.empty()) return;
    runAsCall([&] {
        for (QThread* t : threads) t->wait();
    });
    for (QThread* t : threads) delete t;
}

}  // namespace quorvel::db
