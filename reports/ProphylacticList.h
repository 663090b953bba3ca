#pragma once
// The rows of the list of prophylactic examinations for the regional health centre, read in one snapshot:
// every column's text worked out before anything is written, so a failed read leaves nothing half-done.

#include "reports/ListDoctor.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

enum class ProphylacticVariant {
    All,          // "Проф. общо"
    Children,     // "Проф. деца"
    Programme01,  // "Бременни": the health programme "01", whatever the prophylactic mark
};

struct ProphylacticRow {
    QDate date;         // column C, written as a date
    QStringList cells;  // columns A to L; C empty here, an empty text leaves its cell empty
};

class ProphylacticListReader {
public:
    explicit ProphylacticListReader(db::Database& db) : db_(db) {}
    // With doctor given, the doctor of userId is read in the same snapshot as the rows.
    std::vector<ProphylacticRow> read(ProphylacticVariant variant, const QDate& from, const QDate& to,
                                      ListDoctor* doctor = nullptr, int userId = 0);

private:
    db::Database& db_;
};

}  // namespace quorvel::reports
