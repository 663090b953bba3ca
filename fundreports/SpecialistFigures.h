#pragma once
// The month's figures of a specialist's statement: payment kinds, commission work, highly specialised
// procedures, physiotherapy, paid examinations, the referral standards of the month and of the quarter, and the
// user-fee counts of the financial report. Everything is read in one read-only snapshot and handed back whole;
// the window writes the result into its grids only when every statement has run, and a run over several
// databases adds the same figures up.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "platform/text/Decimal.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::fundreports {

using text::Decimal;

struct SpecialistPeriod {
    QDate from, to;                // the report period, both inclusive
    QDate quarterFrom, quarterTo;  // the quarter window, both inclusive
};

// A highly specialised procedure on its row of the payment-kinds grid.
struct HighlySpecialised {
    QString code, name;
    std::optional<Decimal> price;  // nothing when the code list has no price
    qint64 sheets = 0;                    // distinct sheets of the period with it in slot 1, 2 or 3
};

struct SpecialistCounts {
    static constexpr int kHighlySpecialisedRows = 7;  // rows 30 to 36 of the payment-kinds grid

    std::map<int, qint64> grid1;               // payment-kinds grid, column 1, by row
    QList<HighlySpecialised> highlySpecialised;  // at most seven, in code order, rows 30 onwards
    QStringList beyondRows;                    // "code name" of procedures done in the period with no row left
    std::map<int, qint64> standardsMonth;      // referral-standards grid, counts by row, the report period
    std::map<int, qint64> standardsQuarter;    // the same for the quarter window
    std::map<int, Decimal> moneyMonth;         // laboratory-referral sums by row (12 to 20), the report period
    std::map<int, Decimal> moneyQuarter;       // the same for the quarter window
    std::map<int, qint64> grid3;               // financial report, activities, column 1 by row
    qint64 feeCount = 0;                       // rows 1 to 3 of the financial sums
};

class SpecialistFigures {
public:
    explicit SpecialistFigures(db::Database& db) : db_(db) {}

    // Whether specialtyCode 23 bills the consultations as physiotherapy; a group practice's joint figures
    // leave that out whatever the logged-in doctor's speciality.
    enum class Physiotherapy { BySpecialty, Never };

    // The figures of the doctor's key; specialtyCode 23 adds the physiotherapy rows unless `physiotherapy` is
    // Never. A database error is thrown to the caller with nothing written anywhere.
    SpecialistCounts count(const SpecialistPeriod& period, int doctorId, int specialtyCode,
                           Physiotherapy physiotherapy = Physiotherapy::BySpecialty);

    // The child and adult bounds: the period end's day n years earlier, the day before when that year has no
    // such day (29 February). Born strictly after the bound is younger than n.
    static QDate birthBound(const QDate& periodEnd, int years);

    // The speciality prefixes that select the children's and the surgeons' rows, and the speciality whose
    // consultations are billed as physiotherapy. The shipped speciality list names these codes to match.
    static const QStringList& paediatricPrefixes();
    static const QStringList& surgicalPrefixes();
    static constexpr int kPhysiotherapySpecialty = 23;
    static bool paediatric(const QString& prefix) { return paediatricPrefixes().contains(prefix); }
    static bool surgical(const QString& prefix) { return surgicalPrefixes().contains(prefix); }

private:
    db::Database& db_;
};

}  // namespace quorvel::fundreports
