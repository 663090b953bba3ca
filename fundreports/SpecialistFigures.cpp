/*
 * Turns one reporting period of a practice's database into the numbers of a specialist's
 * statement. The SQL is kept as templates with %NAME% placeholders; the statement builders expand
 * these into text, and count() binds the named parameters, runs the statements one after another
 * and spreads the result columns over grid rows. The doctor's speciality is looked up first,
 * because it decides which consultations move to the children's or surgeons' rows. Several running
 * totals are carried from one query to the next and reach the financial grid only after the last
 * of them is known. All reads share one transaction, which is committed once both referral windows
 * have been read.
 */
#include "fundreports/SpecialistFigures.h"

#include <QByteArray>
#include <QVariantMap>
#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "fundreports/SheetFlags.h"
#include "fundreports/StatementNumber.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

// Every physiotherapy procedure, and the two billed groups among them.
const char* const kPhysiotherapy[] = {"93.39", "93.34", "99.83", "93.38", "99.82", "00.09", "99.81",
                                      "93.35", "93.94", "93.11", "93.23", "93.17", "93.12", "93.18",
                                      "93.99", "93.24", "93.85", "99.88", "93.13", "93.21", "93.27"};
// Each code here and in kGroup2 must also stand in kPhysiotherapy, because markers() takes the
// parameter number from that list and silently leaves out a code it can't find. Six of the codes
// there, such as 93.35 and 93.85, are in neither group: they make a sheet count as physiotherapy
// but add nothing to the two procedure sums.
const char* const kGroup1[] = {"93.39", "93.34", "99.83", "93.38", "99.82", "00.09", "99.81", "93.94"};
const char* const kGroup2[] = {"93.11", "93.23", "93.17", "93.12", "93.18", "93.99", "93.24"};

// The markers of a code list, one named parameter per code: ":K3, :K7, ...".
template <size_t N>
QString markers(const char* const (&codes)[N])
{
    // The number in a marker is the code's index in kPhysiotherapy, not its place in the list
    // passed in, so overlapping lists share the same bound values. For kGroup2 the first code,
    // 93.11, stands at index 9, and the result runs from ":K9" to ":K15". Reordering
    // kPhysiotherapy is harmless, since the binding loop in count() walks the same array.
    QStringList out;
    for (const char* code : codes)
        for (size_t i = 0; i < std::size(kPhysiotherapy); ++i)
            if (qstrcmp(code, kPhysiotherapy[i]) == 0) out << QStringLiteral(":K%1").arg(i);
    return out.join(QStringLiteral(", "));
}

