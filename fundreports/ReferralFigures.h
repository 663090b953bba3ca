#pragma once
// The referral figures of a general practitioner's month: the capitation correction with its referral quotas
// (persons on the list by age band, and the month's and quarter's referrals by type) and the amounts used against
// the regulatory referral standards of the contract's period. Each entry point reads in one read-only snapshot
// and hands its figures back whole; nothing is written to a window until every statement has run.
//
// The two count differently, as the fund's forms do: the correction counts per referral slot of a sheet (a sheet
// with a referral of one type in two slots counts twice) and dates specialist referrals by the sheet, laboratory
// money by the referral; the standards count (sheet, referral) pairs whatever slot links them and date every
// referral by its own date.

#include <QDate>
#include <QString>
#include <array>
#include <map>

#include "platform/text/Decimal.h"

namespace quorvel::db {
class Database;
class Transaction;
}

namespace quorvel::fundreports {

// One column of the referral grid: counts and money by grid row.
struct ReferralColumn {
    std::map<int, qint64> counts;        // rows 1 to 8 and 21 to 27
    std::map<int, text::Decimal> money;  // rows 9 to 18, exact
};

struct CorrectionFigures {
    std::map<int, qint64> persons;  // rows 1 to 8 of the capitation grid, column 1
    ReferralColumn month, quarter;
};

// The amounts used in a standards period, in the order of the monitor's rows.
struct StandardsUsed {
    std::array<qint64, 3> specialist{};     // types 1 and 2; 4; 7
    std::array<text::Decimal, 5> tests{};   // types 1, 2, 6, 8, 13; 4; 7; 9; 10
    std::array<qint64, 3> specialised{};    // types 4; 7; any other
};

class ReferralFigures {
public:
    explicit ReferralFigures(db::Database& db) : db_(db) {}

    // The correction: persons by age band on the first day of monthTo's month, the month window and the quarter
    // window (each bound inclusive). The child bound of both columns is 18 years before that same day.
    // A database error is thrown to the caller.
    CorrectionFigures correction(const QDate& monthFrom, const QDate& monthTo, const QDate& quarterFrom,
                                 const QDate& quarterTo);

    // The amounts used in the standards period begin..end (both days whole). A database error is thrown.
    StandardsUsed used(const QDate& begin, const QDate& end);

    // The statement texts, so that a measurement can run them bare beside this class.
    static QString personsStatement();    // :B1 :B2 :B7 :B18 :B65
    static QString sheetStatement();      // :F :T :CHILD
    static QString testsStatement();      // :F :T
    static QString usedSpecialistStatement();   // :F :T
    static QString usedTestsStatement();        // :F :T
    static QString usedSpecialisedStatement();  // :F :T

private:
    ReferralColumn column(db::Transaction& tra, const QDate& from, const QDate& to, const QDate& child);

    db::Database& db_;
};

}  // namespace quorvel::fundreports
