#pragma once
// The immunisation plan of a general practitioner's month: per kind of immunisation the persons due, immunised
// and released by a temporary or a permanent contraindication, and per age band the persons on the list and the
// prophylactic examinations with their findings. Read in one read-only snapshot and handed back whole.

#include <QDate>
#include <array>
#include <utility>

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

using DateWindow = std::pair<QDate, QDate>;  // both days inclusive

// The birth-date windows of the doses, from the period start..end. A date k months back keeps its day, or takes
// the month's last day when that month is shorter.
namespace immunisation {
DateWindow yearPeriod(int n, const QDate& start);                  // the whole year start.year() - n - 1
DateWindow monthPeriod(int n, const QDate& start, const QDate& end);  // start n + 1 months back .. end n months back
DateWindow month24Period(const QDate& start, const QDate& end);    // both 25 months back
DateWindow month710Period(const QDate& start, const QDate& end);   // start 11 .. end 7 months back
DateWindow month2224Period(const QDate& start, const QDate& end);  // start 25 .. end 23 months back
// The first day of start's month 18 years earlier: only persons born on it or later count in the plan.
QDate ageFloor(const QDate& start);
// The birth dates of the prophylaxis band of grid row 1, 2, 3, 4 or 6; a null date is an open end. Each person
// falls in one band: the lower bound is inclusive, the upper exclusive except for the period's start itself.
DateWindow band(int row, const QDate& start);
}  // namespace immunisation

struct ImmunisationFigures {
    // [kind 0..9][column 0..3]: due, immunised, released temporarily, released permanently
    std::array<std::array<qint64, 4>, 10> kinds{};
    // rows 1 to 4 and 6 of the prophylaxis grid ([row - 1], row 5 unused) by its columns 1 to 4 ([column - 1])
    std::array<std::array<qint64, 4>, 6> bands{};
};

class ImmunisationPlan {
public:
    explicit ImmunisationPlan(db::Database& db) : db_(db) {}

    // The plan of the period start..end. A database error is thrown.
    ImmunisationFigures count(const QDate& start, const QDate& end);

private:
    db::Database& db_;
};

}  // namespace quorvel::fundreports