// The period's sheets, one pass with their patients and the procedures of their four links. The yes/no columns
// are read as the monthly report reads them (SheetFlags.h): a sheet is paid only when marked so.
const char* const kSheets =
    "SELECT"
    " SUM(CASE WHEN %PRIM% AND %UNPAID% AND %CONS% THEN 1 ELSE 0 END) AS F1,"
    " SUM(CASE WHEN %PRIM% AND %UNPAID% AND YES(A.DISP_OBS) THEN 1 ELSE 0 END) AS F2,"
    " SUM(CASE WHEN %PRIM% AND %UNPAID% AND %CONS% AND P.BORN_DATE > :B14 THEN 1 ELSE 0 END) AS F3,"
    " SUM(CASE WHEN %PRIM% AND %UNPAID% AND %CONS% THEN"
    "  (CASE WHEN %SURG1% THEN 1 ELSE 0 END)"
    "  + (CASE WHEN %SURG2% AND A.C_SIMP_2_ID IS DISTINCT FROM A.C_SIMP_1_ID THEN 1 ELSE 0 END)"
    "  + (CASE WHEN %SURG3% AND A.C_SIMP_3_ID IS DISTINCT FROM A.C_SIMP_1_ID"
    "     AND A.C_SIMP_3_ID IS DISTINCT FROM A.C_SIMP_2_ID THEN 1 ELSE 0 END)"
    "  ELSE 0 END) AS F4,"
    " SUM(CASE WHEN %PRIM% AND %UNPAID% AND A.COMMPROG_NUM = :MATERNAL AND YES(A.PROFILAKT_OBS) THEN 1 ELSE 0 END) AS F5,"
    " SUM(CASE WHEN %SEC% AND %UNPAID% AND %CONS% THEN 1 ELSE 0 END) AS F6,"
    " SUM(CASE WHEN %SEC% AND %UNPAID% AND YES(A.DISP_OBS) THEN 1 ELSE 0 END) AS F7,"
    " SUM(CASE WHEN %SEC% AND %UNPAID% AND %CONS% AND P.BORN_DATE > :B14 THEN 1 ELSE 0 END) AS F9,"
    " SUM(CASE WHEN %SEC% AND %UNPAID% AND %CONS% AND (%OTHER1% OR %OTHER2% OR %OTHER3%) THEN 1 ELSE 0 END) AS F10,"
    " SUM(CASE WHEN %UNPAID% AND P.BORN_DATE > :B18 AND YES(A.PROFILAKT_OBS) AND A.COMMPROG_NUM = :CHILDREN"
    "  THEN 1 ELSE 0 END) AS F11,"
    " COUNT(DISTINCT CASE WHEN %UNPAID% AND P.CH_REG_DATE >= :S AND P.CH_REG_DATE <= :E"
    "  AND A.VISIT_TYPE IN (:V10, :V12) THEN A.OPL_NUM END) AS F12,"
    " SUM(CASE WHEN %SEC% AND %UNPAID% AND A.COMMPROG_NUM = :MATERNAL AND YES(A.PROFILAKT_OBS) THEN 1 ELSE 0 END) AS F13,"
    " COUNT(DISTINCT CASE WHEN %UNPAID% AND A.VISIT_TYPE IN (:V9, :V11) THEN A.OPL_NUM END) AS F14,"
    " SUM(CASE WHEN %UNPAID% AND YES(A.NOT_DISPANS_18) AND YES(A.RISKGROUP) AND YES(A.PROFILAKT_OBS)"
    "  THEN 1 ELSE 0 END) AS F15,"
    " SUM(CASE WHEN %UNPAID% AND YES(A.WORK_EKSPERT) THEN 1 ELSE 0 END) AS F19,"
    " SUM(CASE WHEN %UNPAID% AND A.DOC_TYPE = :D6 AND A.VISIT_TYPE = :V61 THEN 1 ELSE 0 END) AS F21,"
    " SUM(CASE WHEN %PRIM% AND (%ALL1% OR %ALL2% OR %ALL3% OR %ALL4%) THEN 1 ELSE 0 END) AS F24,"
    " SUM(CASE WHEN %SEC% THEN"
    "  (CASE WHEN %G1_1% THEN COALESCE(A.SPROC_NUM1, 0) ELSE 0 END)"
    "  + (CASE WHEN %G1_2% THEN COALESCE(A.SPROC_NUM2, 0) ELSE 0 END)"
    "  + (CASE WHEN %G1_3% THEN COALESCE(A.SPROC_NUM3, 0) ELSE 0 END)"
    "  + (CASE WHEN %G1_4% THEN COALESCE(A.SPROC_NUM4, 0) ELSE 0 END) ELSE 0 END) AS F25,"
    " SUM(CASE WHEN %SEC% THEN"
    "  (CASE WHEN %G2_1% THEN COALESCE(A.SPROC_NUM1, 0) ELSE 0 END)"
    "  + (CASE WHEN %G2_2% THEN COALESCE(A.SPROC_NUM2, 0) ELSE 0 END)"
    "  + (CASE WHEN %G2_3% THEN COALESCE(A.SPROC_NUM3, 0) ELSE 0 END)"
    "  + (CASE WHEN %G2_4% THEN COALESCE(A.SPROC_NUM4, 0) ELSE 0 END) ELSE 0 END) AS F26,"
    " SUM(CASE WHEN %SEC% AND (%ALL1% OR %ALL2% OR %ALL3% OR %ALL4%) THEN 1 ELSE 0 END) AS F27,"
    " SUM(CASE WHEN %PRIM% AND YES(A.PAY_OBSERV) THEN 1 ELSE 0 END) AS F28,"
    " SUM(CASE WHEN %SEC% AND YES(A.PAY_OBSERV) THEN 1 ELSE 0 END) AS F29,"
    // Completed years on the examination day: DATEADD keeps a birthday of 29 February on the 28th of a common
    // year, so someone born that day is a year older only from 1 March.
    " SUM(CASE WHEN %FEE% AND P.SEX IN (:W1, :W2) AND P.BORN_DATE <= DATEADD(-60 YEAR TO A.OBSERV_DATA)"
    "  AND COALESCE(P.FREE_OFCHARGE, 0) <> 1 THEN 1 ELSE 0 END) AS F30,"
    " SUM(CASE WHEN %FEE% AND P.SEX IN (:M1, :M2, :M3) AND P.BORN_DATE <= DATEADD(-63 YEAR TO A.OBSERV_DATA)"
    "  AND COALESCE(P.FREE_OFCHARGE, 0) <> 1 THEN 1 ELSE 0 END) AS F32,"
    " SUM(CASE WHEN %FEE% AND P.FREE_OFCHARGE = 1 THEN 1 ELSE 0 END) AS F34"
    " FROM AMBULATLIST A"
    " LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID"
    " LEFT JOIN CODEPROCEDURE C1 ON C1.PROCEDURE_ID = A.C_SIMP_1_ID"
    " LEFT JOIN CODEPROCEDURE C2 ON C2.PROCEDURE_ID = A.C_SIMP_2_ID"
    " LEFT JOIN CODEPROCEDURE C3 ON C3.PROCEDURE_ID = A.C_SIMP_3_ID"
    " LEFT JOIN CODEPROCEDURE C4 ON C4.PROCEDURE_ID = A.C_SIMP_4_ID"
    " WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E";

