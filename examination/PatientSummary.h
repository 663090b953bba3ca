#pragma once
// What the patient summary shows of one patient for last and this year: the open dispensary registrations, the
// lab-test referrals issued from sheets, the dispensary, prophylactic and other examinations and the specialist
// referrals. Everything is read in one read-only transaction, the codes and speciality names by joins.

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}

// One examination in a tree: its line and the lines under it.
struct SummaryNode {
    QString text;
    QStringList children;
};

struct PatientSummaryData {
    QStringList dispensaryDiagnoses;  // "code - name", one per open registration
    QStringList labReferrals;         // each referral's line followed by an empty line
    std::vector<SummaryNode> dispensaryExams;
    QStringList prophylacticExams;
    std::vector<SummaryNode> otherExams;
    QString specialistReferrals;      // one line per sheet that sent to a specialist
};

class PatientSummary {
public:
    // The summary covers 1 January of the year before to 31 December of the year.
    static QDate periodStart(int year) { return QDate(year - 1, 1, 1); }
    static QDate periodEnd(int year) { return QDate(year, 12, 31); }
    // The text a lab-test referral of this type gets after its tests; empty for types without one.
    static QString referralTypeText(const QString& docType);

    // The three statements of a summary, each taking the patient's key and (the last two) the period's bounds.
    static QString dispensarySql();
    static QString labReferralsSql();
    static QString sheetsSql();

    // The patient's summary; an empty one when patientKey is not a patient's key.
    static PatientSummaryData read(db::Database& db, const QString& patientKey, int year);
};

}  // namespace quorvel
