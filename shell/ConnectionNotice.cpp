#include "shell/ConnectionNotice.h"

#include <optional>
#include <utility>

#include "platform/db/ConnectionLoss.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "shell/ErrorLog.h"

namespace quorvel {

namespace {

int g_toldByCaller = 0;
std::optional<db::DbError> g_heldBack;  // the first loss held back by the last outermost scope

// Longer than it takes a handler to go on from one failed statement to the next after the user closed the box.
constexpr int kSameActionMs = 1500;

}  // namespace

void logConnectionEvent(const db::ConnectionEvent& event)
{
    using Kind = db::ConnectionEvent::Kind;
    switch (event.kind) {
    case Kind::Lost:
        appendLanErrorLine();
        appendErrorEntry(QStringLiteral("Връзката с базата данни %1 е прекъсната: %2").arg(event.path, event.engineText.trimmed()));
        break;
    case Kind::ReattachFailed:
        appendErrorEntry(QStringLiteral("Базата данни %1 не може да бъде отворена отново: %2")
                             .arg(event.path, event.engineText.trimmed()));
        break;
    case Kind::Reattached:
        appendErrorEntry(QStringLiteral("Връзката с базата данни %1 е възстановена").arg(event.path));
        break;
    }
}

void installConnectionLog() { db::setConnectionObserver(&logConnectionEvent); }

void tellConnectionLost(const db::DbError& e)
{
    if (g_toldByCaller > 0) {
        if (!g_heldBack) g_heldBack = e;
        return;
    }
    // Once an action: not again while its message is open nor after it closed, whatever the action meets next.
    static quint64 toldIn = 0;
    const quint64 action = db::currentAction();
    if (action != 0 && action == toldIn) return;
    if (ui::saidJustNow(e.message(), kSameActionMs)) return;
    toldIn = action;
    ui::showMessage(QStringLiteral("Внимание!"), e.message());
}

ConnectionLossToldByCaller::ConnectionLossToldByCaller()
{
    if (g_toldByCaller++ == 0) g_heldBack.reset();
}

ConnectionLossToldByCaller::~ConnectionLossToldByCaller() { --g_toldByCaller; }

void tellHeldBackLoss()
{
    if (g_toldByCaller > 0 || !g_heldBack) return;
    const db::DbError e = *std::exchange(g_heldBack, std::nullopt);
    tellConnectionLost(e);
}

}  // namespace quorvel