// Expands the placeholders of kSheets into one statement that returns every sheet figure in a
// single row. Values stay bound parameters; only conditions and marker lists are pasted in as
// text.
QString sheetStatement()
{
    QString sql = QString::fromLatin1(kSheets);
    // Either column is enough, and a sheet marked in both still counts once because the two tests
    // are joined by OR. A sheet with one kind in one column and the other kind in the other would
    // satisfy both %PRIM% and %SEC%.
    sql.replace(QStringLiteral("%PRIM%"), QStringLiteral("(A.AMB_OBS_SUB = :FIRST OR A.DOM_OBS_SUB = :FIRST)"));
    sql.replace(QStringLiteral("%SEC%"), QStringLiteral("(A.AMB_OBS_SUB = :SECOND OR A.DOM_OBS_SUB = :SECOND)"));
    sql.replace(QStringLiteral("%UNPAID%"), QStringLiteral("NO(A.PAY_OBSERV)"));
    // Brings in further YES() and NO() calls, so it has to run before withSheetFlags().
    sql.replace(QStringLiteral("%CONS%"),
                QStringLiteral("(NO(A.DISP_OBS) AND NO(A.PROFILAKT_OBS) AND YES(A.KONSULT_OBS))"));
    // A patient missing from PATIENT gives nulls through the left join, so this test isn't true
    // and the sheet stays out of the user-fee counts.
    sql.replace(QStringLiteral("%FEE%"), QStringLiteral("(P.PAT_ACTIV = 1 AND P.ZOSL = 1)"));
    const QString all = markers(kPhysiotherapy), g1 = markers(kGroup1), g2 = markers(kGroup2);
    // C1 to C4 are the joins to the sheet's four procedure links. The template uses %SURG% and
    // %OTHER% for the first three only, so in the fourth round those two replacements find
    // nothing; the fourth link matters for physiotherapy alone.
    for (int k = 1; k <= 4; ++k) {
        const QString c = QStringLiteral("C%1").arg(k);
        // Not the consultation codes and not highly specialised; the surgeons' primary row asks for a surgical one.
        const QString other = QStringLiteral("(%1.PROCEDURE_CODE NOT IN (:X1, :X2) AND COALESCE(%1.VSD, 0) = 0)").arg(c);
        // An empty link has a null PROCEDURE_CODE, and null NOT IN (...) is not true, so the CASE
        // falls to 0 without a separate null test. F4 adds up to three of these per sheet, but a
        // procedure repeated in a later link is not added again.
        sql.replace(QStringLiteral("%SURG%1%").arg(k), QStringLiteral("(%1 AND %2.SURGERPROCED = 1)").arg(other, c));
        sql.replace(QStringLiteral("%OTHER%1%").arg(k), other);
        sql.replace(QStringLiteral("%ALL%1%").arg(k), QStringLiteral("%1.PROCEDURE_CODE IN (%2)").arg(c, all));
        sql.replace(QStringLiteral("%G1_%1%").arg(k), QStringLiteral("%1.PROCEDURE_CODE IN (%2)").arg(c, g1));
        sql.replace(QStringLiteral("%G2_%1%").arg(k), QStringLiteral("%1.PROCEDURE_CODE IN (%2)").arg(c, g2));
    }
    // Must stay last: the conditions pasted in above contain flag calls of their own, which would
    // otherwise reach the server unexpanded.
    return withSheetFlags(sql);
}

