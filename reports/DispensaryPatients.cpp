/*
 * Reads the patients on observation with their earliest dispensary examination for each lead
 * diagnosis, and writes them to a worksheet. One statement does the choosing, so the reader only
 * turns nulls into empty texts and joins the names. The sheet is filled from the finished lines
 * and needs no database.
 */
#include "reports/DispensaryPatients.h"

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::reports {

namespace {

// For each patient on observation and each lead diagnosis of the patient's dispensary examinations, the earliest
// such examination; of two on the same earliest day the one entered first.
const QString kListSql = QStringLiteral(
    "SELECT P.EGN, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, X.LEAD_MKB, X.AMBULATLIST_NUM, X.OBSERV_DATA, "
    "M.MKB_CODE, M.DESEAS_NAME "
    "FROM PATIENT P "
    "JOIN (SELECT A.PATIENT_ID, A.LEAD_MKB, A.AMBULATLIST_NUM, A.OBSERV_DATA, "
    "      ROW_NUMBER() OVER (PARTITION BY A.PATIENT_ID, A.LEAD_MKB "
    "                         ORDER BY A.OBSERV_DATA NULLS LAST, A.AMBULLIST_ID) AS RN "
    "      FROM AMBULATLIST A WHERE A.DISP_OBS = 1) X ON X.PATIENT_ID = P.PATIENT_ID AND X.RN = 1 "
    "LEFT JOIN MKB_CODE M ON M.MKB_ID = X.LEAD_MKB "
    "WHERE P.DISPANS = 1 "
    "ORDER BY P.NAME, P.PATIENT_ID, X.LEAD_MKB NULLS LAST");

QString text(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

}  // namespace

const QString& dispensaryPatientsSql() { return kListSql; }

// The inner join leaves out a patient without dispensary examinations. Examinations with no lead
// diagnosis form one partition together, so they give a patient at most one line.
std::vector<DispensaryPatientLine> readDispensaryPatients(db::Database& database)
{
    db::Transaction tra(database, db::TransactionParams::report());
    db::Query q(database, tra);
    q.setSql(kListSql);
    q.open();
    std::vector<DispensaryPatientLine> lines;
    for (; !q.eof(); q.next()) {
        DispensaryPatientLine line;
        line.egn = text(q.field(0));
        line.name = text(q.field(1));
        // A null name part is skipped together with its blank: a given name, a null second name
        // and a family name give two words with one blank between them.
        for (int i : {2, 3})
            if (q.field(i).isValid() && !q.field(i).isNull()) line.name += QLatin1Char(' ') + q.field(i).toString();
        // An examination without a lead diagnosis matches none: the line names the patient only.
        if (q.field(4).isValid() && !q.field(4).isNull()) {
            // Depends on the lead key only. A key that finds no record in MKB_CODE still gives the
            // sheet number and date, with code and diagnosis left empty.
            line.hasExamination = true;
            line.sheetNumber = text(q.field(5));
            line.date = q.field(6).toDate();
            line.code = text(q.field(7));
            line.diagnosis = text(q.field(8));
        }
        lines.push_back(std::move(line));
    }
    q.close();
    tra.commit();
    return lines;
}

void fillDispensaryPatients(office::WorkbookWriter& writer, const std::vector<DispensaryPatientLine>& lines)
{
    office::Worksheet& sheet = writer.sheet(0);
    office::CellStyle textCells;
    // "@" is the spreadsheet's text format, under which typed digits keep a leading zero.
    textCells.numberFormat = QStringLiteral("@");
    sheet.setAllColumnsStyle(textCells);
    sheet.setText(QStringLiteral("B3"), QStringLiteral("Пациенти водени на диспансерен отчет"), office::CellStyle::boldText());
    const char* headings[] = {"Пореден номер", "ЕГН", "Име", "Амб. лист N:", "Амб. лист дата", "Диагноза", "MKB"};
    // The bound 7 has to follow the number of headings, and the column indexes below follow their
    // order.
    for (int c = 0; c < 7; ++c) sheet.setText(6, c, QString::fromUtf8(headings[c]), office::CellStyle::boldText());

    int row = 7;
    for (const DispensaryPatientLine& line : lines) {
        // Lines start at row 7, so row - 6 counts from 1: row 7 gives 1, row 9 gives 3.
        sheet.setText(row, 0, QString::number(row - 6));
        if (!line.egn.isEmpty()) sheet.setText(row, 1, line.egn);
        sheet.setText(row, 2, line.name);
        if (line.hasExamination) {
            if (!line.sheetNumber.isEmpty()) sheet.setText(row, 3, line.sheetNumber);
            if (line.date.isValid()) sheet.setText(row, 4, line.date.toString(QStringLiteral("dd.MM.yyyy")));
            if (!line.diagnosis.isEmpty()) sheet.setText(row, 5, line.diagnosis);
            if (!line.code.isEmpty()) sheet.setText(row, 6, line.code);
        }
        ++row;
    }
    // Fitted after the lines are written, when the texts to fit are there; the diagnosis and code
    // columns get fixed widths instead.
    sheet.fitColumns(0, 4);
    sheet.setColumnWidth(5, 5, 50);
    sheet.setColumnWidth(6, 6, 10);
}

}  // namespace quorvel::reports
