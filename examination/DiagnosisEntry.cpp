/*
 * Works out what follows from the diagnosis a doctor enters and reads what earlier sheets hold
 * about it. The rules in DiagnosisRules decide from the code and flags passed in and touch no
 * sheet; they return values for the caller to apply. The DiagnosisEntry methods each run one
 * statement in a CommittedRead of their own, so two calls in a row may see different committed
 * data. The prophylactic codes are shared by leadDefaults and officeVisitKind, so a change to them
 * alters both the flags and the visit kind.
 */
#include "examination/DiagnosisEntry.h"

#include <QStringList>

#include "examination/AmbSheet.h"
#include "examination/CommittedRead.h"
#include "shell/CommonVarHelpers.h"

namespace quorvel {

namespace DiagnosisRules {

namespace {

// A missing column, a null and any number but 1 all count as unticked.
bool ticked(const QVariantMap& m, const char* column)
{
    const QVariant v = m.value(QLatin1String(column));
    return v.isValid() && !v.isNull() && v.toInt() == 1;
}

const QStringList kYoungChecks = {QStringLiteral("Z00.1"), QStringLiteral("Z00.2"), QStringLiteral("Z00.3")};

}  // namespace

// Later inserts replace earlier ones, so the order of the blocks matters. With "Z00.2" and no
// flags ticked, KONSULT_OBS is first 1 and ends as 0, PROFILAKT_OBS is 1 and NOT_DISPANS_18 is 0.
LeadDefaults leadDefaults(const QString& code, const QVariantMap& purposeFlags)
{
    LeadDefaults d;
    // A consultation is the fallback purpose, proposed only while none of these five is ticked.
    if (!ticked(purposeFlags, "PROFILAKT_OBS") && !ticked(purposeFlags, "DISP_OBS") && !ticked(purposeFlags, "VSD") &&
        !ticked(purposeFlags, "RECEPT_HOSPIT") && !ticked(purposeFlags, "WORK_EKSPERT"))
        d.fields.insert(QStringLiteral("KONSULT_OBS"), 1);
    if (kYoungChecks.contains(code)) {
        d.fields.insert(QStringLiteral("COMMPROG_NUM"), AmbSheet::kChildProgramme);
        d.fields.insert(QStringLiteral("AMBULAT_OBS"), 1);
        d.fields.insert(QStringLiteral("PROFILAKT_OBS"), 1);
        d.fields.insert(QStringLiteral("KONSULT_OBS"), 0);
    }
    if (kYoungChecks.contains(code) || code == kAdultCheck || code == kGeneralCheck) {
        d.fields.insert(QStringLiteral("AMBULAT_OBS"), 1);
        d.fields.insert(QStringLiteral("PROFILAKT_OBS"), 1);
        d.fields.insert(QStringLiteral("KONSULT_OBS"), 0);
        d.fields.insert(QStringLiteral("AMB_OBS_SUB"), AmbSheet::kPrimaryVisit);
        // The 0 is written out too, so that changing from the adult check to another check clears
        // a flag set before.
        d.fields.insert(QStringLiteral("NOT_DISPANS_18"), code == kAdultCheck ? 1 : 0);
        d.checkProphylaxis = true;
    }
    return d;
}

// A repeated diagnosis makes the visit secondary, but the adult check and the young checks stay
// primary however often they recur.
QString officeVisitKind(bool savedSheetWithSameLead, const QString& code)
{
    const bool prophylactic = code == kAdultCheck || kYoungChecks.contains(code);
    return savedSheetWithSameLead && !prophylactic ? AmbSheet::kSecondaryVisit : AmbSheet::kPrimaryVisit;
}

// An empty code is refused before the list is asked.
bool riskGroupAllowed(const QString& leadCode) { return !leadCode.isEmpty() && IsCodeInList(3, 6, leadCode); }

bool maternalProgrammeAllowed(const QString& leadCode, bool isSpecialist)
{
    return isSpecialist ? IsCodeInList(1, 14, leadCode) : IsCodeInList(2, 15, leadCode);
}

// The first typed character is dropped and takes no part in the search, so at least two are
// needed. For "*ab c" the pattern is "%ab%c%": a blank matches any text between the words.
std::optional<QString> nameSearchPattern(const QString& typed)
{
    if (typed.size() < 2) return std::nullopt;
    QString pattern;
    for (const QChar c : typed.mid(1)) {
        if (c == QLatin1Char(' ')) {
            pattern += QLatin1Char('%');
            continue;
        }
        // What the doctor types is text: a "50%" or a "_" is looked for as written.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) pattern += QLatin1Char('\\');
        pattern += c;
    }
    // The backslashes put in above work only where the LIKE names the backslash as its ESCAPE
    // character.
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

// Cuts at the end without a mark; a name that already fits comes back unchanged.
QString fitted(const QString& name, int maxLength) { return name.left(maxLength); }

}  // namespace DiagnosisRules

// ---------------------------------------------------------------------------------------------------------

DiagnosisEntry::DiagnosisEntry(db::Database& db) : db_(db) {}

std::optional<DiagnosisEntry::LastExamination> DiagnosisEntry::lastExamination(const QVariant& patientId,
                                                                              const QDate& date, const QTime& time,
                                                                              int doctorId, int periodId,
                                                                              const QVariant& mkbId) const
{
    // A key of 0 or less stands for "none" and is passed to the procedure as null.
    const auto orNull = [](int v) { return v > 0 ? QVariant(v) : QVariant(); };
    CommittedRead r(db_, QStringLiteral("EXECUTE PROCEDURE SECOND_AMB_LIST(?, ?, ?, ?, ?, ?)"),
                    {patientId, date, time, orNull(doctorId), orNull(periodId), mkbId});
    // A procedure can answer with a row of nulls, so an empty LIST_ID means no examination just as
    // a missing row does.
    if (r.q().eof() || r.q().field(QStringLiteral("LIST_ID")).isNull()) return std::nullopt;
    LastExamination last;
    last.sheetId = r.q().field(QStringLiteral("LIST_ID")).toInt();
    last.anamnesis = r.q().field(QStringLiteral("OB_ANAMNEZA"));
    last.condition = r.q().field(QStringLiteral("OB_CONDIT"));
    last.therapy = r.q().field(QStringLiteral("OB_TERAPY"));
    return last;
}

QVariant DiagnosisEntry::testsOf(int sheetId) const
{
    // The temporary lives until the end of the full expression, so the value is fetched before its
    // query closes. A missing sheet and an empty text both give null.
    return CommittedRead(db_, QStringLiteral("SELECT OBSERV_DESCR FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheetId})
        .value();
}

QVariantMap DiagnosisEntry::accompanyingOf(int sheetId) const
{
    QStringList columns;
    for (int i = 1; i <= 4; ++i)
        columns << QStringLiteral("ATTEND_ILL_%1").arg(i) << QStringLiteral("ATTEND_MKB_%1").arg(i);
    // Only the fixed column names are joined into the statement; the key is bound as a parameter.
    CommittedRead r(db_, QStringLiteral("SELECT %1 FROM AMBULATLIST WHERE AMBULLIST_ID = ?").arg(columns.join(QStringLiteral(", "))),
                    {sheetId});
    QVariantMap values;
    // The select list follows the order of columns, so position i fits both. With no such sheet
    // all eight keys are still present, each null.
    for (int i = 0; i < columns.size(); ++i) values.insert(columns[i], r.q().eof() ? QVariant() : r.q().field(i));
    return values;
}

bool DiagnosisEntry::wasDispensary(int sheetId) const
{
    const QVariant v =
        CommittedRead(db_, QStringLiteral("SELECT DISP_OBS FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {sheetId}).value();
    return !v.isNull() && v.toInt() == 1;
}

bool DiagnosisEntry::savedSheetWithLead(const QVariant& patientId, const QVariant& mkbId) const
{
    // In SQL a comparison with null is never true, so the query could find nothing.
    if (patientId.isNull() || mkbId.isNull()) return false;
    // One row is enough to prove that a sheet exists, so the search stops at the first.
    CommittedRead r(db_, QStringLiteral("SELECT FIRST 1 AMBULLIST_ID FROM AMBULATLIST WHERE LEAD_MKB = ? AND PATIENT_ID = ?"),
                    {mkbId, patientId});
    return !r.q().eof();
}

}  // namespace quorvel