// Specialist and highly specialised referrals issued at the sheets of a window, and the commission talons.
const char* const kReferrals =
    "SELECT"
    " SUM(%S_T1% + %S_T2% + %S_T4%) AS R1, SUM(%S_T1%) AS R2, SUM(%S_T2%) AS R3, SUM(%S_T4%) AS R4,"
    " SUM((CASE WHEN V1.VSD_NAP_ID IS NOT NULL THEN 1 ELSE 0 END) + (CASE WHEN V2.VSD_NAP_ID IS NOT NULL THEN 1 ELSE 0 END))"
    "  AS R5,"
    " SUM(%V_U1%) AS R6, SUM(%V_U2%) AS R7, SUM(%V_U4%) AS R8, SUM(%V_U6%) AS R9, SUM(%V_U7%) AS R10, SUM(%V_U13%) AS R11,"
    " SUM(CASE WHEN A.LKK_NUM IS NOT NULL THEN 1 ELSE 0 END) AS R22"
    " FROM AMBULATLIST A"
    " LEFT JOIN NAP_TO_SIMP S1 ON S1.SIMP_NAP_ID = A.SIMP_NAP1_ID"
    " LEFT JOIN NAP_TO_SIMP S2 ON S2.SIMP_NAP_ID = A.SIMP_NAP2_ID"
    " LEFT JOIN NAP_TO_SIMP S3 ON S3.SIMP_NAP_ID = A.SIMP_NAP3_ID"
    " LEFT JOIN NAP_TO_SIMP S4 ON S4.SIMP_NAP_ID = A.SIMP_NAP4_ID"
    " LEFT JOIN NAP_TO_VSD V1 ON V1.VSD_NAP_ID = A.VSD_NAP1_ID"
    " LEFT JOIN NAP_TO_VSD V2 ON V2.VSD_NAP_ID = A.VSD_NAP2_ID"
    " WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E";

// Builds the referral counts by writing each kind's test once per link and adding the results. A
// sheet with two T1 referrals therefore adds 2, not 1.
QString referralStatement()
{
    QString sql = QString::fromLatin1(kReferrals);
    for (const char* t : {"T1", "T2", "T4"}) {
        QStringList links;
        // The ELSE 0 matters: with a null from one empty link the whole addition would be null,
        // and SUM would skip the sheet's other referrals.
        for (int k = 1; k <= 4; ++k)
            links << QStringLiteral("(CASE WHEN S%1.CONSULT_NO_DISP = :%2 THEN 1 ELSE 0 END)").arg(k).arg(QLatin1String(t));
        sql.replace(QStringLiteral("%S_%1%").arg(QLatin1String(t)), QLatin1Char('(') + links.join(QStringLiteral(" + ")) + QLatin1Char(')'));
    }
    for (const char* u : {"U1", "U2", "U4", "U6", "U7", "U13"}) {
        QStringList links;
        for (int k = 1; k <= 2; ++k)
            links << QStringLiteral("(CASE WHEN V%1.CONSULT_NO_DISP = :%2 THEN 1 ELSE 0 END)").arg(k).arg(QLatin1String(u));
        // The closing percent sign keeps %V_U1% from matching the start of %V_U13%, so the order
        // of the kinds in the loop doesn't matter.
        sql.replace(QStringLiteral("%V_%1%").arg(QLatin1String(u)), QLatin1Char('(') + links.join(QStringLiteral(" + ")) + QLatin1Char(')'));
    }
    return sql;
}

// The laboratory-test types of the standards, rows 13 to 20 in this order; row 12 adds them all.
const char* const kLabTypes[] = {"1", "2", "4", "6", "7", "9", "10", "13"};

