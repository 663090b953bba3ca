#pragma once
// What the examination window shows of a patient's earlier examinations: the dates of the examinations of a
// programme (or all), the five texts of one of them, the months of a year with prophylactic or dispensary
// examinations, and the line of the patient's dispensary registrations. Every value is bound.

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}

namespace history {

// The examinations listed: the child-health programme ("02"), the maternal-health programme ("01"), or all.
enum class Programme { Children, Mothers, All };

struct Examination {
    int id = 0;
    QDate date;
};
// The patient's examinations of the programme in date order.
std::vector<Examination> examinations(db::Database& db, const QVariant& patientId, Programme programme);
// The dates of the patient's dispensary examinations.
std::vector<QDate> dispensaryDates(db::Database& db, const QVariant& patientId);

// The five texts of one examination: lead diagnosis, anamnesis, objective condition, tests, therapy.
struct Texts {
    QString leadDiagnosis, anamnesis, condition, tests, therapy;
};
Texts texts(db::Database& db, int examinationId);

enum class Kind { Prophylactic, Dispensary };
// For each month of `year` (index 0 = January) whether the patient had an examination of the kind in it.
using Months = std::array<bool, 12>;
struct YearMonths {
    Months working{}, previous{};
};
YearMonths months(db::Database& db, const QVariant& patientId, Kind kind, int workingYear);

// "Дата на диспансеризиране:  " and, for each registration, "МКБ: ", its code, ", Дата:  ", its date, " / ".
QString dispensaryLine(db::Database& db, const QVariant& patientId);

}  // namespace history

}  // namespace quorvel
