#pragma once
// What kind of visit a sheet records and what it was for, in the monthly report: the specialist's primary or
// secondary visit with the general practitioner's referral and its sender, the visit purposes with prophylaxis,
// dispensary and commission data, the examination type, and the immunisations given.

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

#include "fundreports/SheetHeadSection.h"

namespace quorvel::db {
class Database;
class Transaction;
class Query;
}  // namespace quorvel::db

namespace quorvel::fundreports {

// The referring general practitioner's row (every value null when the key has no row).
struct ReferringDoctor {
    QVariant practiceCode;  // REG_PROFF_NUM
    QVariant uin;           // UNIC_PROFF_NUM
    QVariant speciality;    // CODE_SIMP
};

// The lookups of the visit sections, each a statement prepared once per run on its transaction with its values
// bound. The run reads one snapshot, so what is read by a key alone is kept for the rest of the run.
class VisitLookups {
public:
    VisitLookups(db::Database& db, db::Transaction& tra);
    ~VisitLookups();
    VisitLookups(const VisitLookups&) = delete;
    VisitLookups& operator=(const VisitLookups&) = delete;

    ReferringDoctor referringDoctor(const QVariant& key);
    // Whether the patient has a dispensary sheet before day whose main or accompanying diagnosis is diagnosis.
    bool earlierDispensarySheet(const QVariant& patient, const QVariant& day, const QVariant& diagnosis);
    // DISPANS of the patient with this personal number; null when there is none.
    QVariant dispensaryRegister(const QVariant& egn);
    // IMMUNPROG_CODE of the key's row; null when there is none.
    QVariant immunisationCode(const QVariant& key);

    // The statement of the earlier-dispensary-sheet lookup (its plan is checked by the tests).
    static QString continuationSql();

private:
    std::unique_ptr<db::Query> opl_, continuation_, register_, immunisation_;
    QHash<qint64, ReferringDoctor> doctors_;
    QHash<QString, QVariant> registered_;
    QHash<qint64, QVariant> codes_;
};

// "NaprFor" from the referral's purpose code: the codes the fund knows, the sub-codes of 6 and 8 mapped to them,
// an empty text for anything else.
QString referralPurpose(const QString& visitType);
// "VidNapr" from the referral's blank: "1" for "3", "2" for "3A", "3" for "6", else empty.
QString referralBlank(const QString& docType);
// A referral or sheet number: a whole number filled with zeros to six digits; a stored text that is not all digits
// as it stands.
QString sixDigits(const QVariant& number);

class VisitKindSection {
public:
    VisitKindSection(ReportFile& file, ReportFindings& findings, VisitLookups& lookups, bool specialist);

    // The specialist's "<SIMPList>" block; nothing in a general practitioner's report.
    void writeVisit(const SheetField& sheet);
    // "<ExamType>" and its line end, unless a purpose leaves it out.
    void writeExamType(const SheetField& sheet);

private:
    void writeSender(const SheetField& sheet, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    VisitLookups& lookups_;
    bool specialist_;
};

class VisitPurposeSection {
public:
    VisitPurposeSection(ReportFile& file, ReportFindings& findings, VisitLookups& lookups);

    // "<VisitFor>" to "</VisitFor>" and its line end, then the missing-purpose check.
    void writePurposes(const SheetField& sheet);
    // The "<Imun>" line when the sheet gave an immunisation or a Mantoux test.
    void writeImmunisations(const SheetField& sheet);

private:
    int writeProphylaxis(const SheetField& sheet, const QString& tail);
    void writeMembers(const SheetField& sheet, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    VisitLookups& lookups_;
};

}  // namespace quorvel::fundreports
