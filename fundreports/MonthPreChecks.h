#pragma once
// The checks of the reporting month as a whole, made before the doctor and the file: a sheet without a number
// stops the run; the others put their lines on the error board and the report goes on. Each check is one
// selection over the month's sheets on the run's own snapshot, so the checks and the file see the same rows.

#include <QString>

namespace quorvel::db {
class Database;
class Transaction;
}  // namespace quorvel::db

namespace quorvel::fundreports {

class ReportFindings;
struct ReportMonth;

struct PreCheckOptions {
    bool specialist = false;      // the practice's mode: four checks are a specialist's only
    bool duplicateTests = false;  // "Включена проверка за дублирани изследвания"
};

class MonthPreChecks {
public:
    enum class Result { Passed, SheetWithoutNumber };

    // The message of the stop, shown under "Внимание!".
    static QString sheetWithoutNumberMessage();

    MonthPreChecks(db::Database& db, db::Transaction& tra, ReportFindings& findings, const PreCheckOptions& options);

    // Every check in its order; after the stop nothing else runs and nothing is added to the board.
    Result run(const ReportMonth& month);

    bool anySheetWithoutNumber(const ReportMonth& month);
    void oldReferrals(const ReportMonth& month);
    void duplicateTests(const ReportMonth& month);
    void referralTypes(const ReportMonth& month);
    void examinationProcedures(const ReportMonth& month);
    void withoutProcedure(const ReportMonth& month);
    void unsignedSheets(const ReportMonth& month);
    void paid(const ReportMonth& month);
    void timeBetweenExaminations(const ReportMonth& month);
    void sampleDrugs(const ReportMonth& month);

private:
    db::Database& db_;
    db::Transaction& tra_;
    ReportFindings& findings_;
    PreCheckOptions options_;
};

}  // namespace quorvel::fundreports
