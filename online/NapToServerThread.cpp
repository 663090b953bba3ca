/*
 * Sends each record on a worker thread of its own and lets a caller wait for the workers still
 * running. post() builds the complete request before the thread starts, so run() reads no settings
 * and only checks the connection and the address before sending. g_running links the two to
 * waitForIdle().
 */
#include "online/NapToServerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>

#include "platform/os/NetworkProbe.h"

namespace quorvel::online {

namespace {
std::atomic<int> g_running{0};
}

NapToServerThread::NapToServerThread(ServiceRequest request) : request_(std::move(request)) {}

QByteArray NapToServerThread::body(const QString& record) { return QByteArray(kDeclaration) + record.toUtf8(); }

void NapToServerThread::post(const QString& record)
{
    ServiceRequest request;
    request.url = makerServiceUrl(QString::fromLatin1(kResource));
    request.proxy = practiceProxy();
    request.body = body(record);
    request.bufferName = QString::fromLatin1(kBufferName);
    auto* worker = new NapToServerThread(std::move(request));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Counted before start(), so waitForIdle() cannot see zero while a worker is about to run.
    ++g_running;
    worker->start();
}

void NapToServerThread::run()
{
    if (os::NetworkProbe::isOnline() && !request_.url.isEmpty()) postRequest(request_);
    --g_running;
}

// Returns false when ms runs out with a worker still counted.
bool NapToServerThread::waitForIdle(int ms)
{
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
