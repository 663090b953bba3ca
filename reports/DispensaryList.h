#pragma once
// The rows of the twin lists of dispensary examinations for the regional health centre (the general
// practitioner's and the specialist's), read in one snapshot with their ordinals and look-ups.

#include "reports/ListDoctor.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

struct DispensaryRow {
    QDate date;
    QString number, ordinal, egn, sheetNumber, sex, age, kind, specialty, leadCode, leadName, highlySpecialisedCode;
};

// The texts of a row in the columns of the list, from A on: A to L for the general practitioner, A to M for the
// specialist. The date's column (C) is empty here: it is written as a date.
QStringList dispensaryCells(const DispensaryRow& row, bool specialist);
QStringList dispensaryHeadings(bool specialist);

class DispensaryListReader {
public:
    explicit DispensaryListReader(db::Database& db) : db_(db) {}
    // With doctor given, the doctor of userId is read in the same snapshot as the rows.
    std::vector<DispensaryRow> read(const QDate& from, const QDate& to, ListDoctor* doctor = nullptr, int userId = 0);

private:
    db::Database& db_;
};

}  // namespace quorvel::reports
