#include "fundreports/StatementFigures.h"

#include <QStringList>

#include "fundreports/SheetFlags.h"
#include "fundreports/StatementPeriod.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace {

// Persons on the practice's list, one pass over the registered patients (%REGISTERED%: along their index, not
// through every patient the practice ever had).
const char* const kPersons =
    "SELECT"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B18 THEN 1 ELSE 0 END) AS R2,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B1 THEN 1 ELSE 0 END) AS R3,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B2 AND P.BORN_DATE < :B1 THEN 1 ELSE 0 END) AS R4,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B7 AND P.BORN_DATE < :B2 THEN 1 ELSE 0 END) AS R5,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B18 AND P.BORN_DATE < :B7 THEN 1 ELSE 0 END) AS R6,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE >= :B65 AND P.BORN_DATE < :B18 THEN 1 ELSE 0 END) AS R7,"
    " SUM(CASE WHEN P.ZOSL = 1 AND P.BORN_DATE < :B65 THEN 1 ELSE 0 END) AS R8,"
    " SUM(CASE WHEN P.BORN_DATE >= :B1 AND P.CH_REG_DATE IS NOT NULL AND P.CH_UNREG_DATE IS NULL"
    "  THEN 1 ELSE 0 END) AS R12,"
    " SUM(CASE WHEN P.BORN_DATE >= :B2 AND P.BORN_DATE < :B1 AND P.CH_REG_DATE IS NOT NULL"
    "  AND P.CH_UNREG_DATE IS NULL THEN 1 ELSE 0 END) AS R14,"
    " SUM(CASE WHEN EXISTS (SELECT 1 FROM PREGAN G WHERE G.PATIENT_ID = P.PATIENT_ID"
    "  AND G.INCL_REGISTER_DATE IS NOT NULL AND G.EXCL_REGISTER_DATE IS NULL) THEN 1 ELSE 0 END) AS R21,"
    " SUM(CASE WHEN P.DISPANS = 1 THEN 1 ELSE 0 END) AS R24"
    " FROM PATIENT P WHERE %REGISTERED%";

