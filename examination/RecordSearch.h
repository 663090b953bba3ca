#pragma once
// Finding saved ambulatory sheets: the search by patient, number, date and kind of visit, and the search for a word
// in one of a sheet's four texts. The statements are put together from fixed fragments only: what the user typed
// or picked travels as bound parameters of its own type, and the searched text column comes from a fixed list.
// Both searches read in one read-only transaction.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <optional>
#include <vector>

namespace quorvel::db {
class Database;
}

namespace quorvel::recordsearch {

// The kinds of visit, in the window's order.
enum Kind { Dispensary, NonDispensary, Prophylactic, Maternal, ChildHealth, Primary, Secondary, Consultative, Vsd,
            KindCount };
// The output columns, in the grid's order.
enum Column { SheetNumber, Date, Time, VisitKind, PatientName, PatientSecondName, PatientFamilyName, PatientEgn,
              Address, Diagnosis, ReferringDoctor, ColumnCount };

enum class DateMode { None, Day, Period };

struct Conditions {
    QString name, secondName, familyName, egn, sheetNumber;
    DateMode dateMode = DateMode::None;
    QDate day, from, to;  // the period includes from and excludes to
    std::array<bool, KindCount> kinds{};
    std::array<bool, ColumnCount> columns{};
};

struct GridColumn {
    QString field;  // the result's field the column shows
    QString title;
};

// What a search (or another report's list) puts into the viewer.
struct Statement {
    QString sql;
    QVariantList params;
    std::vector<GridColumn> columns;
    QString conditionsText;
    QString title;
};

inline const QString kReportTitle = QStringLiteral("Справка за извършени прегледи");
inline const QString kNoColumnsText = QStringLiteral("Не са избрани извежданите колони!");

// The statement for the conditions, the doctor and the active contract period; none when no output column is
// ticked. A sheet number that is not a whole number adds no condition (the window never lets one through).
std::optional<Statement> build(const Conditions& c, int doctorId, int activePeriodId);

// A list read into memory: field names and rows.
struct ResultList {
    QStringList fields;
    std::vector<QVariantList> rows;
    int fieldIndex(const QString& name) const { return fields.indexOf(name); }
};

// Runs the statement in a read-only transaction of its own on the database and reads every row.
ResultList run(db::Database& database, const QString& sql, const QVariantList& params);

// The word search: the four texts a word can be looked for in.
enum class TextField { Anamnesis, Condition, Investigations, Therapy };
QString columnOf(TextField f);

inline const QString kNoWordText =
    QStringLiteral("Не сте въвели дума която да бъде търсена в амбулаторния лист!");

struct WordResult {
    ResultList list;  // distinct sheet numbers with the text
    int count = 0;    // the sheets themselves, not made distinct
};

// Sheets of the period (both days included) whose text contains the word as it stands, whatever its case; a %
// or _ in the word is an ordinary character.
WordResult wordSearch(db::Database& database, const QString& word, TextField field, const QDate& from,
                      const QDate& to);

}  // namespace quorvel::recordsearch
