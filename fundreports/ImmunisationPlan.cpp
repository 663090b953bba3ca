/*
 * Counts, for a period, how many persons were due for, released from and given each kind of
 * immunisation, and how many were listed and examined in each age band. The window functions turn
 * ages into ranges of birth dates, the table in kinds() says which window and columns belong to
 * each kind, and count() builds its SQL from both. Four statements share one transaction and fill
 * ImmunisationFigures: kinds by table position, bands by row number less one. The subtotal and
 * total rows are not computed here.
 */
#include "fundreports/ImmunisationPlan.h"

#include <QStringList>
#include <vector>

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"

namespace quorvel::fundreports {

namespace immunisation {

// A whole calendar year of births, whatever the month: n = 7 with a start in 2024 gives all of
// 2016, the children who turn 8 in 2024.
DateWindow yearPeriod(int n, const QDate& start)
{
    const int year = start.year() - n - 1;
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
}

// For n = 2 and March 2024 this is 1 December 2023 to 31 January 2024. addMonths falls back to the
// last day of a shorter month, so 31 May 2024 less 3 months is 29 February.
DateWindow monthPeriod(int n, const QDate& start, const QDate& end)
{
    return {start.addMonths(-(n + 1)), end.addMonths(-n)};
}

// Examples for March 2024: the first window is all of February 2022, the second 1 April to 31
// August 2023, and the third 1 February to 30 April 2022.
DateWindow month24Period(const QDate& start, const QDate& end) { return {start.addMonths(-25), end.addMonths(-25)}; }
DateWindow month710Period(const QDate& start, const QDate& end) { return {start.addMonths(-11), end.addMonths(-7)}; }
DateWindow month2224Period(const QDate& start, const QDate& end) { return {start.addMonths(-25), end.addMonths(-23)}; }

// Goes back to the first of the month: a start of 15 March 2024 gives 1 March 2006.
QDate ageFloor(const QDate& start) { return QDate(start.year() - 18, start.month(), 1); }

// Row numbers are those of the printed grid; row 5, the subtotal, has no band and must not be
// passed. The bands touch without overlapping: for 1 March 2024, row 1 begins on 1 March 2023 and
// row 2 ends on 28 February 2023. Births after the start fall in none.
DateWindow band(int row, const QDate& start)
{
    // A(n): the same day n years before the start, 29 February becoming 28 February in a common year.
    auto a = [&](int n) { return start.addYears(-n); };
    switch (row) {
    case 1: return {a(1), start};
    case 2: return {a(2), a(1).addDays(-1)};
    case 3: return {a(7), a(2).addDays(-1)};
    case 4: return {a(18), a(7).addDays(-1)};
    // Everyone older, with no lower limit: the invalid date is never bound.
    default: return {QDate(), a(18).addDays(-1)};
    }
}

}  // namespace immunisation

namespace {

using namespace immunisation;

enum class Window { Month, M24, M710, M2224, Year };

// One dose: the birth window in which it is due and the PATIENT column that records it. Only Month
// and Year use n; the other windows have fixed offsets and carry 0.
struct Dose {
    Window window;
    int n;
    const char* column;
};

struct Kind {
    const char* code;
    std::vector<Dose> doses;
    std::vector<const char*> releases;  // dose columns whose "_VP" and "_TP" columns release from the kind
};

// The position in this table is the first index of f.kinds and the number in the column aliases,
// and count() loops to a fixed 10, so adding or moving a kind touches all of these. Releases are
// listed apart from doses because they can differ: kind 01 has two doses but one release column.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> k{
        {"01", {{Window::Month, 1, "HEPAT_B_FIRSTM"}, {Window::Month, 6, "HEPAT_B_SIXTM"}}, {"HEPAT_B_SIXTM"}},
        {"02",
         {{Window::M710, 0, "TUBERK_7M_10M"}, {Window::Year, 7, "TUBERK_7YEAR"}, {Window::Year, 11, "TUBERK_11YEAR"},
          {Window::Year, 17, "TUBERK_17YEAR"}},
         {"TUBERK_7M_10M", "TUBERK_7YEAR", "TUBERK_11YEAR", "TUBERK_17YEAR"}},
        {"03", {{Window::M710, 0, "MANTU_7M_10M"}}, {"MANTU_7M_10M"}},
        {"04",
         {{Window::Month, 2, "POLIOMEL_SECONDM"}, {Window::Month, 3, "POLIOMEL_THIRDM"}, {Window::Month, 4, "POLIOMEL_FORTHM"},
          {Window::Month, 14, "POLIOMEL_FORTHEENM"}, {Window::Year, 7, "POLIOMEL_7YEAR"}, {Window::M2224, 0, "POLIOMEL_22M_24M"}},
         {"POLIOMEL_SECONDM", "POLIOMEL_THIRDM", "POLIOMEL_FORTHM", "POLIOMEL_FORTHEENM", "POLIOMEL_7YEAR", "POLIOMEL_22M_24M"}},
        {"05",
         {{Window::Month, 2, "DTK_SECONDM"}, {Window::Month, 3, "DTK_THIRDM"}, {Window::Month, 4, "DTK_FORTHM"},
          {Window::M24, 0, "DTK_24M"}},
         {"DTK_SECONDM", "DTK_THIRDM", "DTK_FORTHM", "DTK_24M"}},
        {"06", {{Window::Year, 7, "DT_7YEAR"}}, {"DT_7YEAR"}},
        {"07",
         {{Window::Year, 12, "TD_12YEAR"}, {Window::Year, 17, "TD_17YEAR"}, {Window::Year, 25, "TD_25YEAR"},
          {Window::Year, 35, "TD_35YEAR"}},
         {"TD_12YEAR", "TD_17YEAR", "TD_25YEAR", "TD_35YEAR"}},
        {"08",
         {{Window::Year, 45, "T_45YEAR"}, {Window::Year, 55, "T_55YEAR"}, {Window::Year, 65, "T_65YEAR"},
          {Window::Year, 75, "T_75YEAR"}, {Window::Year, 85, "T_85YEAR"}, {Window::Year, 95, "T_95YEAR"},
          {Window::Year, 105, "T_105YEAR"}},
         {"T_45YEAR", "T_55YEAR", "T_65YEAR", "T_75YEAR", "T_85YEAR", "T_95YEAR", "T_105YEAR"}},
        {"09", {{Window::Month, 13, "MPR_THRTEENM"}}, {"MPR_THRTEENM"}},
        {"10", {{Window::Year, 12, "MP_12YEAR"}}, {"MP_12YEAR"}},
    };
    return k;
}

