#pragma once
// The three monthly lists of the working year: patients taken under dispensary observation in the month (a
// workbook), first examinations that included a patient in a specialised programme (the record-search window),
// and first examinations made on a general practitioner's referral and not paid by the patient (the record-search
// window or a workbook). Statements from fixed fragments; every value bound.

#include "examination/RecordSearch.h"

#include <QDate>
#include <QString>
#include <utility>
#include <vector>

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

// The month's name (1..12); empty otherwise.
QString monthName(int month);

// The referrals received in the month: statement, grid columns, title and conditions for the viewer.
recordsearch::Statement referralsList(int year, int month);
// The workbook of that list: title in B2, headings in row 5, rows from 6.
void fillReferralsSheet(office::Worksheet& sheet, const QString& month, const recordsearch::ResultList& rows);

// The disease groups of the programme list, in the list's order, with the examination column that marks them.
struct ProgrammeGroup {
    QString name;
    const char* column;
};
const std::vector<ProgrammeGroup>& programmeGroups();
// First examinations of the doctor in the month that included the patient in the group's programme.
recordsearch::Statement programmeList(int group, int year, int month, int doctorId, const QString& title);

// The doctor's part of the lists' titles: each present name after two blanks, then the speciality part.
// specialityBreak puts a line break before the speciality part.
QString doctorTitle(db::Database& database, int doctorId, bool specialityBreak);

// Patients taken under dispensary observation in the month: for each patient and lead diagnosis with no
// dispensary examination before the month, the earliest such examination in it.
struct DispensaryTaken {
    QString egn, names;
    QVariant sheetNumber;
    QDate date;
    QString diagnosis, code;
};
std::vector<DispensaryTaken> readDispensaryTaken(db::Database& database, const QDate& from, const QDate& toExclusive);
// The workbook of that list: title in B4, headings in row 6, rows from 7.
void fillDispensaryTakenSheet(office::Worksheet& sheet, const QString& title, const std::vector<DispensaryTaken>& rows);

}  // namespace quorvel::reports
