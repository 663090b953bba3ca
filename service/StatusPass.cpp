#include "service/StatusPass.h"

#include <QSet>

#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::service {

namespace {

const QString kRczSql = QStringLiteral("SELECT FIRST 1 REG_PROFF_NUM FROM DOCTORS ORDER BY PROFF_ID");
// Those never asked first, then those asked longest ago: a patient the service never answers for goes behind the
// others after each try instead of filling every batch. The engine walks the index of the tries in that order and
// reads the patients one by one until the batch is full; the cursor is let go then, so a batch costs the rows it
// passes, not a sort of the whole register.
const QString kDueSql = QStringLiteral(
    "SELECT EGN, EGN_ENCH FROM PATIENT WHERE (OSCHECK_DATE IS NULL OR OSCHECK_DATE < ?) "
    "AND EGN IS NOT NULL AND EGN <> '' AND EGN_ENCH IS NOT NULL ORDER BY OSCHECK_TRY NULLS FIRST");

QString markers(qsizetype count)
{
    QString m;
    m.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i) m += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return m;
}

// One statement per kind of answer, over all the numbers of that kind, each found along the personal numbers'
// unique index.
QString updateSql(online::BatchOutcome outcome, qsizetype count)
{
    if (outcome == online::BatchOutcome::Unknown)
        return QStringLiteral("UPDATE PATIENT SET OSCHECK_DATE = ? WHERE EGN IN (%1)").arg(markers(count));
    return QStringLiteral("UPDATE PATIENT SET ZOSL = ?, OSCHECK_DATE = ? WHERE EGN IN (%1)").arg(markers(count));
}

}  // namespace

StatusPass::StatusPass(db::Database& db, int lockTimeoutSeconds) : db_(db), lockTimeoutSeconds_(lockTimeoutSeconds) {}

std::optional<DueBatch> StatusPass::selectDue(const QDate& today)
{
    db::Transaction tra(db_, db::TransactionParams::report());
    lastStatement_ = kRczSql;
    const QString rcz = db::scalar(tra, kRczSql).toString().trimmed();
    if (rcz.isEmpty()) return std::nullopt;

    DueBatch batch;
    batch.rczNumber = rcz;
    lastStatement_ = kDueSql;
    db::Query q(db_, tra);
    q.setSql(kDueSql);
    q.setParams({today.addDays(-kStatusValidDays)});
    q.open();
    QSet<QString> taken;
    while (!q.eof() && batch.patients.size() < online::kBatchSize) {
        const QString pin = q.field(0).toString().trimmed();
        // Two rows of one person are both written by the one answer; the number is asked once.
        if (!pin.isEmpty() && !taken.contains(pin)) {
            taken.insert(pin);
            batch.patients.append({pin, q.field(1).toInt()});
        }
        q.next();
    }
    q.close();
    tra.commit();
    lastStatement_.clear();
    return batch;
}

WriteCounts StatusPass::write(const QHash<QString, online::BatchOutcome>& outcomes,
                              const QList<online::BatchPatient>& sent, const QDate& today, const QDateTime& now)
{
    // Only the numbers asked about are written: an answer cannot reach a patient nobody asked for.
    QStringList byKind[3];
    WriteCounts counts;
    for (const online::BatchPatient& p : sent) {
        const auto it = outcomes.constFind(p.personalNumber);
        if (it == outcomes.cend()) continue;
        byKind[int(*it)] << p.personalNumber;
    }
    counts.insured = byKind[int(online::BatchOutcome::Insured)].size();
    counts.notInsured = byKind[int(online::BatchOutcome::NotInsured)].size();
    counts.unknown = byKind[int(online::BatchOutcome::Unknown)].size();
    if (sent.isEmpty()) return counts;

    db::Transaction tra(db_, db::TransactionParams::writer(lockTimeoutSeconds_));
    db::TransactionGuard guard(tra);
    {
        // Every number sent was tried now, whether the answer named it or not.
        QVariantList params{now};
        for (const online::BatchPatient& p : sent) params << p.personalNumber;
        lastStatement_ = QStringLiteral("UPDATE PATIENT SET OSCHECK_TRY = ? WHERE EGN IN (%1)").arg(markers(sent.size()));
        db::Query q(db_, tra);
        q.setSql(lastStatement_);
        q.setParams(params);
        q.open();
        q.close();
    }
    for (const auto outcome :
         {online::BatchOutcome::Insured, online::BatchOutcome::NotInsured, online::BatchOutcome::Unknown}) {
        const QStringList& pins = byKind[int(outcome)];
        if (pins.isEmpty()) continue;
        QVariantList params;
        if (outcome != online::BatchOutcome::Unknown) params << (outcome == online::BatchOutcome::Insured ? 1 : 0);
        params << today;
        for (const QString& pin : pins) params << pin;
        lastStatement_ = updateSql(outcome, pins.size());
        db::Query q(db_, tra);
        q.setSql(lastStatement_);
        q.setParams(params);
        q.open();
        counts.rows += q.rowsAffected();
        q.close();
    }
    lastStatement_ = QStringLiteral("COMMIT");
    guard.commit();
    lastStatement_.clear();
    return counts;
}

}  // namespace quorvel::service