DateWindow windowOf(const Dose& d, const QDate& s, const QDate& e)
{
    switch (d.window) {
    case Window::Month: return monthPeriod(d.n, s, e);
    case Window::M24: return month24Period(s, e);
    case Window::M710: return month710Period(s, e);
    case Window::M2224: return month2224Period(s, e);
    case Window::Year: return yearPeriod(d.n, s);
    }
    return {};
}

// SUM over no rows gives NULL in SQL, so an empty selection is read as 0.
qint64 number(const db::Query& q, const QString& column)
{
    const QVariant v = q.field(column);
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

// Row 6 is open downwards and its text has no :L6, which is why bindBands leaves that name out.
QString bandTest(int row, QStringList& names)
{
    const QString lo = QStringLiteral("L%1").arg(row), hi = QStringLiteral("H%1").arg(row);
    names << lo << hi;
    if (row == 6) return QStringLiteral("P.BORN_DATE <= :%1").arg(hi);
    return QStringLiteral("P.BORN_DATE >= :%1 AND P.BORN_DATE <= :%2").arg(lo, hi);
}

}  // namespace

ImmunisationFigures ImmunisationPlan::count(const QDate& start, const QDate& end)
{
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    ImmunisationFigures f;

    // Due and released, one pass over the persons at or above the age floor (on the list or not). Every window
    // and its dates are bound values; the statement's shape comes from the table of kinds alone.
    {
        QStringList columns;
        QVariantList params;
        // Adds its two dates to params at the moment the text is made. The markers are positional,
        // so the pieces of SQL must be joined in the order in which they were created.
        auto inWindow = [&](const DateWindow& w) {
            params << w.first << w.second;
            return QStringLiteral("P.BORN_DATE BETWEEN ? AND ?");
        };
        int k = 0;
        for (const Kind& kind : kinds()) {
            // The doses are joined by OR inside one CASE, so a person missing several doses of a
            // kind is counted once. A dose counts as missing when its column is NULL or 0.
            QStringList due;
            for (const Dose& d : kind.doses) {
                const QString test = inWindow(windowOf(d, start, end));
                due << QStringLiteral("(%1 AND (P.%2 IS NULL OR P.%2 = 0))").arg(test, QString::fromLatin1(d.column));
            }
            columns << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS D%2").arg(due.join(QStringLiteral(" OR "))).arg(k);
            for (const char* suffix : {"_VP", "_TP"}) {
                QStringList windows, released;
                // The windows are made anew for each suffix, since each occurrence in the SQL
                // needs its own bound dates. Any window goes with any release of the kind: a child
                // in the DTK_THIRDM window with DTK_SECONDM_VP = 1 counts as released.
                for (const Dose& d : kind.doses) windows << inWindow(windowOf(d, start, end));
                for (const char* r : kind.releases)
                    released << QStringLiteral("P.%1%2 = 1").arg(QString::fromLatin1(r), QString::fromLatin1(suffix));
                columns << QStringLiteral("SUM(CASE WHEN (%1) AND (%2) THEN 1 ELSE 0 END) AS %3%4")
                               .arg(windows.join(QStringLiteral(" OR ")), released.join(QStringLiteral(" OR ")),
                                    QString::fromLatin1(suffix + 1))
                               .arg(k);
            }
            ++k;
        }
        // Bound last because the WHERE clause follows the column list. The floor also cuts into
        // windows: for March 2024 the 17-year doses cover births of 2006, of which only those from
        // 1 March count.
        params << ageFloor(start);
        db::Query q(db_, tra);
        q.setSql(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM PATIENT P WHERE P.BORN_DATE >= ?"));
        q.setParams(params);
        q.open();
        // Index 1 is left for the immunised persons, which the next statement supplies.
        for (int i = 0; i < 10; ++i) {
            f.kinds[i][0] = number(q, QStringLiteral("D%1").arg(i));
            f.kinds[i][2] = number(q, QStringLiteral("VP%1").arg(i));
            f.kinds[i][3] = number(q, QStringLiteral("TP%1").arg(i));
        }
    }

    // Immunised: persons with a sheet of the period that records the kind in any of the three slots read here.
    {
        db::Query q(db_, tra);
        // The join can match a sheet up to three times, once for each slot, and a person can have
        // several sheets; DISTINCT still counts the person once for each code.
        q.setSql(QStringLiteral(
            "SELECT C.IMMUNPROG_CODE AS CODE, COUNT(DISTINCT A.PATIENT_ID) AS N FROM AMBULATLIST A"
            " JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID"
            " JOIN CODEIMMUNIZATIONS C ON C.IMMUNPROG_ID = A.IMMUNTYPE_ID OR C.IMMUNPROG_ID = A.IMMUNTYPE_ID1"
            " OR C.IMMUNPROG_ID = A.IMMUNTYPE_ID2"
            " WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E AND P.BORN_DATE >= :F GROUP BY C.IMMUNPROG_CODE"));
        q.bind(QStringLiteral("S"), start);
        q.bind(QStringLiteral("E"), end);
        q.bind(QStringLiteral("F"), ageFloor(start));
        q.open();
        for (; !q.eof(); q.next()) {
            const QString code = q.field(QStringLiteral("CODE")).toString().trimmed();
            // Codes outside the table are dropped. Adding rather than assigning joins groups whose
            // codes become equal once trimmed.
            for (int i = 0; i < 10; ++i)
                if (code == QLatin1String(kinds()[i].code)) f.kinds[i][1] += number(q, QStringLiteral("N"));
        }
    }

    // Persons on the list by band, then the period's prophylactic examinations of each band.
    {
        QStringList names, persons, exams;
        // True for sheets whose leading diagnosis is not V20.2. If LEAD_MKB is NULL and the code
        // exists in MKB_CODE, the test is unknown and the sheet is left out.
        const QString sound = QStringLiteral("NOT (A.LEAD_MKB IN (SELECT M.MKB_ID FROM MKB_CODE M WHERE M.MKB_CODE = 'V20.2'))");
        for (int row : {1, 2, 3, 4, 6}) {
            const QString in = bandTest(row, names);
            persons << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS R%2").arg(in).arg(row);
            // E counts examinations, while F and N count persons: a child examined twice in the
            // period adds 2 to E but at most 1 to F.
            exams << QStringLiteral("SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS E%2").arg(in).arg(row);
            exams << QStringLiteral("COUNT(DISTINCT CASE WHEN %1 AND %2 THEN P.PATIENT_ID END) AS F%3").arg(in, sound).arg(row);
            exams << QStringLiteral("COUNT(DISTINCT CASE WHEN %1 AND %2 AND NOT (A.DISP_OBS = 1) AND A.NOVOOTKRITO = 1"
                                    " THEN P.PATIENT_ID END) AS N%3")
                         .arg(in, sound)
                         .arg(row);
        }
        // Serves both statements, which use the same marker names; the names must match those
        // bandTest writes.
        auto bindBands = [&](db::Query& q) {
            for (int row : {1, 2, 3, 4, 6}) {
                const DateWindow w = band(row, start);
                if (row != 6) q.bind(QStringLiteral("L%1").arg(row), w.first);
                q.bind(QStringLiteral("H%1").arg(row), w.second);
            }
        };
        db::Query q(db_, tra);
        q.setSql(QStringLiteral("SELECT ") + persons.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM PATIENT P WHERE ") + patients::onRegister(QStringLiteral("P")));
        bindBands(q);
        q.open();
        for (int row : {1, 2, 3, 4, 6}) f.bands[row - 1][0] = number(q, QStringLiteral("R%1").arg(row));
        q.close();
        // Does not apply the register condition of the statement before, so an examined person who
        // is not on the list is counted here and not among the persons.
        q.setSql(QStringLiteral("SELECT ") + exams.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM AMBULATLIST A JOIN PATIENT P ON P.PATIENT_ID = A.PATIENT_ID"
                                " WHERE A.OBSERV_DATA >= :S AND A.OBSERV_DATA <= :E AND A.PROFILAKT_OBS = 1"));
        bindBands(q);
        q.bind(QStringLiteral("S"), start);
        q.bind(QStringLiteral("E"), end);
        q.open();
        for (int row : {1, 2, 3, 4, 6}) {
            f.bands[row - 1][1] = number(q, QStringLiteral("E%1").arg(row));
            f.bands[row - 1][2] = number(q, QStringLiteral("F%1").arg(row));
            f.bands[row - 1][3] = number(q, QStringLiteral("N%1").arg(row));
        }
    }
    tra.commit();
    return f;
}

}  // namespace quorvel::fundreports
