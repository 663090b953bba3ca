#pragma once
// The database side of the batch status check: which patients are due, and the writing of one answer. A plain
// class over an attached main database; the service attaches for each job and lets go afterwards.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "status/BatchStatus.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::service {

// A patient's status is asked again when its last answer is older than this.
inline constexpr int kStatusValidDays = 30;

struct DueBatch {
    QString rczNumber;                        // REG_PROFF_NUM of the first doctor
    QList<online::BatchPatient> patients;     // at most kBatchSize, each personal number once
};

struct WriteCounts {
    int insured = 0;     // personal numbers written as insured
    int notInsured = 0;
    int unknown = 0;     // dated only
    int rows = 0;        // patient rows changed
};

class StatusPass {
public:
    StatusPass(db::Database& db, int lockTimeoutSeconds);

    // The first doctor's registration number and the patients due on day today: never asked, or last answered
    // before today minus kStatusValidDays, with a personal number and its kind set; those never tried first,
    // then by the time of their last try (OSCHECK_TRY), the oldest first.
    // nullopt when the first doctor has no registration number (nothing may be asked then). Throws db::DbError.
    std::optional<DueBatch> selectDue(const QDate& today);

    // Writes one answer in one transaction: for each personal number that was sent and that the answer names,
    // every patient row with that number gets the check date today, and ZOSL 1 or 0 when the answer states
    // insured or not insured; every row of a number sent gets OSCHECK_TRY now, answered or not. Throws
    // db::DbError (a row held by another workstation included); nothing is then written.
    WriteCounts write(const QHash<QString, online::BatchOutcome>& outcomes, const QList<online::BatchPatient>& sent,
                      const QDate& today, const QDateTime& now = QDateTime::currentDateTime());

    // The statement that failed last, for the journal (its text only; values are bound).
    const QString& lastStatement() const { return lastStatement_; }

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
    QString lastStatement_;
};

}  // namespace quorvel::service
