#pragma once
// The figures of the yearly report to the regional health centre, without a window: the two free counts of
// the tab "Общи" and the three appendices by diagnosis range. Each run reads in one snapshot of the main
// database and writes nothing.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

#include "reports/RczRanges.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

// Count of examinations (not patients) in a period.
struct VisitsFilter {
    QDate from, to;
    bool surgery = false;   // "амбулаторни"
    bool home = false;      // "домашни"
    bool children = false;  // "деца до 17", reckoned from the working year
    int workingYear = 0;
};

// Count of distinct patients with an examination in a period that meets every ticked condition at once.
struct PatientsFilter {
    QDate from, to;
    QString codeFrom, codeTo;  // the range applies only when both are filled
    bool newlyFound = false;
    bool dispensary = false;
    bool died = false;  // lead diagnosis "798"
    bool removed = false;
    bool prophylactic = false;
    bool bornInPeriod = false;
    QDate bornFrom, bornTo;
};

// Birth bounds of the appendices: 31 December of years counted back from the year of the period's first day.
struct BirthBounds {
    QDate b1, b3, b7, b18;
    static BirthBounds forPeriodStart(const QDate& from);
};

// The texts of an appendix's grid from row 1 on; rows[i] is grid row i + 1 and holds one text per column.
struct AppendixGrid {
    std::vector<QStringList> rows;
    QString cell(int gridRow, int column) const;
};

// The one statement by which an appendix reads the examinations of its period, with its values.
struct AppendixRead {
    QString sql;
    QVariantList params;
};
AppendixRead appendixRead(Appendix which, const QDate& from, const QDate& to);

int appendixColumnCount(Appendix which);
int appendixRowCount(Appendix which);

class RczCounter {
public:
    explicit RczCounter(db::Database& db) : db_(db) {}

    int countVisits(const VisitsFilter& f);
    int countPatients(const PatientsFilter& f);
    // Reads the period's examinations once and counts every cell in memory.
    AppendixGrid appendix(Appendix which, const QDate& from, const QDate& to);

private:
    db::Database& db_;
};

}  // namespace quorvel::reports
