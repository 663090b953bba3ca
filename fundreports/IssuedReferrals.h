#pragma once
// The referrals a doctor issued at the examination, at the head of the sheet's documents in the monthly report:
// one element for each filled specialist slot and each filled slot of highly specialised activities, with the
// speciality and number from the sheet and the type, activity, hospital mark and diagnosis from the referral.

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
struct IssuedReferral {
    QVariant type;      // CONSULT_NO_DISP
    QVariant mkbCode;   // MKB_CODE of the referral's diagnosis
    QVariant activity;  // OBS_VSDCODE (highly specialised activities only)
    QVariant hospital;  // BOLNICHNA (highly specialised activities only)
};

// The two referral statements, prepared once per run on its transaction with the key bound.
class ReferralLookup {
public:
    ReferralLookup(db::Database& db, db::Transaction& tra);
    ~ReferralLookup();
    ReferralLookup(const ReferralLookup&) = delete;
    ReferralLookup& operator=(const ReferralLookup&) = delete;

    IssuedReferral specialist(const QVariant& key);
    IssuedReferral highlySpecialised(const QVariant& key);

private:
    std::unique_ptr<db::Query> specialist_, highSpec_;
};

// A number as the fund reads it: decimal digits filled with "0" to six characters; a longer number whole.
QString referralNumber(const QVariant& number);

class IssuedReferralSection {
public:
    IssuedReferralSection(ReportFile& file, ReportFindings& findings, ReferralLookup& lookup);

    // The specialist referrals, then those for highly specialised activities, on the line "<Docs>" opened.
    void write(const SheetField& sheet);

private:
    void writeSpecialist(const SheetField& sheet, int slot, const QString& tail);
    void writeHighlySpecialised(const SheetField& sheet, int slot, const QString& tail);
    void writeDiagnosis(const char* tag, const QVariant& code, const char* kind, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    ReferralLookup& lookup_;
};

}  // namespace quorvel::fundreports
