#pragma once
// The examination ordinal of the lists for the regional health centre: how many examinations under the list's
// mark the patient had from 1 January of the examination's year up to and including its day, those before the
// period included. Worked out from one read for the whole list.

#include <QDate>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace quorvel::db {
class Database;
class Transaction;
}

namespace quorvel::reports {

// mark is a condition on the examination `a` with one "?" for markValue; listed holds (patient, day) in row order.
std::vector<int> examinationOrdinals(db::Database& db, db::Transaction& tra, const QString& mark,
                                     const QVariant& markValue, const QDate& from, const QDate& to,
                                     const std::vector<std::pair<int, QDate>>& listed);

}  // namespace quorvel::reports
