/*
 * Downloads a fixed list of files one by one on a worker thread, stopping at the first result that
 * is not Ok. Progress and the cancel request cross between the threads in atomics, while the
 * results are a plain list to be read only after finished.
 */
#include "online/DownloadJob.h"

#include <QThread>

#include "platform/ui/CallWait.h"

namespace quorvel::online {

DownloadJob::DownloadJob(UpdateServer server, QString folder, QList<Item> items, QObject* parent)
    : QObject(parent), server_(std::move(server)), folder_(std::move(folder)), items_(std::move(items))
{
}

DownloadJob::~DownloadJob()
{
    // The thread uses this object's members, so it must have ended before they are destroyed;
    // cancelling first keeps the wait short.
    if (!thread_) return;
    cancel();
    thread_->wait();
    delete thread_;
}

void DownloadJob::start()
{
    // thread_ stays set after the run, so a job runs once and a second start does nothing.
    if (thread_) return;
    thread_ = QThread::create([this] { run(); });
    // The thread's end reaches this object on the thread it lives on, the window's, once no call to a database
    // server waits there.
    connect(thread_, &QThread::finished, this, [this] {
        ui::afterCalls(this, [this] {
            thread_->wait();
            emit finished();
        });
    });
    thread_->start();
}

void DownloadJob::cancel() { cancelled_ = true; }

bool DownloadJob::running() const { return thread_ && !thread_->isFinished(); }

QString DownloadJob::currentName() const
{
    const int at = current_.load();
    return at >= 1 && at <= items_.size() ? items_[at - 1].name : QString();
}

void DownloadJob::run()
{
    DownloadControl control;
    control.cancelled = [this] { return cancelled_.load(); };
    control.progress = [this](qint64 received, qint64 total) {
        received_ = received;
        total_ = total;
    };
    control.signatureAwaited = [this] { awaitingSignature_ = true; };
    for (const Item& item : items_) {
        // Reset before current_ moves on, so the new file is never shown with the previous file's
        // byte counts.
        received_ = 0;
        total_ = 0;
        awaitingSignature_ = false;
        ++current_;
        results_.append(downloadUpdateFile(server_, folder_, item.name, item.withSignature, control));
        if (results_.last().status != DownloadResult::Status::Ok) break;
    }
}

}  // namespace quorvel::online
