/*
 * Builds one monthly workbook from start to finish around a list supplied by the caller. run()
 * checks the month, prepares the sheet, reads the heading and then the list in one transaction,
 * and saves only after the commit, so an error on the way returns Failed with error_ set and no
 * file. path_ and error_ describe the last run only. The list is called in a fixed order: title,
 * registrationInHeading, headingRead, write, fileStem, finished.
 */
#include "fundreports/SheetInventory.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"

namespace quorvel::fundreports {

namespace {

// A label and the values after it make one text; any value missing leaves the whole cell empty.
void labelled(office::Worksheet& sheet, const char* address, const QString& label, const QVariantList& values)
{
    // The label brings its own trailing space, so a space goes only between values: "Име на лекаря
    // " with Иван and Петров gives "Име на лекаря Иван Петров". The cell is set only after the
    // loop, so a null leaves it untouched.
    QString text = label;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        if (v.isNull()) return;
        if (i) text += QLatin1Char(' ');
        text += v.toString().trimmed();
    }
    sheet.setText(QString::fromLatin1(address), text);
}

}  // namespace

QString InventoryMonth::tag() const { return start().toString(QStringLiteral("yyyy-MM")); }

void SheetInventoryFrame::writeHeading(office::Worksheet& sheet, db::Transaction& tra, SheetInventoryList& list)
{
    sheet.setText(QStringLiteral("B5"), list.title());
    db::Query q(db_, tra);
    q.setSql(QStringLiteral(
        "SELECT C.DOCT_CODE, D.FIRST_NAME AS DFN, D.SECOND_NAME AS DSN, D.FAMILI_NAME AS DLN, D.PROFF_EGN AS DEGN, "
        "D.REG_PROFF_NUM, D.UNIC_DOC_ID "
        "FROM DOCTORS D JOIN CODEDOCTORS C ON D.SIMP_ID = C.DOCT_ID "
        "WHERE D.USER_ID = (SELECT U.USER_ID FROM USERS U WHERE U.USER_ID = ?) ORDER BY D.PROFF_ID"));
    q.setParams({userId_});
    q.open();
    const bool found = !q.eof();
    // Without a doctor row every field reads as null, so labelled() leaves B6 empty and
    // headingRead() still gets a null registration.
    const auto field = [&](const char* name) { return found ? q.field(QString::fromLatin1(name)) : QVariant(); };
    // "РЦЗ N: " alone needs no row; with the number it needs the number.
    if (list.registrationInHeading())
        labelled(sheet, "B6", QStringLiteral("РЦЗ N: "), {field("REG_PROFF_NUM")});
    else
        sheet.setText(QStringLiteral("B6"), QStringLiteral("РЦЗ N: "));
    if (found) {
        labelled(sheet, "B7", QStringLiteral("Име на лекаря "), {field("DFN"), field("DSN"), field("DLN")});
        labelled(sheet, "E7", QStringLiteral("код специалност "), {field("DOCT_CODE")});
        labelled(sheet, "B8", QStringLiteral("ЕГН на лекаря "), {field("DEGN")});
        labelled(sheet, "E8", QStringLiteral("УИН на лекаря "), {field("UNIC_DOC_ID")});
    }
    list.headingRead(InventoryDoctor{found, field("REG_PROFF_NUM")});
    q.close();
}

SheetInventoryFrame::Outcome SheetInventoryFrame::run(SheetInventoryList& list, const InventoryMonth& month)
{
    path_.clear();
    error_.clear();
    // A default InventoryMonth has month 0 and stops here; isValid() also turns away year 0, which
    // QDate does not have.
    if (month.month < 1 || month.month > 12 || !month.start().isValid()) {
        error_ = QStringLiteral("Не е избран месец.");
        return Outcome::Failed;
    }
    // The writer holds the workbook token from here to the end of the run: a second export waits its turn.
    office::WorkbookWriter book;
    office::Worksheet& sheet = book.sheet(0);
    office::CellStyle columns = office::CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    sheet.setWrap(QStringLiteral("A1:F8"), false);
    sheet.setText(QStringLiteral("B2"), kInventoryWarning);
    try {
        // One snapshot for the heading and the whole list: what other workstations commit meanwhile stays out.
        db::Transaction tra(db_, db::TransactionParams::snapshotReport());
        writeHeading(sheet, tra, list);
        const QString last = list.write(sheet, db_, tra, month);
        tra.commit();
        // A last cell of K42 gives the range A9:K42.
        if (!last.isEmpty()) sheet.setBorders(QStringLiteral("A%1:%2").arg(kInventoryListRow).arg(last));
    } catch (const db::DbError& e) {
        error_ = QStringLiteral("Грешка при четене от базата данни: ") + e.message();
        return Outcome::Failed;
    } catch (const std::exception& e) {
        error_ = QString::fromLocal8Bit(e.what());
        return Outcome::Failed;
    }
    // The warning goes only once heading and list are complete, and before the save, so a written
    // file does not carry it.
    sheet.clear(QStringLiteral("B2"));
    if (beforeSave) beforeSave(sheet);
    QString saveError;
    if (!book.saveAsNewExport(list.fileStem(month), &path_, &saveError)) {
        error_ = saveError;
        path_.clear();
        return Outcome::Failed;
    }
    list.finished(path_);
    return Outcome::Written;
}

}  // namespace quorvel::fundreports
