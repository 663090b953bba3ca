#include "shell/DocumentCounters.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QVariant>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel {

namespace {

struct Column {
    CounterKind kind;
    const char* name;
};

const Column kColumns[] = {
    {CounterKind::AmbListNum, "AMBLIST_NUM"},
    {CounterKind::MedNap1Num, "MEDNAP1_NUM"},
    {CounterKind::MedNap2Num, "MEDNAP2_NUM"},
    {CounterKind::MedNap3Num, "MEDNAP3_NUM"},
    {CounterKind::HighSpecNum, "HIGH_SPEC_NUM"},
    {CounterKind::NapForDiag1Num, "NAPFORDIAG1_NUM"},
    {CounterKind::NapForDiag2Num, "NAPFORDIAG2_NUM"},
    {CounterKind::NapForDiag3Num, "NAPFORDIAG3_NUM"},
    {CounterKind::NapForDiag4Num, "NAPFORDIAG4_NUM"},
    {CounterKind::NapForDiag5Num, "NAPFORDIAG5_NUM"},
    {CounterKind::NapForDiag6Num, "NAPFORDIAG6_NUM"},
    {CounterKind::LkkTalNum, "LKK_TAL_NUM"},
    {CounterKind::BolnichNum, "BOLNICH_NUM"},
    {CounterKind::BolnichAlJurnal, "BOLNICH_ALJURNAL"},
    {CounterKind::ReceptCount, "RECEPT_COUNT"},
    {CounterKind::ReceptSer, "RECEPT_SER"},
    {CounterKind::ReceptBlock, "RECEPT_BLOCK"},
    {CounterKind::MedProtCounter, "MEDPROT_COUNTER"},
    {CounterKind::TelkNum, "TELK_NUM"},
};

std::optional<int> toNumber(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toInt();
}

// "Update conflicts with concurrent update": another workstation held the row. The engine says the same whether
// that workstation committed while this one waited (the statement can then run again and go on from the
// committed value) or kept the row past this transaction's lock time-out (the caller is told).
bool rowWasBusy(const db::DbError& e)
{
    return e.isServerError() && e.message().contains(QLatin1String("update conflicts with concurrent update"));
}

// Runs a statement on the row, again after another workstation's commit, within the transaction's lock time-out
// (a conflict that comes at its end is the time-out). A failed statement changes nothing in the transaction, so
// running it again is safe.
template <class Statement>
auto retried(db::Transaction& tra, Statement statement)
{
    constexpr int kMaxTries = 100;
    const qint64 waitMs = qint64(tra.params().lockTimeoutSeconds) * 1000 - 250;
    // The engine counts its lock time-out in whole seconds and may end the wait up to a second early: an
    // attempt that waited that long met the time-out, not a commit, and must not start a second full wait.
    const qint64 timedOutMs = std::max<qint64>(0, qint64(tra.params().lockTimeoutSeconds) * 1000 - 1000);
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        QElapsedTimer thisAttempt;
        thisAttempt.start();
        try {
            return statement();
        } catch (const db::DbError& e) {
            if (!rowWasBusy(e) || waited.elapsed() >= waitMs || attempt == kMaxTries) throw;
            if (timedOutMs > 0 && thisAttempt.elapsed() >= timedOutMs) throw;
        }
    }
}

// Runs an UPDATE of the one row with a RETURNING of the column; nothing when there is no row.
std::optional<QVariant> updateReturning(db::Transaction& tra, const QString& sql)
{
    return retried(tra, [&]() -> std::optional<QVariant> {
        db::Query q(tra.database(), tra);
        q.setSql(sql);
        q.open();
        if (q.rowsAffected() == 0) return std::nullopt;
        return q.field(0);
    });
}

void insertRow(db::Transaction& tra, const QString& column, const QVariant& value)
{
    db::Query q(tra.database(), tra);
    q.setSql(QStringLiteral("INSERT INTO COUNTERS (%1) VALUES (?)").arg(column));
    q.setParams({value});
    q.open();
}

}  // namespace

QString DocumentCounters::columnName(CounterKind kind)
{
    for (const Column& c : kColumns)
        if (c.kind == kind) return QString::fromLatin1(c.name);
    throw db::DbError::client(QStringLiteral("unknown document counter %1").arg(static_cast<int>(kind)));
}

int DocumentCounters::takeNext(db::Transaction& tra, CounterKind kind)
{
    const QString column = columnName(kind);
    const auto taken =
        updateReturning(tra, QStringLiteral("UPDATE COUNTERS SET %1 = COALESCE(%1, 0) + 1 RETURNING %1").arg(column));
    if (taken) return taken->toInt();
    // The row belongs to the schema; should it be gone, the first number makes it again rather than fail a save.
    insertRow(tra, column, 1);
    return 1;
}

std::optional<int> DocumentCounters::takeNextIfStarted(db::Transaction& tra, CounterKind kind)
{
    const QString column = columnName(kind);
    // NULL + 1 stays NULL: an empty counter is left as it is and gives no number.
    const auto taken =
        updateReturning(tra, QStringLiteral("UPDATE COUNTERS SET %1 = %1 + 1 RETURNING %1").arg(column));
    return taken ? toNumber(*taken) : std::nullopt;
}

void DocumentCounters::hold(db::Transaction& tra, CounterKind kind)
{
    const QString column = columnName(kind);
    updateReturning(tra, QStringLiteral("UPDATE COUNTERS SET %1 = %1 RETURNING %1").arg(column));
}

std::optional<int> DocumentCounters::current(db::Transaction& tra, CounterKind kind)
{
    return toNumber(db::scalar(tra, QStringLiteral("SELECT %1 FROM COUNTERS").arg(columnName(kind))));
}

void DocumentCounters::set(db::Transaction& tra, CounterKind kind, std::optional<int> value)
{
    const QString column = columnName(kind);
    const QVariant v = value ? QVariant(*value) : QVariant();
    const int updated = retried(tra, [&] {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("UPDATE COUNTERS SET %1 = ?").arg(column));
        q.setParams({v});
        q.open();
        return q.rowsAffected();
    });
    if (updated == 0) insertRow(tra, column, v);
}

bool DocumentCounters::compareAndSet(db::Transaction& tra, CounterKind kind, std::optional<int> expected,
                                     std::optional<int> value)
{
    const QString column = columnName(kind);
    const QVariant was = expected ? QVariant(*expected) : QVariant();
    const QVariant v = value ? QVariant(*value) : QVariant();
    // After another workstation's commit the statement runs again and its condition then sees the committed
    // value: a counter that was moved meanwhile is left alone.
    const int updated = retried(tra, [&] {
        db::Query q(tra.database(), tra);
        q.setSql(QStringLiteral("UPDATE COUNTERS SET %1 = ? WHERE %1 IS NOT DISTINCT FROM ?").arg(column));
        q.setParams({v, was});
        q.open();
        return q.rowsAffected();
    });
    if (updated > 0) return true;
    if (expected || db::exists(tra, QStringLiteral("SELECT FIRST 1 1 FROM COUNTERS"))) return false;
    insertRow(tra, column, v);
    return true;
}

}  // namespace quorvel
