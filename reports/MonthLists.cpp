/*
 * Prepares the month lists in two ways. The referral and programme lists are only described here,
 * as statements with bound values, columns and titles that a caller runs or hands to a viewer. The
 * dispensary list is read here in its own transaction into plain structs. The two fill functions
 * do no database work: they lay rows already read on a worksheet, numbering them from 1. In the
 * statements a month runs from its first date up to, but not including, the end date.
 */
#include "reports/MonthLists.h"

#include "platform/db/Database.h"
#include "reports/AmbJournal.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::reports {

namespace {

// Compared for equality with AMB_OBS_SUB and DOM_OBS_SUB, so the spelling has to match the stored
// text.
const QString kFirst = QStringLiteral("първичен");

// Folds a database null into an empty string, so callers cover null and empty with a single
// isEmpty test.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

// Month 1 reads index 0 and month 12 index 11; the range test keeps values such as 0 or 13 away
// from QStringList::at, which requires a valid index.
QString monthName(int month)
{
    static const QStringList names{QStringLiteral("Януари"),  QStringLiteral("Февруари"), QStringLiteral("Март"),
                                   QStringLiteral("Април"),   QStringLiteral("Май"),      QStringLiteral("Юни"),
                                   QStringLiteral("Юли"),     QStringLiteral("Август"),   QStringLiteral("Септември"),
                                   QStringLiteral("Октомври"), QStringLiteral("Ноември"), QStringLiteral("Декември")};
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

// Builds the statement without running it. The left join keeps examinations whose referring doctor
// has no OPL row; their name fields come back null.
recordsearch::Statement referralsList(int year, int month)
{
    const auto [from, to] = monthPeriod(year, month);
    recordsearch::Statement s;
    // The brackets round the two OR tests matter: AND binds tighter, so without them a match on
    // DOM_OBS_SUB would escape the date range. AMBULLIST_ID is selected though not shown, so
    // DISTINCT cannot merge two examinations that agree in all the other fields. A null PAY_OBSERV
    // counts as unpaid.
    s.sql = QStringLiteral(
        "SELECT DISTINCT a.AMBULLIST_ID, o.FIRST_NAME, o.FAMILI_NAME, o.PROFF_EGN, a.AMBL_FABR_NUM,"
        " o.REG_PROFF_NUM, a.OPL_NUM"
        " FROM AMBULATLIST a LEFT JOIN OPL o ON o.PROFF_ID = a.OPL_DOC_ID"
        " WHERE a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ? AND (a.AMB_OBS_SUB = ? OR a.DOM_OBS_SUB = ?)"
        " AND a.OPL_NUM IS NOT NULL AND (a.PAY_OBSERV IS NULL OR a.PAY_OBSERV = 0)"
        " ORDER BY o.FIRST_NAME, a.AMBULLIST_ID");
    // Values are bound by position, so this order has to follow the question marks in the SQL: the
    // two dates, then the two examination kinds.
    s.params = {from, to, kFirst, kFirst};
    s.columns = {{QStringLiteral("FIRST_NAME"), QStringLiteral("Име")},
                 {QStringLiteral("FAMILI_NAME"), QStringLiteral("Фамилия")},
                 {QStringLiteral("PROFF_EGN"), QStringLiteral("ЕГН")},
                 {QStringLiteral("REG_PROFF_NUM"), QStringLiteral("Рег. Номер")},
                 {QStringLiteral("OPL_NUM"), QStringLiteral("Направление от ОПЛ")},
                 {QStringLiteral("AMBL_FABR_NUM"), QStringLiteral("Направление фабр. N:")}};
    s.title = QStringLiteral("Медицински направления за месец");
    s.conditionsText = monthName(month);
    return s;
}

void fillReferralsSheet(office::Worksheet& sheet, const QString& month, const recordsearch::ResultList& rows)
{
    sheet.setAllColumnsStyle(office::CellStyle::textColumns(10));
    sheet.setText(QStringLiteral("B2"), QStringLiteral("Медицински направления за месец ") + month);
    const QStringList headings{"Пореден номер", "Име", "Фамилия", "ЕГН", "Рег. Номер", "Направление от ОПЛ",
                               "Направление фабр. N:"};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(5, c, headings.at(c));
    // Same order as the headings after the row number: the field at position c goes to column c +
    // 1.
    const QStringList fields{"FIRST_NAME", "FAMILI_NAME", "PROFF_EGN", "REG_PROFF_NUM", "OPL_NUM", "AMBL_FABR_NUM"};
    std::vector<int> at;
    // Positions are looked up once by name, so the sheet does not depend on the SELECT order,
    // where AMBL_FABR_NUM comes before REG_PROFF_NUM. A negative position means the field is
    // absent, and its cells stay blank.
    for (const QString& f : fields) at.push_back(rows.fieldIndex(f));
    int row = 5;
    for (const QVariantList& r : rows.rows) {
        // The first pass moves from the heading row 5 to row 6, which is numbered 6 - 5 = 1.
        ++row;
        sheet.setText(row, 0, QString::number(row - 5));
        for (int c = 0; c < int(at.size()); ++c) {
            const QVariant v = at[size_t(c)] >= 0 ? r.value(at[size_t(c)]) : QVariant();
            if (!v.isNull() && v.isValid()) sheet.setText(row, c + 1, v.toString());
        }
    }
    sheet.fitColumns(0, 6);
}

// A group's position in this vector is its number in programmeList, and TMountSprav fills its
// combo box in the same order. The column texts become part of the SQL, so they must be real
// AMBULATLIST column names.
const std::vector<ProgrammeGroup>& programmeGroups()
{
    static const std::vector<ProgrammeGroup> groups{
        {QStringLiteral("сърдечно - съдови заболявания"), "HEART_ILLNES"},
        {QStringLiteral("онкологични заболявания"), "CANCER_ILLNES"},
        {QStringLiteral("белодробни заболявания"), "LUNG_ILLNES"},
        {QStringLiteral("ендокринни заболявания"), "ENDOKR_ILLNES"},
        {QStringLiteral("психични заболявания"), "PSIH_ILLNES"},
    };
    return groups;
}

// The group must be a valid position in programmeGroups, 0 to 4 at present; vector::at throws
// std::out_of_range for others, including a negative one, which turns into a huge size_t.
recordsearch::Statement programmeList(int group, int year, int month, int doctorId, const QString& title)
{
    const auto [from, to] = monthPeriod(year, month);
    const QString column = QLatin1String(programmeGroups().at(size_t(group)).column);
    recordsearch::Statement s;
    // A column name cannot be a bound value, so it is put into the text from the fixed table. One
    // arg call replaces both %1 marks: group 0 selects a.HEART_ILLNES and also requires it to be
    // non-null. The inner join on MKB_CODE drops examinations whose lead diagnosis has no match
    // there.
    s.sql = QStringLiteral(
                "SELECT DISTINCT a.AMBULLIST_ID, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.EGN, a.AMBULATLIST_NUM,"
                " a.OBSERV_DATA, m.DESEAS_NAME, m.MKB_CODE, a.%1"
                " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                " JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
                " WHERE (a.AMB_OBS_SUB = ? OR a.DOM_OBS_SUB = ?) AND a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ?"
                " AND a.DOC_ID = ? AND a.%1 IS NOT NULL"
                " ORDER BY a.OBSERV_DATA, a.AMBULLIST_ID")
                .arg(column);
    // The order differs from referralsList because here the examination kinds are tested before
    // the dates.
    s.params = {kFirst, kFirst, from, to, doctorId};
    s.columns = {{QStringLiteral("EGN"), QStringLiteral("ЕГН")},
                 {QStringLiteral("NAME"), QStringLiteral("Име")},
                 {QStringLiteral("SECOND_NAME"), QStringLiteral("Презиме")},
                 {QStringLiteral("FAMILI_NAME"), QStringLiteral("Фамилия")},
                 {QStringLiteral("AMBULATLIST_NUM"), QStringLiteral("Амб.лист N:")},
                 {QStringLiteral("OBSERV_DATA"), QStringLiteral("Дата на АЛ.")},
                 {QStringLiteral("DESEAS_NAME"), QStringLiteral("Диагноза")},
                 {QStringLiteral("MKB_CODE"), QStringLiteral("МКБ")}};
    s.title = title;
    s.conditionsText = monthName(month);
    return s;
}

// Returns an empty title if the query finds no row, which includes a doctor without a REPORTDATA
// row, as that join is an inner one. The transaction only reads, so it ends with a rollback.
QString doctorTitle(db::Database& database, int doctorId, bool specialityBreak)
{
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(QStringLiteral("SELECT d.FIRST_NAME, d.SECOND_NAME, d.FAMILI_NAME, c.DOCTSPEC_NAME, r.MEDZAV_NAME"
                            " FROM DOCTORS d JOIN REPORTDATA r ON r.DOCT_ID = d.PROFF_ID"
                            " LEFT JOIN CODEDOCTORS c ON c.DOCT_ID = d.SIMP_ID WHERE d.PROFF_ID = ?"));
    q.setParams({doctorId});
    q.open();
    QString title;
    if (!q.eof()) {
        const QVariantList v = q.row();
        // Columns 0 to 2 are the names; with A, null and B the title becomes two blanks, A, two
        // blanks, B.
        for (int i = 0; i < 3; ++i)
            if (!text(v.at(i)).isEmpty()) title += QStringLiteral("  ") + text(v.at(i));
        // The workplace is written only together with a speciality. The text ends with the words
        // for the reporting month, so that a caller can append the month's name.
        if (!text(v.at(3)).isEmpty()) {
            if (specialityBreak) title += QLatin1Char('\n');
            title += QStringLiteral("  специалност ") + text(v.at(3)) + QStringLiteral(", работещ в ") +
                     text(v.at(4)) + QStringLiteral(" , за отчетния месец ");
        }
    }
    q.close();
    tra.rollback();
    return title;
}

// The query removes pairs of patient and lead diagnosis seen before the period, and the loop keeps
// the first row of each remaining pair. Examinations on 4 and 18 May for one pair give one entry,
// dated 4 May; an earlier one in April gives none.
std::vector<DispensaryTaken> readDispensaryTaken(db::Database& database, const QDate& from, const QDate& toExclusive)
{
    std::vector<DispensaryTaken> out;
    db::Transaction tra(database, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(database, tra);
    q.setSql(QStringLiteral(
        "SELECT a.PATIENT_ID, a.LEAD_MKB, p.EGN, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, a.AMBULATLIST_NUM,"
        " a.OBSERV_DATA, m.DESEAS_NAME, m.MKB_CODE"
        " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " LEFT JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
        " WHERE p.DISPANS = 1 AND a.DISP_OBS = 1 AND a.LEAD_MKB IS NOT NULL"
        " AND a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ?"
        " AND NOT EXISTS (SELECT 1 FROM AMBULATLIST b WHERE b.PATIENT_ID = a.PATIENT_ID AND b.LEAD_MKB = a.LEAD_MKB"
        "  AND b.DISP_OBS = 1 AND b.OBSERV_DATA < ?)"
        " ORDER BY a.PATIENT_ID, a.LEAD_MKB, a.OBSERV_DATA, a.AMBULLIST_ID"));
    // The start date is bound twice: once as the lower limit of the period and once as the upper
    // limit of the earlier examinations, so the two ranges meet without gap or overlap.
    q.setParams({from, toExclusive, from});
    q.open();
    // Both start invalid, while the query returns neither value as null, so the first row always
    // opens a new pair.
    QVariant lastPatient, lastLead;
    while (!q.eof()) {
        const QVariantList& v = q.row();
        // Comparing with the previous row is enough only because the query sorts by patient and
        // diagnosis first; the date order after that makes the kept row the earliest.
        if (v.at(0) != lastPatient || v.at(1) != lastLead) {
            lastPatient = v.at(0);
            lastLead = v.at(1);
            QStringList names;
            for (int i = 3; i < 6; ++i)
                if (!text(v.at(i)).isEmpty()) names << text(v.at(i));
            out.push_back({text(v.at(2)), names.join(QLatin1Char(' ')), v.at(6), v.at(7).toDate(), text(v.at(8)),
                           text(v.at(9))});
        }
        q.next();
    }
    q.close();
    tra.rollback();
    return out;
}

void fillDispensaryTakenSheet(office::Worksheet& sheet, const QString& title, const std::vector<DispensaryTaken>& rows)
{
    sheet.setAllColumnsStyle(office::CellStyle::textColumns(10));
    sheet.setText(QStringLiteral("B4"), title);
    const QStringList headings{"Пореден номер", "ЕГН", "Име", "Амб. лист N:", "Амб. лист дата", "Диагноза", "MKB"};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(6, c, headings.at(c));
    // Dates carry their own number format because the sheet's default column style, set above, is
    // text.
    office::CellStyle dateStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    int row = 6;
    for (const DispensaryTaken& d : rows) {
        // Row 7 is the first below the headings and is numbered 7 - 6 = 1. Missing values leave
        // their cells unwritten.
        ++row;
        sheet.setText(row, 0, QString::number(row - 6));
        if (!d.egn.isEmpty()) sheet.setText(row, 1, d.egn);
        if (!d.names.isEmpty()) sheet.setText(row, 2, d.names);
        if (!d.sheetNumber.isNull() && d.sheetNumber.isValid()) sheet.setText(row, 3, d.sheetNumber.toString());
        if (d.date.isValid()) sheet.setDate(row, 4, d.date, dateStyle);
        if (!d.diagnosis.isEmpty()) sheet.setText(row, 5, d.diagnosis);
        if (!d.code.isEmpty()) sheet.setText(row, 6, d.code);
    }
    sheet.fitColumns(0, 6);
}

}  // namespace quorvel::reports
