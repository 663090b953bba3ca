#pragma once
// "Диспансерни": the workbook of the patients on dispensary observation, one line for each lead diagnosis a
// patient has dispensary examinations for, with the earliest of those examinations. The list is read with one
// statement in one read-only transaction and written as a whole, so a read that fails leaves no file.

#include <QDate>
#include <QString>
#include <vector>

namespace quorvel::db {
class Database;
}

namespace quorvel::office {
class WorkbookWriter;
}

namespace quorvel::reports {

struct DispensaryPatientLine {
    QString egn, name;          // name: given, second and family name with single blanks
    bool hasExamination = false;  // false for a lead diagnosis that is not set: the line names the patient only
    QString sheetNumber;
    QDate date;
    QString diagnosis, code;
};

// The lines in the order of the list: patients by given name, each patient's lead diagnoses in code-key order.
// Throws db::DbError.
std::vector<DispensaryPatientLine> readDispensaryPatients(db::Database& db);

// The list's sheet: title B3, headings in row 6, the lines from row 7 with their running number in A; every cell
// as text.
void fillDispensaryPatients(office::WorkbookWriter& writer, const std::vector<DispensaryPatientLine>& lines);

// The one statement the list is read with (for measurements beside the whole list).
const QString& dispensaryPatientsSql();

inline const QString kDispensaryPatientsStem = QStringLiteral("Диспансерни");

}  // namespace quorvel::reports
