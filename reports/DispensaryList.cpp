/*
 * Reads the dispensary examinations of a period and lays each one out as a line of cells for one
 * of two list forms. The reader collects the rows and, beside them, a patient-and-date pair for
 * each. It then has the ordinals worked out from those pairs while the same transaction is open,
 * and writes them back by position. Headings and cells are built separately, so their column
 * orders have to be changed together.
 */
#include "reports/DispensaryList.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/ExamOrdinal.h"
#include "reports/ListText.h"

namespace quorvel::reports {

namespace {

QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

}  // namespace

QStringList dispensaryHeadings(bool specialist)
{
    if (specialist)
        return {"№", "№ преглед", "Дата", "ЕГН", "Пол", "Възраст", "Амб. лист номер", "Вид", "Код спец.",
                "Водещо МКБ", "Заболяване", "МКБ/код процедура за ВСМД", "Забележка"};
    return {"№", "№ преглед", "Дата", "ЕГН", "Амб. лист номер", "Пол", "Възраст", "Вид", "Код спец.", "Водещо МКБ",
            "МКБ/код процедура за ВСМД", "Забележка"};
}

// The returned order is the column order and has to match dispensaryHeadings for the same flag: 13
// texts for the specialist, 12 otherwise. Empty strings hold the place of the date and of the
// remark, so that later cells do not shift left.
QStringList dispensaryCells(const DispensaryRow& r, bool specialist)
{
    if (specialist)
        return {r.number, r.ordinal,  QString(),  r.egn,      r.sex,     r.age, r.sheetNumber, r.kind,
                r.specialty, r.leadCode, r.leadName, r.highlySpecialisedCode, QString()};
    // The general practitioner's list heads the highly specialised column but leaves it empty.
    return {r.number, r.ordinal, QString(), r.egn, r.sheetNumber, r.sex, r.age, r.kind, r.specialty, r.leadCode,
            QString(), QString()};
}

std::vector<DispensaryRow> DispensaryListReader::read(const QDate& from, const QDate& to, ListDoctor* doctor, int userId)
{
    // The same condition and value go to the list's query and to examinationOrdinals, so both
    // select by one rule. Its placeholder stands before the two dates, hence the parameter order
    // mark, from, to.
    const QString mark = QStringLiteral("a.DISP_OBS = ?");
    const QVariant markValue = 1;
    std::vector<DispensaryRow> rows;
    std::vector<std::pair<int, QDate>> listed;

    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    if (doctor) *doctor = readListDoctor(db_, tra, userId);
    db::Query q(db_, tra);
    // The code of a highly specialised referral: the first that the database returns among the three links.
    q.setSql(QStringLiteral(
        "SELECT a.PATIENT_ID, a.OBSERV_DATA, p.EGN, a.AMBULATLIST_NUM, p.SEX, p.BORN_DATE, a.AMB_OBS_SUB, a.SIMP_NUM_1,"
        " m.MKB_CODE, m.DESEAS_NAME,"
        " (SELECT FIRST 1 v.MKB_CODE FROM NAP_TO_SIMP n JOIN MKB_CODE v ON v.MKB_ID = n.MKB_ID"
        "  WHERE n.VSD = 1 AND n.SIMP_NAP_ID IN (a.SIMP_NAP1_ID, a.SIMP_NAP2_ID, a.SIMP_NAP3_ID))"
        " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " LEFT JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
        " WHERE ") + mark + QStringLiteral(" AND a.OBSERV_DATA BETWEEN ? AND ? ORDER BY a.OBSERV_DATA, a.AMBULLIST_ID"));
    q.setParams({markValue, from, to});
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        DispensaryRow r;
        r.date = v.at(1).toDate();
        r.number = QString::number(rows.size() + 1);
        r.egn = present(v.at(2));
        r.sheetNumber = present(v.at(3));
        r.sex = present(v.at(4));
        if (r.sex == QLatin1String("M")) r.sex = QStringLiteral("М");  // a Latin look-alike typed in the sex field
        // The age is taken with the examination's own date, not with today's.
        r.age = ageText(v.at(5).toDate(), r.date);
        r.kind = present(v.at(6));
        r.specialty = present(v.at(7));
        r.leadCode = present(v.at(8));
        r.leadName = present(v.at(9));
        r.highlySpecialisedCode = present(v.at(10));
        // Pushed in step with rows: the pair at index i belongs to rows[i], which the loop after
        // the query relies on.
        listed.emplace_back(v.at(0).toInt(), r.date);
        rows.push_back(r);
        q.next();
    }
    q.close();
    // Has to run before the rollback, since it reads through the same transaction.
    const std::vector<int> ordinals = examinationOrdinals(db_, tra, mark, markValue, from, to, listed);
    tra.rollback();
    for (size_t i = 0; i < rows.size(); ++i) rows[i].ordinal = QString::number(ordinals[i]);
    return rows;
}

}  // namespace quorvel::reports