// Builds the price sums of the laboratory referrals, one column per type plus a total. The column
// aliases carry the grid row, so i = 0 (type "1") becomes M13 and i = 7 (type "13") becomes M20.
// The total M12 needs no CASE because the WHERE clause admits just these eight types.
QString laboratoryStatement()
{
    QStringList sums, marks;
    // The count 8 is the length of kLabTypes and is repeated where the D parameters are bound; a
    // new type needs both loops, the row range 12 to 20 and the grid changed together.
    for (int i = 0; i < 8; ++i) {
        sums << QStringLiteral("SUM(CASE WHEN M.DOC_TYPE = :D%1 THEN M.PRICE END) AS M%2").arg(i).arg(13 + i);
        marks << QStringLiteral(":D%1").arg(i);
    }
    // A referral is summed once for every sheet it is linked from, however many of that sheet's links name it.
    // "+ 0" keeps the server from walking every sheet for the referral's key: the window's referrals lead, and
    // each finds its sheets through the indexes of the six links.
    return QStringLiteral("SELECT SUM(M.PRICE) AS M12, %1 FROM MEDNAPRAVL M"
                          " JOIN AMBULATLIST A ON (A.OBS_MED_NAP1_ID = M.NAP_ID + 0 OR A.OBS_MED_NAP2_ID = M.NAP_ID + 0"
                          " OR A.OBS_MED_NAP3_ID = M.NAP_ID + 0 OR A.OBS_MED_NAP4_ID = M.NAP_ID + 0"
                          " OR A.OBS_MED_NAP5_ID = M.NAP_ID + 0 OR A.OBS_MED_NAP6_ID = M.NAP_ID + 0)"
                          " WHERE M.NAP_DATE >= :S AND M.NAP_DATE <= :E AND M.DOC_TYPE IN (%2)")
        .arg(sums.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The highly specialised procedures in code order, each with the distinct sheets of the period that hold it.
const char* const kHighlySpecialised =
    "SELECT C.PROCEDURE_CODE, C.PROCEDURE_NAME, C.PRICE,"
    " (SELECT COUNT(*) FROM AMBULATLIST A WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E"
    "   AND (A.C_SIMP_1_ID = C.PROCEDURE_ID OR A.C_SIMP_2_ID = C.PROCEDURE_ID OR A.C_SIMP_3_ID = C.PROCEDURE_ID)) AS N"
    " FROM CODEPROCEDURE C WHERE C.VSD = 1"
    " ORDER BY C.PROCEDURE_CODE NULLS LAST, C.PROCEDURE_ID";

qint64 number(const db::Query& q, const QString& column)
{
    const QVariant v = q.field(column);
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;  // a sum over no rows is null: nothing counted
}

// Text of spaces alone counts as empty, as fixed-width columns may come back padded.
bool filled(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().trimmed().isEmpty(); }

}  // namespace

// Gives the date that BORN_DATE is compared with. For a period ending 31 March 2024 and 14 years
// it is 31 March 2010: a child born that day is already 14 and not counted, one born on 1 April
// 2010 is. For 29 February 2024 it is 28 February 2010.
QDate SpecialistFigures::birthBound(const QDate& periodEnd, int years)
{
    const int year = periodEnd.year() - years;
    // The month length is taken from the first of the month because that date always exists;
    // building 29 February of a common year directly would give an invalid QDate, whose
    // daysInMonth() is 0.
    const QDate first(year, periodEnd.month(), 1);
    return QDate(year, periodEnd.month(), std::min(periodEnd.day(), first.daysInMonth()));
}

// The entries are two characters long to match the prefix count() cuts from the speciality code; a
// longer entry would never match. The list is built on first use and lives as long as the program,
// so the reference may be kept.
const QStringList& SpecialistFigures::paediatricPrefixes()
{
    static const QStringList codes{QStringLiteral("17"), QStringLiteral("33"), QStringLiteral("34"), QStringLiteral("35"),
                                   QStringLiteral("36"), QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("50"),
                                   QStringLiteral("51"), QStringLiteral("52"), QStringLiteral("53"), QStringLiteral("54")};
    return codes;
}

// No prefix is shared with the paediatric list, so count() takes either the children or the
// surgical procedures off the consultations, never both. An overlap would subtract the same sheet
// twice.
const QStringList& SpecialistFigures::surgicalPrefixes()
{
    static const QStringList codes{QStringLiteral("25"), QStringLiteral("13")};
    return codes;
}

// Runs every statement of the report in order and returns the filled counts. doctorId serves only
// to find the speciality; none of the statements filters by it. An exception from a query leaves
// before the return, so the caller never receives a half-filled result.
SpecialistCounts SpecialistFigures::count(const SpecialistPeriod& period, int doctorId, int specialtyCode,
                                          Physiotherapy physiotherapy)
{
    // One snapshot for all statements keeps the figures consistent with each other even if sheets
    // are being edited while the report runs.
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    SpecialistCounts c;
    auto& g1 = c.grid1;

    const QVariant code = db::scalar(tra,
                                     QStringLiteral("SELECT C.DOCT_CODE FROM DOCTORS D JOIN CODEDOCTORS C ON C.DOCT_ID = D.SIMP_ID"
                                                    " WHERE D.PROFF_ID = ?"),
                                     {doctorId});
    // Without a known speciality the rows for children, surgeons and the figures F11 and F12 stay
    // 0, while the consultations keep their full count.
    const bool hasSpeciality = code.isValid() && !code.isNull();
    // Trimming comes before cutting, so a code stored as " 2503" yields "25" and not " 2".
    const QString prefix = hasSpeciality ? code.toString().trimmed().left(2) : QString();

    // Declared outside the query's block because they feed the financial grid, which is filled
    // only after the later queries have added their share.
    qint64 fa = 0, fb = 0, f2 = 0, f7 = 0, f15 = 0, e = 0, v = 0, fee = 0;
    {
        db::Query q(db_, tra);
        q.setSql(sheetStatement());
        q.bind(QStringLiteral("S"), period.from);
        q.bind(QStringLiteral("E"), period.to);
        // Age is judged at the end of the period, not on the day of the visit: a patient who turns
        // 14 within the month is counted as 14 for all of that month's sheets.
        q.bind(QStringLiteral("B14"), birthBound(period.to, 14));
        q.bind(QStringLiteral("B18"), birthBound(period.to, 18));
        // Bound once although the expanded text repeats the name many times. The word must equal
        // the stored text exactly for a sheet to count as a first visit.
        q.bind(QStringLiteral("FIRST"), QStringLiteral("първичен"));
        q.bind(QStringLiteral("SECOND"), QStringLiteral("вторичен"));
        q.bind(QStringLiteral("MATERNAL"), QStringLiteral("01"));
        q.bind(QStringLiteral("CHILDREN"), QStringLiteral("02"));
        q.bind(QStringLiteral("V9"), QStringLiteral("9"));
        q.bind(QStringLiteral("V10"), QStringLiteral("10"));
        q.bind(QStringLiteral("V11"), QStringLiteral("11"));
        q.bind(QStringLiteral("V12"), QStringLiteral("12"));
        q.bind(QStringLiteral("V61"), QStringLiteral("61"));
        q.bind(QStringLiteral("D6"), QStringLiteral("6"));
        q.bind(QStringLiteral("X1"), QStringLiteral("89.03"));
        q.bind(QStringLiteral("X2"), QStringLiteral("89.09"));
        // Binds all the codes by array index, matching the numbers markers() wrote. Each one
        // occurs in the statement, because the %ALL% tests list the complete array.
        for (size_t i = 0; i < std::size(kPhysiotherapy); ++i)
            q.bind(QStringLiteral("K%1").arg(i), QString::fromLatin1(kPhysiotherapy[i]));
        q.bind(QStringLiteral("W1"), QStringLiteral("Ж"));
        q.bind(QStringLiteral("W2"), QStringLiteral("ж"));
        q.bind(QStringLiteral("M1"), QStringLiteral("М"));
        q.bind(QStringLiteral("M2"), QStringLiteral("м"));
        // A Latin "M" typed for the Cyrillic one is a man all the same.
        q.bind(QStringLiteral("M3"), QStringLiteral("M"));
        // The statement has aggregates and no GROUP BY, so it returns exactly one row even for an
        // empty period, and no end-of-data test is needed before reading.
        q.open();
        auto n = [&](const char* column) { return number(q, QString::fromLatin1(column)); };

        // a and b are what remains for the consultation rows after the speciality rows have taken
        // their part; fa and fb are the separate totals for the financial grid.
        qint64 a = n("F1"), b = n("F6");
        fa = a;
        fb = b;
        f2 = n("F2");
        f7 = n("F7");
        f15 = n("F15");
        qint64 f3 = 0, f4 = 0, f9 = 0, f10 = 0, f11 = 0, f12 = 0;
        if (hasSpeciality) {
            // With F1 = 10 and F3 = 4, row 2 gets 6 and row 3 gets 4, while fa stays at 10: the
            // children are only shown apart, not removed from the financial total.
            if (paediatric(prefix)) {
                f3 = n("F3");
                a -= f3;
                f9 = n("F9");
                b -= f9;
            }
            if (surgical(prefix)) {
                // Every qualifying procedure of a sheet moves one consultation to the surgeons' row, so a sheet with
                // two takes two off the consultations and the remainder may go below nought.
                f4 = n("F4");
                a -= f4;
                fa += f4;
                // Unlike F4, this counts a follow-up sheet once however many of its links qualify,
                // so b can't fall below nought here.
                f10 = n("F10");
                b -= f10;
                fb += f10;
            }
            f11 = n("F11");
            f12 = n("F12");
        }
        g1[2] = a;
        g1[3] = f3;
        g1[4] = f4;
        g1[5] = n("F5");
        g1[6] = f2;
        g1[9] = b;
        g1[10] = f9;
        g1[11] = f10;
        g1[12] = n("F13");
        g1[13] = f7;
        g1[15] = f11;
        g1[16] = f15;
        g1[21] = n("F14");
        g1[23] = f12;

        g1[25] = n("F19");
        g1[27] = n("F21");
        // Only a partial sum: the commission talons are added further down, so e must not be
        // written to the grid before that.
        e = g1[25] + g1[27];

        // These rows exist in the map only when this branch runs; for other doctors, and for joint
        // figures, the keys are missing rather than zero.
        if (physiotherapy == Physiotherapy::BySpecialty && specialtyCode == kPhysiotherapySpecialty) {
            g1[2] = 0;  // the consultation remainders of a physiotherapist are not billed
            g1[9] = 0;
            g1[39] = n("F24");
            // Rows 41 and 42 add up the procedure numbers stored on the sheet, whereas rows 39 and
            // 45 count sheets. A follow-up sheet with 93.39 done 10 times and 93.11 done 5 times
            // adds 10 to row 41, 5 to row 42, 15 to row 44 and 1 to row 45.
            g1[41] = n("F25");
            g1[42] = n("F26");
            g1[44] = g1[41] + g1[42];
            g1[45] = n("F27");
        }
        g1[49] = n("F28");
        g1[50] = n("F29");
        g1[48] = g1[49] + g1[50];

        const qint64 women = n("F30"), men = n("F32");
        c.grid3[10] = women;
        c.grid3[11] = men;
        const qint64 exempt = n("F34");
        c.grid3[9] = women + men;
        c.grid3[12] = exempt;
        // The fee-exempt examinations of any age and sex are taken off the women and the men who pay; the count
        // may go below nought.
        fee = women + men - exempt;
    }

    auto scalarCount = [&](const char* sql, const QVariantList& params) {
        const QVariant r = db::scalar(tra, QString::fromLatin1(sql), params);
        return r.isValid() && !r.isNull() ? r.toLongLong() : qint64(0);
    };
    // Two entries with the same PATH_ID begun in the period count once here, while row 18 below
    // counts every open entry.
    g1[19] = scalarCount("SELECT COUNT(DISTINCT PATH_ID) FROM DISP_PATIENTS WHERE BEGDATE >= ? AND BEGDATE <= ?",
                         {period.from, period.to});
    // Open means without an end date at the time of reading, and there is no lower date limit, so
    // entries begun long before the period are included.
    g1[18] = scalarCount("SELECT COUNT(DISP_ID) FROM DISP_PATIENTS WHERE ENDDATE IS NULL AND BEGDATE <= ?", {period.to});
    // The women and children still on the maternal and child registers, along the indexes of those registers' open
    // entries: not every patient the practice ever had.
    const auto onRegisterBy = [&](const QString& openSince) {
        // openSince is pasted in as SQL text, so it has to be an expression from PatientIndexes
        // and never a value; the date itself is bound. A null result of that expression fails the
        // comparison and leaves the patient out.
        const QVariant r = db::scalar(tra, QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE %1 <= ?").arg(openSince),
                                      {period.to});
        return r.isValid() && !r.isNull() ? r.toLongLong() : qint64(0);
    };
    g1[20] = onRegisterBy(patients::maternalRegisterOpen());
    g1[22] = onRegisterBy(patients::childRegisterOpen());
    g1[26] = scalarCount("SELECT COUNT(TALON_ID) FROM CUT_TALON_LKK WHERE TALON_DATE >= ? AND TALON_DATE <= ?",
                         {period.from, period.to});
    // Completes the commission total, which is now rows 25, 26 and 27 together.
    e += g1[26];

    {
        db::Query q(db_, tra);
        q.setSql(QString::fromLatin1(kHighlySpecialised));
        q.setExactDecimals(true);
        q.bind(QStringLiteral("S"), period.from);
        q.bind(QStringLiteral("E"), period.to);
        // Walks the whole code list, including procedures nobody performed. Because the statement
        // sorts by code, the rows always go to the lowest codes.
        for (q.open(); !q.eof(); q.next()) {
            HighlySpecialised h;
            h.code = q.field(0).toString().trimmed();
            h.name = q.field(1).toString();
            h.price = StatementNumber::fromDatabase(q.field(2));
            // A sheet holding the same procedure in two links still counts once, as the subquery
            // counts sheets and joins the links by OR.
            h.sheets = number(q, QStringLiteral("N"));
            // A procedure without a code or a name cannot be told on a row; it still must not vanish unseen.
            if (filled(q.field(0)) && filled(q.field(1)) &&
                c.highlySpecialised.size() < SpecialistCounts::kHighlySpecialisedRows) {
                // A procedure with no sheets takes a row too. With ten complete entries the first
                // seven fill rows 30 to 36; the eighth goes to beyondRows if it has sheets, and
                // its sheets are not added to v.
                c.highlySpecialised << h;
                v += h.sheets;
            } else if (h.sheets > 0) {
                c.beyondRows << (h.code + QLatin1Char(' ') + h.name).trimmed();
            }
        }
    }

    // From here every running total is final; moving this block above the commission or procedure
    // queries would write incomplete sums.
    c.grid3[1] = fa;
    c.grid3[2] = fb;
    c.grid3[3] = f15;
    c.grid3[4] = f2 + f7;
    c.grid3[5] = e;
    c.grid3[6] = v;
    c.grid3[7] = 0;
    // Has to equal the sum of rows 1 to 7, so a new activity row must be added to this expression
    // as well.
    c.grid3[8] = fa + fb + f15 + f2 + f7 + e + v;
    c.feeCount = fee;

    // Fills one window's counts and sums. The maps are passed in so that the same two statements
    // serve the month and the quarter.
    auto standards = [&](const QDate& from, const QDate& to, std::map<int, qint64>& counts, std::map<int, Decimal>& money) {
        {
            db::Query q(db_, tra);
            q.setSql(referralStatement());
            q.bind(QStringLiteral("S"), from);
            q.bind(QStringLiteral("E"), to);
            // These kinds are bound as integers, while the laboratory types further down are bound
            // as text.
            for (int t : {1, 2, 4}) q.bind(QStringLiteral("T%1").arg(t), t);
            for (int u : {1, 2, 4, 6, 7, 13}) q.bind(QStringLiteral("U%1").arg(u), u);
            q.open();
            // The alias number is the grid row, so R7 lands in row 7. Rows 12 to 20 are money and
            // come from the next statement, which is why the list jumps from 11 to 22.
            for (int row : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22}) counts[row] = number(q, QStringLiteral("R%1").arg(row));
        }
        db::Query q(db_, tra);
        q.setSql(laboratoryStatement());
        q.setExactDecimals(true);
        q.bind(QStringLiteral("S"), from);
        q.bind(QStringLiteral("E"), to);
        for (int i = 0; i < 8; ++i) q.bind(QStringLiteral("D%1").arg(i), QString::fromLatin1(kLabTypes[i]));
        q.open();
        // A type without referrals in the window gives a null sum; value_or() turns it into a
        // default Decimal so that each of the nine rows has an entry.
        for (int row = 12; row <= 20; ++row)
            money[row] = StatementNumber::fromDatabase(q.field(QStringLiteral("M%1").arg(row))).value_or(Decimal());
    };
    standards(period.from, period.to, c.standardsMonth, c.moneyMonth);
    // Read afresh from the database rather than added up from monthly results, so the quarter
    // doesn't depend on earlier reports having been run.
    standards(period.quarterFrom, period.quarterTo, c.standardsQuarter, c.moneyQuarter);

    tra.commit();
    return c;
}

}  // namespace quorvel::fundreports
