/*
 * Posts a request on a worker thread, reads a referral out of the tagged answer and hands it to
 * the receiving window on the user-interface thread. request creates the worker, which deletes
 * itself when finished. A shared counter follows each request until it is dropped or its window
 * call has run, and waitForIdle watches that counter.
 */
#include "online/GetSIMPNapThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringDecoder>
#include <atomic>

#include "online/RecordPoster.h"
#include "online/SimpNapReceiveForm.h"
#include "platform/os/NetworkProbe.h"
#include "platform/ui/CallWait.h"
#include "shell/FormRegistry.h"
#include "shell/Seams.h"

namespace quorvel::online {

namespace {

std::atomic<int> g_running{0};

// Takes the text between the first opening and first closing tag. In "<NAPNUM>12</NAPNUM>" the
// value starts at 0 + 8 and the closing tag is at 10, so two characters are taken. A missing tag,
// an empty pair or a closing tag that comes first gives an empty string.
QString valueOf(const QString& answer, const QString& tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype from = answer.indexOf(open);
    const qsizetype to = answer.indexOf(close);
    if (from < 0 || to < 0) return {};
    const qsizetype start = from + open.size();
    return to > start ? answer.mid(start, to - start) : QString();
}

}  // namespace

ReceivedReferral ReceivedReferral::fromAnswer(const QByteArray& utf8)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString answer = decode(utf8);
    ReceivedReferral r;
    r.DOCRCZ = valueOf(answer, QStringLiteral("DOCRCZ"));
    r.DOCUIN = valueOf(answer, QStringLiteral("DOCUIN"));
    r.FNAME = valueOf(answer, QStringLiteral("FNAME"));
    r.FAMNAME = valueOf(answer, QStringLiteral("FAMNAME"));
    r.UINZAM = valueOf(answer, QStringLiteral("UINZAM"));
    r.ZAMNAET = valueOf(answer, QStringLiteral("ZAMNAET"));
    r.CODESPEC = valueOf(answer, QStringLiteral("CODESPEC"));
    r.NAPNUM = valueOf(answer, QStringLiteral("NAPNUM"));
    r.NAPDATE = valueOf(answer, QStringLiteral("NAPDATE"));
    r.AMBLNUM = valueOf(answer, QStringLiteral("AMBLNUM"));
    r.SENDTYPE = valueOf(answer, QStringLiteral("SENDTYPE"));
    return r;
}

GetSIMPNapThread::GetSIMPNapThread(ServiceRequest request, QPointer<QWidget> asking)
    : request_(std::move(request)), asking_(std::move(asking))
{
}

void GetSIMPNapThread::request(const QString& xml, QPointer<QWidget> asking)
{
    // The same declaration in front of the record.
    ServiceRequest r = makerRequest(kResource, RecordPoster::body(xml), kBufferName);
    auto* worker = new GetSIMPNapThread(std::move(r), std::move(asking));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Raised before the thread starts, so a waitForIdle called straight after request cannot find
    // zero.
    ++g_running;
    worker->start();
}

void GetSIMPNapThread::run()
{
    // Every way out of run must lower the counter exactly once, or waitForIdle would run to its
    // deadline.
    if (!os::NetworkProbe::isOnline() || request_.url.isEmpty()) {
        --g_running;
        return;
    }
    const PostOutcome outcome = postRequest(request_);
    if (outcome.notSecure) tellNotSecureOnce();
    const ReceivedReferral referral =
        outcome.delivered ? ReceivedReferral::fromAnswer(outcome.answer) : ReceivedReferral{};
    if (!referral.usable()) {
        --g_running;
        return;
    }
    // The window is reached on the user-interface thread only; the worker does not wait for the user.
    QPointer<QWidget> asking = asking_;
    // The referral and the pointer are captured by value, since the worker may already be deleted
    // when this call runs.
    ui::afterCalls(QCoreApplication::instance(), [referral, asking] {
        if (auto* form = FormRegistry::instance().get<TSimpNapReceiveForm>(QStringLiteral("SimpNapReceiveForm"))) {
            form->receive(referral, asking);
            if (seams::ShowNapFromOPL)
                seams::ShowNapFromOPL();
            else
                form->show();
        }
        // Lowered here rather than at the thread's end, so that idle also means the window has had
        // the referral; it happens even when no form was found.
        --g_running;
    });
}

bool GetSIMPNapThread::waitForIdle(int ms)
{
    const QDeadlineTimer deadline(ms);
    // Events must be processed while waiting: the call that lowers the counter is queued to the
    // user-interface thread, and a plain sleep there would hold it back until the deadline.
    while (g_running.load() > 0) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    return true;
}

}  // namespace quorvel::online
