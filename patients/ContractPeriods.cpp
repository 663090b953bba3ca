#include "patients/ContractPeriods.h"

#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kOnlyOneActive = QStringLiteral("Само един период може да е текущо активен!");

// Every action ends with the table that the window shows read again, whatever became of the action.
struct ReopenOnExit {
    db::Table& table;
    ~ReopenOnExit()
    {
        try {
            table.refresh();
        } catch (const db::DbError&) {
        }
    }
};

QString status(bool active) { return QString::fromUtf8(active ? ContractPeriods::kActive : ContractPeriods::kInactive); }

}  // namespace

ContractPeriods::ContractPeriods(TDataModule1& dm) : dm_(dm) {}

ContractPeriods::Result ContractPeriods::failed(const QString& what)
{
    ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + what);
    return Result::Failed;
}

int ContractPeriods::activePeriodId()
{
    return db::scalar(dm_.SanvoroTransaction,
                      QStringLiteral("SELECT FIRST 1 PERIOD_ID FROM PERIODS WHERE PERIOD_STATUS = ? ORDER BY PERIOD_ID"),
                      {status(true)})
        .toInt();
}

bool ContractPeriods::datesAccepted(const QDate& begin, const QDate& end, int skipId)
{
    // A period of one day begins and ends on that day.
    if (!begin.isValid() || !end.isValid() || end < begin) {
        ui::showMessage(kCaption, QStringLiteral("Краят на периода предхожда началото!"));
        return false;
    }
    // Both ends are days of the period, so a period that starts on another's last day overlaps it.
    if (db::exists(dm_.SanvoroTransaction,
                   QStringLiteral("SELECT 1 FROM PERIODS WHERE PERIOD_ID <> ? AND BEG_DATA <= ? AND END_DATA >= ?"),
                   {skipId, end, begin})) {
        ui::showMessage(kCaption, QStringLiteral("Този период се застъпва с вече съществуващ период!"));
        return false;
    }
    return true;
}

ContractPeriods::Result ContractPeriods::addPeriod(const QDate& begin, const QDate& end, bool active)
{
    const ReopenOnExit reopen{dm_.Periods};
    try {
        db::TransactionGuard unit(dm_.SanvoroTransaction);
        if (!datesAccepted(begin, end, 0)) return Result::Refused;
        if (active && activePeriodId() != 0) {
            ui::showMessage(kCaption, kOnlyOneActive);
            return Result::Refused;
        }
        // A practice's first period follows the numbers of the last documents it issued before, which the first
        // run has just asked for: only a period that follows an earlier one starts the numbering again.
        const bool follows = db::exists(dm_.SanvoroTransaction, QStringLiteral("SELECT FIRST 1 1 FROM PERIODS"));
        db::Query q(dm_.SanvoroDB, dm_.SanvoroTransaction);
        q.setSql(QStringLiteral("INSERT INTO PERIODS (PERIOD_ID, BEG_DATA, END_DATA, PERIOD_STATUS) VALUES (0, ?, ?, ?)"));
        q.setParams({begin, end, status(active)});
        q.open();
        if (active && follows) {
            // A new active period numbers its documents from the start: the period and the reset are one unit.
            q.setSql(QStringLiteral(
                "UPDATE COUNTERS SET AMBLIST_NUM = 0, MEDNAP1_NUM = 0, MEDNAP2_NUM = 0, MEDNAP3_NUM = 0, "
                "NAPFORDIAG1_NUM = 0, NAPFORDIAG2_NUM = 0, NAPFORDIAG3_NUM = 0, NAPFORDIAG4_NUM = 0, "
                "NAPFORDIAG5_NUM = 0, NAPFORDIAG6_NUM = 0, LKK_TAL_NUM = 0"));
            q.open();
            if (q.rowsAffected() == 0) {
                q.setSql(QStringLiteral(
                    "INSERT INTO COUNTERS (AMBLIST_NUM, MEDNAP1_NUM, MEDNAP2_NUM, MEDNAP3_NUM, NAPFORDIAG1_NUM, "
                    "NAPFORDIAG2_NUM, NAPFORDIAG3_NUM, NAPFORDIAG4_NUM, NAPFORDIAG5_NUM, NAPFORDIAG6_NUM, "
                    "LKK_TAL_NUM) VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"));
                q.open();
            }
        }
        q.close();
        // The data module's shared transaction is committed here: the periods table and the other windows read
        // through it and must see the change at once.
        unit.commit();
    } catch (const db::DbError& e) {
        // The guard has rolled back already. A server that is away is told once, as every lost connection is.
        if (!e.isServerError() || e.isConnectionLost()) throw;
        return failed(e.isLockConflict() ? db::DbError::lockConflictText() : e.message());
    }
    return Result::Done;
}

