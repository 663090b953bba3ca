#include "fundreports/ReferralFigures.h"

#include <QStringList>

#include "fundreports/StatementPeriod.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

using text::Decimal;

namespace {

// The four specialist-referral slots of a sheet: referral number, speciality code, link.
struct Slot {
    const char* number;
    const char* speciality;
    const char* link;
};
constexpr Slot kSlots[] = {{"MED_NAP_1", "SIMP_NUM_1", "SIMP_NAP1_ID"},
                           {"MED_NAP_2", "SIMP_NUM_2", "SIMP_NAP2_ID"},
                           {"MED_NAP_5", "SIMP_NUM_5", "SIMP_NAP3_ID"},
                           {"MED_NAP_6", "SIMP_NUM_6", "SIMP_NAP4_ID"}};

// Grid rows counted per slot and the referral type each counts.
struct TypeRow {
    int row;
    int type;
};
constexpr TypeRow kTypeRows[] = {{3, 2}, {4, 4}, {5, 7}, {6, 3}, {7, 11}, {8, 12}, {22, 9}, {23, 10}};

// Laboratory-test money rows by the referral's type.
struct TestRow {
    int row;
    const char* type;
};
constexpr TestRow kTestRows[] = {{10, "1"}, {11, "2"}, {12, "4"}, {13, "6"}, {14, "7"},
                                 {15, "8"}, {16, "9"}, {17, "10"}, {18, "13"}};

const char* const kPaediatric = "'33', '34', '17', '35', '36', '38', '39', '50', '51', '52', '53', '54'";
const char* const kAnaesthesiology = "'89.07', '05.31', 'Z01.5', '39.96'";

const char* const kTestLinks[] = {"OBS_MED_NAP1_ID", "OBS_MED_NAP2_ID", "OBS_MED_NAP3_ID",
                                  "OBS_MED_NAP4_ID", "OBS_MED_NAP5_ID", "OBS_MED_NAP6_ID"};

qint64 count(const db::Query& q, const QString& column)
{
    const QVariant v = q.field(column);
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;  // a sum over no rows is null: nothing
}

Decimal money(const db::Query& q, const QString& column)
{
    return Decimal::fromDatabase(q.field(column)).value_or(Decimal());
}

QString trimmed(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

}  // namespace

QString ReferralFigures::personsStatement()
{
    // Persons on the list and insured; the bands of rows 2 to 7 split them by birth date, each person in one.
    return QStringLiteral(
        "SELECT"
        " SUM(CASE WHEN P.BORN_DATE >= :B18 THEN 1 ELSE 0 END) AS R1,"
        " SUM(CASE WHEN P.BORN_DATE >= :B1 THEN 1 ELSE 0 END) AS R2,"
        " SUM(CASE WHEN P.BORN_DATE >= :B2 AND P.BORN_DATE < :B1 THEN 1 ELSE 0 END) AS R3,"
        " SUM(CASE WHEN P.BORN_DATE >= :B7 AND P.BORN_DATE < :B2 THEN 1 ELSE 0 END) AS R4,"
        " SUM(CASE WHEN P.BORN_DATE >= :B18 AND P.BORN_DATE < :B7 THEN 1 ELSE 0 END) AS R5,"
        " SUM(CASE WHEN P.BORN_DATE >= :B65 AND P.BORN_DATE < :B18 THEN 1 ELSE 0 END) AS R6,"
        " SUM(CASE WHEN P.BORN_DATE < :B65 THEN 1 ELSE 0 END) AS R7"
        " FROM PATIENT P WHERE %1 AND P.ZOSL = 1")
        .arg(patients::onRegister(QStringLiteral("P")));
}

QString ReferralFigures::sheetStatement()
{
    // One pass over the window's sheets with their referrals joined per slot. A slot counts only when its
    // referral number is there; two slots of one sheet with the same type count twice, as the fund's form does.
    QStringList columns;
    auto perSlot = [](const QString& pattern) {
        QStringList parts;
        int n = 1;
        for (const Slot& s : kSlots) {
            QString part = pattern;
            part.replace(QStringLiteral("%NUM%"), QStringLiteral("A.") + QString::fromLatin1(s.number));
            part.replace(QStringLiteral("%SPECIALITY%"), QStringLiteral("A.") + QString::fromLatin1(s.speciality));
            part.replace(QStringLiteral("%S%"), QStringLiteral("S%1").arg(n++));
            parts << part;
        }
        return QStringLiteral("SUM(") + parts.join(QStringLiteral(" + ")) + QStringLiteral(")");
    };
    const QString child = QStringLiteral("%SPECIALITY% IN (%1) AND P.BORN_DATE > :CHILD").arg(QString::fromLatin1(kPaediatric));
    // The fund's rule: a type-1 referral is row 21 when it is a paediatric referral of a child, row 2 when it is
    // not, and in neither row when the database cannot tell (three-valued logic: no speciality code for a child, a
    // paediatric speciality without a birth date) or when the sheet's patient row is missing.
    const QString typeOne =
        QStringLiteral("CASE WHEN %NUM% IS NOT NULL AND %S%.CONSULT_NO_DISP = 1 AND P.PATIENT_ID IS NOT NULL AND ");
    columns << perSlot(typeOne + QStringLiteral("NOT (") + child + QStringLiteral(") THEN 1 ELSE 0 END")) +
                   QStringLiteral(" AS R2");
    columns << perSlot(typeOne + QStringLiteral("(") + child + QStringLiteral(") THEN 1 ELSE 0 END")) +
                   QStringLiteral(" AS R21");
    for (const TypeRow& t : kTypeRows)
        columns << perSlot(QStringLiteral("CASE WHEN %NUM% IS NOT NULL AND %S%.CONSULT_NO_DISP = %1 THEN 1 ELSE 0 END")
                               .arg(t.type)) +
                       QStringLiteral(" AS R%1").arg(t.row);
    columns << QStringLiteral(
        "SUM((CASE WHEN A.LKK_SIMP_1 IS NOT NULL THEN 1 ELSE 0 END) + (CASE WHEN A.LKK_SIMP_2 IS NOT NULL THEN 1 ELSE 0 END)"
        " + (CASE WHEN A.LKK_SIMP_3 IS NOT NULL THEN 1 ELSE 0 END) + (CASE WHEN A.LKK_SIMP_4 IS NOT NULL THEN 1 ELSE 0 END)"
        " + (CASE WHEN A.LKK_SIMP_5 IS NOT NULL THEN 1 ELSE 0 END)) AS R24");
    columns << QStringLiteral(
                   "SUM((CASE WHEN V1.CONSULT_NO_DISP = 1 AND V1.OBS_VSDCODE IN (%1) THEN 1 ELSE 0 END)"
                   " + (CASE WHEN V2.CONSULT_NO_DISP = 1 AND V2.OBS_VSDCODE IN (%1) THEN 1 ELSE 0 END)) AS R26")
                   .arg(QString::fromLatin1(kAnaesthesiology));
    columns << QStringLiteral(
        "SUM((CASE WHEN V1.CONSULT_NO_DISP = 4 THEN 1 ELSE 0 END) + (CASE WHEN V2.CONSULT_NO_DISP = 4 THEN 1 ELSE 0 END))"
        " AS R27");

    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM AMBULATLIST A");
    int n = 1;
    for (const Slot& s : kSlots)
        sql += QStringLiteral(" LEFT JOIN NAP_TO_SIMP S%1 ON S%1.SIMP_NAP_ID = A.%2").arg(n++).arg(QString::fromLatin1(s.link));
    sql += QStringLiteral(" LEFT JOIN NAP_TO_VSD V1 ON V1.VSD_NAP_ID = A.VSD_NAP1_ID"
                          " LEFT JOIN NAP_TO_VSD V2 ON V2.VSD_NAP_ID = A.VSD_NAP2_ID"
                          " LEFT JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID"
                          " WHERE A.OBSERV_DATA >= :F AND A.OBSERV_DATA <= :T");
    return sql;
}

namespace {

// How many slot links of the sheets point at the referral M: a referral linked from two slots counts twice.
QString testLinks()
{
    QStringList parts;
    for (const char* link : kTestLinks)
        parts << QStringLiteral("(SELECT COUNT(*) FROM AMBULATLIST A WHERE A.%1 = M.NAP_ID)").arg(QString::fromLatin1(link));
    return parts.join(QStringLiteral(" + "));
}

// How many sheets link the referral R through any of the given columns: two links of one sheet count once. Each
// column is looked up through its own index; a sheet found through a later column is left out when an earlier one
// of the same sheet already holds the referral.
QString anyLink(const QStringList& links, const char* key)
{
    QStringList parts;
    for (int i = 0; i < links.size(); ++i) {
        QString part = QStringLiteral("(SELECT COUNT(*) FROM AMBULATLIST A WHERE A.%1 = R.%2").arg(links[i], QString::fromLatin1(key));
        for (int j = 0; j < i; ++j)
            part += QStringLiteral(" AND A.%1 IS DISTINCT FROM R.%2").arg(links[j], QString::fromLatin1(key));
        parts << part + QLatin1Char(')');
    }
    return QLatin1Char('(') + parts.join(QStringLiteral(" + ")) + QLatin1Char(')');
}

}  // namespace

QString ReferralFigures::testsStatement()
{
    // Laboratory money by the referral's own date, whatever the date of the sheet that issued it.
    return QStringLiteral("SELECT M.DOC_TYPE AS T, SUM(M.PRICE * (%1)) AS V FROM MEDNAPRAVL M"
                          " WHERE M.NAP_DATE >= :F AND M.NAP_DATE <= :T GROUP BY M.DOC_TYPE")
        .arg(testLinks());
}

QString ReferralFigures::usedSpecialistStatement()
{
    return QStringLiteral("SELECT SUM(CASE WHEN T IN (1, 2) THEN N ELSE 0 END) AS U0,"
                          " SUM(CASE WHEN T = 4 THEN N ELSE 0 END) AS U1, SUM(CASE WHEN T = 7 THEN N ELSE 0 END) AS U2"
                          " FROM (SELECT R.CONSULT_NO_DISP AS T, %1 AS N FROM NAP_TO_SIMP R"
                          " WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T AND R.CONSULT_NO_DISP IN (1, 2, 4, 7))")
        .arg(anyLink({QStringLiteral("SIMP_NAP1_ID"), QStringLiteral("SIMP_NAP2_ID"), QStringLiteral("SIMP_NAP3_ID"),
                      QStringLiteral("SIMP_NAP4_ID")},
                     "SIMP_NAP_ID"));
}

QString ReferralFigures::usedTestsStatement()
{
    QStringList links;
    for (const char* l : kTestLinks) links << QString::fromLatin1(l);
    return QStringLiteral("SELECT SUM(CASE WHEN T IN ('1', '2', '6', '8', '13') THEN V END) AS U0,"
                          " SUM(CASE WHEN T = '4' THEN V END) AS U1, SUM(CASE WHEN T = '7' THEN V END) AS U2,"
                          " SUM(CASE WHEN T = '9' THEN V END) AS U3, SUM(CASE WHEN T = '10' THEN V END) AS U4"
                          " FROM (SELECT TRIM(R.DOC_TYPE) AS T, R.PRICE * %1 AS V FROM MEDNAPRAVL R"
                          " WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T"
                          " AND TRIM(R.DOC_TYPE) IN ('1', '2', '6', '8', '13', '4', '7', '9', '10'))")
        .arg(anyLink(links, "NAP_ID"));
}

QString ReferralFigures::usedSpecialisedStatement()
{
    // A referral without a type is of none of the three rows, not even "any other".
    return QStringLiteral("SELECT SUM(CASE WHEN T = 4 THEN N ELSE 0 END) AS U0, SUM(CASE WHEN T = 7 THEN N ELSE 0 END) AS U1,"
                          " SUM(CASE WHEN NOT (T = 7 OR T = 4) THEN N ELSE 0 END) AS U2"
                          " FROM (SELECT R.CONSULT_NO_DISP AS T, %1 AS N FROM NAP_TO_VSD R"
                          " WHERE R.NAP_DATE >= :F AND R.NAP_DATE <= :T)")
        .arg(anyLink({QStringLiteral("VSD_NAP1_ID"), QStringLiteral("VSD_NAP2_ID")}, "VSD_NAP_ID"));
}

ReferralColumn ReferralFigures::column(db::Transaction& tra, const QDate& from, const QDate& to, const QDate& child)
{
    ReferralColumn c;
    {
        db::Query q(db_, tra);
        q.setSql(sheetStatement());
        q.bind(QStringLiteral("F"), from);
        q.bind(QStringLiteral("T"), to);
        q.bind(QStringLiteral("CHILD"), child);
        q.open();
        for (int row : {2, 3, 4, 5, 6, 7, 8, 21, 22, 23, 24, 26, 27}) c.counts[row] = count(q, QStringLiteral("R%1").arg(row));
    }
    // Rows 6 to 8 stand apart from the referrals of row 1.
    c.counts[1] = c.counts[2] + c.counts[3] + c.counts[4] + c.counts[5];
    c.counts[25] = c.counts[26] + c.counts[27];

    for (int row = 9; row <= 18; ++row) c.money[row] = Decimal();
    db::Query q(db_, tra);
    q.setExactDecimals(true);
    q.setSql(testsStatement());
    q.bind(QStringLiteral("F"), from);
    q.bind(QStringLiteral("T"), to);
    q.open();
    for (; !q.eof(); q.next()) {
        const Decimal value = money(q, QStringLiteral("V"));
        const QString type = trimmed(q.field(QStringLiteral("T")));
        c.money[9] += value;  // every type, those without a row of their own included
        for (const TestRow& t : kTestRows)
            if (type == QLatin1String(t.type)) c.money[t.row] += value;
    }
    return c;
}

CorrectionFigures ReferralFigures::correction(const QDate& monthFrom, const QDate& monthTo, const QDate& quarterFrom,
                                              const QDate& quarterTo)
{
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    CorrectionFigures f;
    {
        db::Query q(db_, tra);
        q.setSql(personsStatement());
        for (int n : {1, 2, 7, 18, 65}) q.bind(QStringLiteral("B%1").arg(n), StatementPeriod::bound(monthTo, n));
        q.open();
        for (int row = 1; row <= 7; ++row) f.persons[row] = count(q, QStringLiteral("R%1").arg(row));
    }
    f.persons[8] = f.persons[1] + f.persons[6] + f.persons[7];

    // The child bound comes from the month's end for both columns, wherever the quarter lies.
    const QDate child = StatementPeriod::bound(monthTo, 18);
    f.month = column(tra, monthFrom, monthTo, child);
    f.quarter = column(tra, quarterFrom, quarterTo, child);
    tra.commit();
    return f;
}

StandardsUsed ReferralFigures::used(const QDate& begin, const QDate& end)
{
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    StandardsUsed u;
    auto run = [&](const QString& sql, bool exact, auto&& read) {
        db::Query q(db_, tra);
        q.setExactDecimals(exact);
        q.setSql(sql);
        q.bind(QStringLiteral("F"), begin);
        q.bind(QStringLiteral("T"), end);
        q.open();
        read(q);
    };
    run(usedSpecialistStatement(), false, [&](const db::Query& q) {
        for (int i = 0; i < 3; ++i) u.specialist[i] = count(q, QStringLiteral("U%1").arg(i));
    });
    run(usedTestsStatement(), true, [&](const db::Query& q) {
        for (int i = 0; i < 5; ++i) u.tests[i] = money(q, QStringLiteral("U%1").arg(i));
    });
    run(usedSpecialisedStatement(), false, [&](const db::Query& q) {
        for (int i = 0; i < 3; ++i) u.specialised[i] = count(q, QStringLiteral("U%1").arg(i));
    });
    tra.commit();
    return u;
}

}  // namespace quorvel::fundreports
