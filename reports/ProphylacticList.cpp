/*
 * Builds the finished text of each row of an examination list inside one transaction. read() first
 * turns the variant into a condition on AMBULATLIST, then fetches the rows in date order, and last
 * asks examinationOrdinals for one number per row, handing it the same condition and period. Rows,
 * patient ids and ordinals are matched purely by index.
 */
#include "reports/ProphylacticList.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "reports/ExamOrdinal.h"
#include "reports/ListText.h"

namespace quorvel::reports {

namespace {

const QString kProgramme = QStringLiteral("01");

QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

}  // namespace

std::vector<ProphylacticRow> ProphylacticListReader::read(ProphylacticVariant variant, const QDate& from,
                                                          const QDate& to, ListDoctor* doctor, int userId)
{
    const bool programme = variant == ProphylacticVariant::Programme01;
    const QString mark = programme ? QStringLiteral("a.COMMPROG_NUM = ?") : QStringLiteral("a.PROFILAKT_OBS = ?");
    const QVariant markValue = programme ? QVariant(kProgramme) : QVariant(1);

    QString sql = QStringLiteral(
        "SELECT a.PATIENT_ID, a.OBSERV_DATA, p.EGN, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.SEX, p.BORN_DATE,"
        " a.AMB_OBS_SUB, a.AMBULATLIST_NUM, a.MED_NAP_1, a.MED_NAP_2, a.MED_NAP_3, a.NAP_OBSERV_1, a.NAP_OBSERV_2,"
        " a.NAP_OBSERV_3, a.NAP_OBSERV_4, a.NAP_OBSERV_5, a.NAP_OBSERV_6, m.MKB_CODE"
        " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " LEFT JOIN MKB_CODE m ON m.MKB_ID = a.ATTEND_MKB_1"
        " WHERE ") + mark + QStringLiteral(" AND a.OBSERV_DATA BETWEEN ? AND ?");
    QVariantList params{markValue, from, to};
    if (variant == ProphylacticVariant::Children) {
        // Born on or after the first day of the month of the period's start, 18 years earlier.
        sql += QStringLiteral(" AND p.BORN_DATE >= ?");
        // A period starting on 15 March 2024 gives 1 March 2006. Day 1 exists in each month, so a
        // start on 29 February gives a valid date too.
        params << QDate(from.year() - 18, from.month(), 1);
    }
    sql += QStringLiteral(" ORDER BY a.OBSERV_DATA, a.AMBULLIST_ID");

    std::vector<ProphylacticRow> rows;
    std::vector<int> patients;
    db::Transaction tra(db_, db::TransactionParams::snapshotReport());
    tra.start();
    if (doctor) *doctor = readListDoctor(db_, tra, userId);
    db::Query q(db_, tra);
    q.setSql(sql);
    q.setParams(params);
    q.open();
    while (!q.eof()) {
        const QVariantList& r = q.row();
        ProphylacticRow row;
        row.date = r.at(1).toDate();
        // Indexes 0 to 11 stand for columns A to L. Cells 2 and 10 are not assigned below and stay
        // empty.
        row.cells = QStringList(12);
        row.cells[0] = QString::number(rows.size() + 1);
        row.cells[3] = present(r.at(2));
        const QString name = present(r.at(3)), second = present(r.at(4)), family = present(r.at(5));
        // The name is written only when all three parts are there; with one missing the cell stays
        // empty.
        if (!name.isEmpty() && !second.isEmpty() && !family.isEmpty())
            row.cells[4] = name + QLatin1Char(' ') + second + QLatin1Char(' ') + family;
        QString sex = present(r.at(6));
        if (sex == QLatin1String("M")) sex = QStringLiteral("М");  // a Latin look-alike typed in the sex field
        row.cells[5] = sex;
        row.cells[6] = ageText(r.at(7).toDate(), row.date);
        row.cells[7] = present(r.at(8));
        row.cells[8] = present(r.at(9));
        // Takes the nine columns from MED_NAP_1 to NAP_OBSERV_6, so these must stay together and
        // in order in the SELECT.
        row.cells[9] = referralText(r.mid(10, 9));
        row.cells[11] = present(r.at(19));
        patients.push_back(r.at(0).toInt());
        rows.push_back(row);
        q.next();
    }
    q.close();

    std::vector<std::pair<int, QDate>> listed;
    for (size_t i = 0; i < rows.size(); ++i) listed.emplace_back(patients[i], rows[i].date);
    // Runs before the rollback so that it reads in the same snapshot as the rows. It has to return
    // one ordinal for each entry of listed, since they are taken by index.
    const std::vector<int> ordinals = examinationOrdinals(db_, tra, mark, markValue, from, to, listed);
    tra.rollback();
    for (size_t i = 0; i < rows.size(); ++i) rows[i].cells[1] = QString::number(ordinals[i]);
    return rows;
}

}  // namespace quorvel::reports