ContractPeriods::Result ContractPeriods::editPeriod(const QVariant& periodId, const QDate& begin, const QDate& end,
                                                    bool active, const std::optional<Period>& asRead)
{
    const ReopenOnExit reopen{dm_.Periods};
    if (periodId.isNull() || !periodId.isValid() || periodId.toInt() == 0) {
        ui::showMessage(kCaption, QStringLiteral("Няма избран период!"));
        return Result::NothingChosen;
    }
    const int id = periodId.toInt();
    try {
        db::TransactionGuard unit(dm_.SanvoroTransaction);
        if (asRead) {
            const QVariantMap now = db::firstRow(
                dm_.SanvoroTransaction,
                QStringLiteral("SELECT BEG_DATA, END_DATA, PERIOD_STATUS FROM PERIODS WHERE PERIOD_ID = ? WITH LOCK"), {id});
            if (now.isEmpty() || now.value(QStringLiteral("BEG_DATA")).toDate() != asRead->begin ||
                now.value(QStringLiteral("END_DATA")).toDate() != asRead->end ||
                now.value(QStringLiteral("PERIOD_STATUS")).toString().trimmed() != asRead->status.trimmed()) {
                ui::showMessage(kCaption, QStringLiteral("Периодът е променен или премахнат от друг потребител, след като "
                                                         "прозорецът го прочете. Таблицата показва периодите, както са "
                                                         "записани сега; прегледайте ги и повторете промяната."));
                return Result::Refused;
            }
        }
        if (!datesAccepted(begin, end, id)) return Result::Refused;
        if (active) {
            if (db::exists(dm_.SanvoroTransaction,
                           QStringLiteral("SELECT 1 FROM PERIODS WHERE PERIOD_STATUS = ? AND PERIOD_ID <> ?"),
                           {status(true), id})) {
                ui::showMessage(kCaption, kOnlyOneActive);
                return Result::Refused;
            }
        }
        db::Query q(dm_.SanvoroDB, dm_.SanvoroTransaction);
        q.setSql(QStringLiteral("UPDATE PERIODS SET BEG_DATA = ?, END_DATA = ?, PERIOD_STATUS = ? WHERE PERIOD_ID = ?"));
        q.setParams({begin, end, status(active), id});
        q.open();
        if (active) {
            // The sheets already saved keep their numbers; numbering goes on after the highest of them, or after the
            // counter when it is further on (a new practice's last number on paper, typed in the first run).
            q.setSql(QStringLiteral(
                "UPDATE COUNTERS SET AMBLIST_NUM = MAXVALUE(COALESCE(AMBLIST_NUM, 0), "
                "(SELECT COALESCE(MAX(AMBULATLIST_NUM), 0) FROM AMBULATLIST))"));
            q.open();
        }
        q.close();
        // The data module's shared transaction is committed here: the periods table and the other windows read
        // through it and must see the change at once.
        unit.commit();
    } catch (const db::DbError& e) {
        // The guard has rolled back already. A server that is away is told once, as every lost connection is.
        if (!e.isServerError() || e.isConnectionLost()) throw;
        return failed(e.isLockConflict() ? db::DbError::lockConflictText() : e.message());
    }
    return Result::Done;
}

ContractPeriods::Result ContractPeriods::removePeriod(const QVariant& periodId)
{
    const ReopenOnExit reopen{dm_.Periods};
    if (periodId.isNull() || !periodId.isValid() || periodId.toInt() == 0) return Result::NothingChosen;
    const int id = periodId.toInt();
    try {
        db::TransactionGuard unit(dm_.SanvoroTransaction);
        if (db::exists(dm_.SanvoroTransaction, QStringLiteral("SELECT FIRST 1 1 FROM AMBULATLIST WHERE PERIOD_ID = ?"),
                       {id})) {
            ui::showMessage(kCaption, QStringLiteral("През този период има създадени амбулаторни листи. Периода не "
                                                     "може да бъде премахнат!"));
            return Result::Refused;
        }
        db::Query q(dm_.SanvoroDB, dm_.SanvoroTransaction);
        q.setSql(QStringLiteral("DELETE FROM PERIODS WHERE PERIOD_ID = ?"));
        q.setParams({id});
        q.open();
        q.close();
        // The data module's shared transaction is committed here: the periods table and the other windows read
        // through it and must see the change at once.
        unit.commit();
    } catch (const db::DbError& e) {
        // The guard has rolled back already. A server that is away is told once, as every lost connection is.
        if (!e.isServerError() || e.isConnectionLost()) throw;
        return failed(e.isLockConflict() ? db::DbError::lockConflictText() : e.message());
    }
    return Result::Done;
}

}  // namespace quorvel
