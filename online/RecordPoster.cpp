/*
 * Posts each record on a worker thread of its own, which hands the request to the outbox for
 * delivery. The shared count of unfinished workers is what waitForIdle polls.
 */
#include "online/RecordPoster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>

#include "online/Outbox.h"
#include "platform/os/NetworkProbe.h"

namespace quorvel::online {

namespace {
std::atomic<int> g_running{0};
}

RecordPoster::RecordPoster(ServiceRequest request, QString resource)
    : request_(std::move(request)), resource_(std::move(resource)) {}

QByteArray RecordPoster::body(const QString& record) { return QByteArray(kDeclaration) + record.toUtf8(); }

void RecordPoster::start(const char* resource, const char* bufferName, const QString& record)
{
    ServiceRequest request = makerRequest(resource, body(record), bufferName);
    auto* worker = new RecordPoster(std::move(request), QString::fromLatin1(resource));
    // The worker object belongs to the thread that called start, so its deletion needs that
    // thread's event loop.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Raised before the thread starts, so a waitForIdle right after start cannot miss this post.
    ++g_running;
    worker->QThread::start();
}

void RecordPoster::run()
{
    // A record refused for a plain address waits in the outbox like one whose post failed.
    if (!request_.url.isEmpty() && outbox::deliver(request_, resource_, os::NetworkProbe::isOnline()).notSecure)
        tellNotSecureOnce();
    --g_running;
}

bool RecordPoster::waitForIdle(int ms)
{
    // With 0 a running post gives false at once; -1 never expires.
    const QDeadlineTimer deadline(ms);
    while (g_running.load() > 0) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();  // the finished workers delete themselves
    return true;
}

}  // namespace quorvel::online