// Sheets of the period, one pass over AMBULATLIST with their persons. %OTHER% is the other-region condition (or a
// plain FALSE when the doctor has no region codes).
const char* const kSheets =
    "SELECT"
    " SUM(CASE WHEN %ACT% AND %INS% AND %WOMAN% AND P.BORN_DATE >= :B65 AND P.BORN_DATE < :B60 THEN 1 ELSE 0 END) AS F3,"
    " SUM(CASE WHEN %ACT% AND %INS% AND %MAN% AND P.BORN_DATE >= :B65 AND P.BORN_DATE < :B63 THEN 1 ELSE 0 END) AS F4,"
    // The exempt of 60 to 65 and over 65 are counted of either sex and of any age within the band.
    " SUM(CASE WHEN %ACT% AND %INS% AND P.FREE_OFCHARGE = 1 AND P.BORN_DATE >= :B65 AND P.BORN_DATE < :B60"
    "  THEN 1 ELSE 0 END) AS F5,"
    " SUM(CASE WHEN %ACT% AND %INS% AND %WOMAN% AND P.BORN_DATE < :B65 THEN 1 ELSE 0 END) AS F8,"
    " SUM(CASE WHEN %ACT% AND %INS% AND %MAN% AND P.BORN_DATE < :B65 THEN 1 ELSE 0 END) AS F9,"
    " SUM(CASE WHEN %ACT% AND %INS% AND P.FREE_OFCHARGE = 1 AND P.BORN_DATE < :B65 THEN 1 ELSE 0 END) AS F10,"
    " SUM(CASE WHEN %ACT% AND YES(A.PROFILAKT_OBS) AND P.BORN_DATE >= :B1 THEN 1 ELSE 0 END) AS R13,"
    " SUM(CASE WHEN %ACT% AND YES(A.PROFILAKT_OBS) AND P.BORN_DATE >= :B2 AND P.BORN_DATE < :B1 THEN 1 ELSE 0 END) AS R15,"
    " SUM(CASE WHEN %ACT% AND YES(A.PROFILAKT_OBS) AND P.BORN_DATE >= :B7 AND P.BORN_DATE < :B2 THEN 1 ELSE 0 END) AS R16,"
    " SUM(CASE WHEN %ACT% AND YES(A.PROFILAKT_OBS) AND P.BORN_DATE >= :B18 AND P.BORN_DATE < :B7 THEN 1 ELSE 0 END) AS R17,"
    " SUM(CASE WHEN %ACT% AND P.BORN_DATE >= :B18 THEN"
    "  (CASE WHEN A.IMMUNTYPE_ID IS NOT NULL THEN 1 ELSE 0 END) + (CASE WHEN A.IMMUNTYPE_ID1 IS NOT NULL THEN 1 ELSE 0 END)"
    "  + (CASE WHEN A.IMMUNTYPE_ID2 IS NOT NULL THEN 1 ELSE 0 END) + (CASE WHEN A.IMMUNTYPE_ID3 IS NOT NULL THEN 1 ELSE 0 END)"
    "  ELSE 0 END) AS R18,"
    " SUM(CASE WHEN %ACT% THEN %ADULTIMMUN% ELSE 0 END) AS R27,"
    " SUM(CASE WHEN %ACT% AND A.COMMPROG_NUM = '01' AND YES(A.PROFILAKT_OBS) THEN 1 ELSE 0 END) AS R22,"
    " SUM(CASE WHEN %ACT% AND YES(A.DISP_OBS) THEN 1 ELSE 0 END) AS R25,"
    " SUM(CASE WHEN %ACT% AND NO(A.DISP_OBS) AND YES(A.NOT_DISPANS_18) AND P.BORN_DATE < :B18"
    "  THEN 1 ELSE 0 END) AS R26,"
    " SUM(CASE WHEN %OTHER% THEN 1 ELSE 0 END) AS R28,"
    // Every sheet of the period outside the programmes and not paid by the patient, whoever the person; the
    // adult immunisations and the other-region visits are taken off this count afterwards.
    " SUM(CASE WHEN NO(A.PROFILAKT_OBS) AND NO(A.DISP_OBS) AND NO(A.PAY_OBSERV) AND A.COMMPROG_NUM IS NULL"
    "  THEN 1 ELSE 0 END) AS X"
    " FROM AMBULATLIST A"
    " LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID"
    " LEFT JOIN CODEIMMUNIZATIONS I0 ON I0.IMMUNPROG_ID = A.IMMUNTYPE_ID AND %ADULTCODE0%"
    " LEFT JOIN CODEIMMUNIZATIONS I1 ON I1.IMMUNPROG_ID = A.IMMUNTYPE_ID1 AND %ADULTCODE1%"
    " LEFT JOIN CODEIMMUNIZATIONS I2 ON I2.IMMUNPROG_ID = A.IMMUNTYPE_ID2 AND %ADULTCODE2%"
    " LEFT JOIN CODEIMMUNIZATIONS I3 ON I3.IMMUNPROG_ID = A.IMMUNTYPE_ID3 AND %ADULTCODE3%"
    " WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E";

QString sheetStatement(bool otherRegions)
{
    QString sql = QString::fromLatin1(kSheets);
    sql.replace(QStringLiteral("%ACT%"), QStringLiteral("P.PAT_ACTIV = 1"));
    sql.replace(QStringLiteral("%INS%"), QStringLiteral("P.ZOSL = 1"));
    sql.replace(QStringLiteral("%WOMAN%"), QStringLiteral("P.SEX IN (:W1, :W2)"));
    // A Latin "M" typed for the Cyrillic one is a man all the same.
    sql.replace(QStringLiteral("%MAN%"), QStringLiteral("P.SEX IN (:M1, :M2, :M3)"));
    sql.replace(QStringLiteral("%ADULTIMMUN%"),
                QStringLiteral("((CASE WHEN I0.IMMUNPROG_ID IS NOT NULL THEN 1 ELSE 0 END)"
                               " + (CASE WHEN I1.IMMUNPROG_ID IS NOT NULL THEN 1 ELSE 0 END)"
                               " + (CASE WHEN I2.IMMUNPROG_ID IS NOT NULL THEN 1 ELSE 0 END)"
                               " + (CASE WHEN I3.IMMUNPROG_ID IS NOT NULL THEN 1 ELSE 0 END))"));
    for (int i = 0; i < 4; ++i)
        sql.replace(QStringLiteral("%ADULTCODE%1%").arg(i),
                    QStringLiteral("I%1.IMMUNPROG_CODE IN ('35', '36', '37', '38', '39', '40')").arg(i));
    sql.replace(QStringLiteral("%OTHER%"),
                otherRegions ? QStringLiteral("(P.LOC_RZOK IS NOT NULL AND P.LOC_RZOK <> '' AND P.HELT_REGION IS NOT NULL"
                                              " AND P.HELT_REGION <> '' AND (P.LOC_RZOK <> :FUND OR P.HELT_REGION <> :REGION)"
                                              " AND NO(A.PAY_OBSERV))")
                             : QStringLiteral("1 = 0"));
    return withSheetFlags(sql);
}

