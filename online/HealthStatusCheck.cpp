#include "online/HealthStatusCheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>
#include <atomic>

#include "online/MakerService.h"
#include "platform/core/Settings.h"
#include "platform/os/NetworkProbe.h"
#include "platform/text/Cp1251.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "status/StatusExchange.h"

namespace quorvel::online {

namespace {

std::atomic<int> g_running{0};
// Set when the program closes: a post under way stops instead of holding the exit up.
std::atomic<bool> g_closing{false};

void watchClosing()
{
    static bool connected = false;
    if (connected || !qApp) return;
    connected = true;
    g_closing = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { g_closing = true; });
}

// Everything one check needs, taken on the user-interface thread when it starts.
struct CheckInputs {
    seams::HealthStatusRequest request;
    HealthStatusRequest statusRequest;
    StatusTransport transport;
};

CheckInputs takeInputs(seams::HealthStatusRequest request)
{
    watchClosing();
    CheckInputs in;
    const StatusService service = StatusService::fromSettings();
    in.statusRequest.personalNumber = request.egn;
    in.statusRequest.rczNumber = request.rczNum;
    in.statusRequest.userName = service.userName;
    in.statusRequest.password = service.password;
    in.statusRequest.requestTime = QDateTime::currentDateTime();
    in.transport.service = service;
    in.transport.proxy = practiceProxy();
    in.transport.cancelled = [] { return g_closing.load(); };
    in.request = std::move(request);
    return in;
}

struct Outcome {
    StatusMessages messages;
    bool notSetUp = false;
    bool insured = false;
    QStringList names;  // given, second, family: only when insured, and only for a person not yet registered
};

Outcome runCheck(const CheckInputs& in, CheckForm form)
{
    Outcome out;
    // A check the practice has not set up is no lost connection: it is told as what it is, with what to do.
    if (!in.transport.service.isSetUp()) {
        out.messages = notSetUpMessages();
        out.notSetUp = true;
        return out;
    }
    if (!os::NetworkProbe::isOnline()) {
        out.messages = offlineMessages();
        return out;
    }
    const StatusExchangeResult r = exchangeStatus(in.statusRequest, form, statusPoster(in.transport), replyFolder(),
                                                  in.request.replyFile);
    out.messages = r.check.messages;
    out.insured = r.check.status == InsuranceStatus::Insured;
    // Only the check for a person not yet registered hands names on: they go into the new patient card.
    if (out.insured && form == CheckForm::Window)
        out.names = {text::fromCp1251(r.check.names.given), text::fromCp1251(r.check.names.second),
                     text::fromCp1251(r.check.names.family)};
    return out;
}

// The asking window when it is still open under its name; null when it has closed (its name may since belong to
// a newer window, which must not get this answer).
QWidget* askingWindow(const seams::HealthStatusRequest& request)
{
    if (request.window.isEmpty() || !request.asking) return nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (w == request.asking && w->objectName() == request.window) return w;
    return nullptr;
}

// On the user-interface thread: the caption into the asking window, then the box.
void showOutcome(const seams::HealthStatusRequest& request, const Outcome& out)
{
    if (QWidget* w = askingWindow(request)) {
        const QString given = out.names.value(0), second = out.names.value(1), family = out.names.value(2);
        QMetaObject::invokeMethod(w, "HealthStatusReply", Qt::DirectConnection, Q_ARG(QString, out.messages.caption),
                                  Q_ARG(bool, !out.names.isEmpty()), Q_ARG(QString, given), Q_ARG(QString, second),
                                  Q_ARG(QString, family));
    }
    if (out.messages.box.isEmpty()) return;
    if (out.messages.askToStop) {
        if (!ui::ask(boxCaption(), out.messages.box)) return;
        CommonVar.AutoHealthStatusCheck = false;
        // Not set up, the answer holds for the next starts too: the question is the same until the check is set up.
        if (out.notSetUp) Settings::setValue(QString::fromLatin1(seams::kStatusNotSetUpDeclinedKey), true);
    } else {
        ui::showMessage(boxCaption(), out.messages.box);
    }
}

class HealthStatusWorker : public QThread {
public:
    explicit HealthStatusWorker(CheckInputs inputs) : inputs_(std::move(inputs)) {}

protected:
    void run() override
    {
        const Outcome out = runCheck(inputs_, CheckForm::Worker);
        if (!g_closing) {
            // Queued to the application object, which lives on the user-interface thread.
            ui::afterCalls(qApp, [request = inputs_.request, out] {
                showOutcome(request, out);
                --g_running;
            });
        } else {
            --g_running;
        }
    }

private:
    const CheckInputs inputs_;
};

// Whether the doctor said not to check while the check is not set up, and it still is not. Once it is set up, the
// note goes: should it ever be taken back, the question is asked again.
bool declinedWhileNotSetUp()
{
    const QString key = QString::fromLatin1(seams::kStatusNotSetUpDeclinedKey);
    if (!Settings::value(key, false).toBool()) return false;
    if (!StatusService::fromSettings().isSetUp()) {
        CommonVar.AutoHealthStatusCheck = false;  // as the doctor left it: his toolbar button starts it again
        return true;
    }
    Settings::setValue(key, false);
    return false;
}

}  // namespace

void startHealthStatusCheck(seams::HealthStatusRequest request)
{
    if (declinedWhileNotSetUp()) return;
    auto* worker = new HealthStatusWorker(takeInputs(std::move(request)));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    ++g_running;
    worker->start();
}

QStringList checkHealthStatusNow(seams::HealthStatusRequest request)
{
    if (declinedWhileNotSetUp()) return {};
    const CheckInputs inputs = takeInputs(std::move(request));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Outcome out = runCheck(inputs, CheckForm::Window);
    QApplication::restoreOverrideCursor();
    showOutcome(inputs.request, out);
    return out.insured ? out.names : QStringList();
}

bool waitForHealthChecks(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (g_running.load() > 0) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    QCoreApplication::processEvents();  // the finished workers delete themselves
    return true;
}

}  // namespace quorvel::online
