#pragma once
// The laboratory and diagnostic test referrals a doctor issued at the examination, inside the sheet's documents in
// the monthly report: one element per filled slot with its number from the sheet, and the purpose, one code per
// ordered test (group code, a point, the test's code) and the diagnosis from the referral.

#include <QHash>
#include <QVariant>
#include <memory>

#include "fundreports/SheetHeadSection.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

// A referral row joined with its diagnosis; every value null when the row or its diagnosis is missing.
struct LabReferral {
    QVariant purpose;    // DOC_TYPE
    QVariant groups[6];  // OBSERV_ID1 .. OBSERV_ID6
    QVariant tests[6];   // OBS_SUB_CODE1 .. OBS_SUB_CODE6
    QVariant mkbCode;    // MKB_CODE of the referral's diagnosis
};

// The referral and test-group statements, prepared once per run on its transaction with the key bound; a test
// group's code is read once per run.
class LabReferralLookup {
public:
    LabReferralLookup(db::Database& db, db::Transaction& tra);
    ~LabReferralLookup();
    LabReferralLookup(const LabReferralLookup&) = delete;
    LabReferralLookup& operator=(const LabReferralLookup&) = delete;

    LabReferral referral(const QVariant& key);
    QVariant groupCode(const QVariant& key);

private:
    std::unique_ptr<db::Query> referral_, group_;
    QHash<qint64, QVariant> groups_;
};

class LabReferralSection {
public:
    LabReferralSection(ReportFile& file, ReportFindings& findings, LabReferralLookup& lookup);

    // Continues the documents' line; a line ends only after each test code.
    void write(const SheetField& sheet);

private:
    ReportFile& file_;
    ReportFindings& findings_;
    LabReferralLookup& lookup_;
};

}  // namespace quorvel::fundreports