qint64 number(const db::Query& q, const char* column)
{
    const QVariant v = q.field(QString::fromLatin1(column));
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;  // a sum over no rows is null: nothing counted
}

}  // namespace

StatementCounts StatementFigures::count(const QDate& from, const QDate& to, int doctorId)
{
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    StatementCounts c;

    auto bindBounds = [&](db::Query& q, std::initializer_list<int> years) {
        for (int n : years) q.bind(QStringLiteral("B%1").arg(n), StatementPeriod::bound(to, n));
    };

    {
        db::Query q(db_, tra);
        q.setSql(QString::fromLatin1(kPersons).replace(QStringLiteral("%REGISTERED%"), patients::onRegister(QStringLiteral("P"))));
        bindBounds(q, {1, 2, 7, 18, 65});
        q.open();
        for (int row : {2, 3, 4, 5, 6, 7, 8, 12, 14, 21, 24})
            c.grid1[row] = number(q, QStringLiteral("R%1").arg(row).toLatin1().constData());
    }

    const QVariantMap doctor =
        db::firstRow(tra, QStringLiteral("SELECT LOC_RZOK, HELT_REG FROM DOCTORS WHERE PROFF_ID = ?"), {doctorId});
    const QVariant fund = doctor.value(QStringLiteral("LOC_RZOK"));
    const QVariant region = doctor.value(QStringLiteral("HELT_REG"));
    const bool otherRegions = fund.isValid() && !fund.isNull() && region.isValid() && !region.isNull();

    {
        db::Query q(db_, tra);
        q.setSql(sheetStatement(otherRegions));
        bindBounds(q, {1, 2, 7, 18, 60, 63, 65});
        q.bind(QStringLiteral("S"), from);
        q.bind(QStringLiteral("E"), to);
        q.bind(QStringLiteral("W1"), QStringLiteral("Ж"));
        q.bind(QStringLiteral("W2"), QStringLiteral("ж"));
        q.bind(QStringLiteral("M1"), QStringLiteral("М"));
        q.bind(QStringLiteral("M2"), QStringLiteral("м"));
        q.bind(QStringLiteral("M3"), QStringLiteral("M"));
        if (otherRegions) {
            q.bind(QStringLiteral("FUND"), fund.toString());
            q.bind(QStringLiteral("REGION"), region.toString());
        }
        q.open();
        for (int row : {3, 4, 5, 8, 9, 10}) c.grid6[row] = number(q, QStringLiteral("F%1").arg(row).toLatin1().constData());
        for (int row : {13, 15, 16, 17, 18, 22, 25, 26, 27})
            c.grid1[row] = number(q, QStringLiteral("R%1").arg(row).toLatin1().constData());
        const qint64 otherRegionVisits = otherRegions ? number(q, "R28") : 0;
        if (otherRegions) c.grid1[28] = otherRegionVisits;
        // X less the adult immunisations and less the other-region visits, each subtracted whole: a sheet in
        // both counts, or one that X never held, still takes its share off, and the row may go below nought.
        c.grid1[32] = number(q, "X") - c.grid1[27] - otherRegionVisits;
    }
    tra.commit();

    c.grid1[9] = c.grid1[2] + c.grid1[7] + c.grid1[8];
    c.grid6[1] = c.grid1[7];
    c.grid6[2] = c.grid6[3] + c.grid6[4];
    c.grid6[6] = c.grid1[8];
    c.grid6[7] = c.grid6[8] + c.grid6[9];
    // The exempt of either sex are taken off the women and the men who pay: the count may go below nought.
    c.feeCount = c.grid6[2] + c.grid6[7] - c.grid6[5] - c.grid6[10];
    return c;
}

}  // namespace quorvel::fundreports
