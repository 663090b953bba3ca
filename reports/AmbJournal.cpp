/*
 * Collects one month's examination sheets and unlinked sick-leave sheets from the database, lays
 * them out as a journal in a new workbook and opens the saved file. A click on the form's button
 * runs exportJournal, which hands the Journal read by readJournal to fillJournalSheet and saves
 * only when both have finished. Reading and layout meet only in the Journal structure, so the
 * sheet code never touches the database. Errors come back as a text for the form to show, and
 * progress is reported row by row through a callback.
 */
#include "reports/AmbJournal.h"

#include "fundreports/MonthBox.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/text/Age.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <exception>

namespace quorvel::reports {

namespace {

constexpr int kHeadingRow = 9;
constexpr int kFirstRow = 11;
constexpr int kLastColumn = 8;  // I

// Null and blank-only values both come out empty, so callers can test for a missing value with
// isEmpty alone.
QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

// A null would turn into "0" here, so callers test isNull first.
QString wholeNumber(const QVariant& v)
{
    return QString::number(v.toLongLong());
}

// The patient's part of a row from the first seven columns of a row read: names, address and birth date.
void putPatient(JournalRow& r, const QVariantList& v, const QDate& day)
{
    // A single missing name leaves the whole field empty rather than giving a partial name.
    const QString name = present(v.at(0)), second = present(v.at(1)), family = present(v.at(2));
    if (!name.isEmpty() && !second.isEmpty() && !family.isEmpty())
        r.names = name + QLatin1Char(' ') + second + QLatin1Char(' ') + family;
    r.address = journalAddress(present(v.at(3)), present(v.at(4)), present(v.at(5)));
    // Completed years on the day of the visit: a child born on 31 December is not one year old on 1 January.
    const QDate born = v.at(6).toDate();
    // The day of birth itself is answered here as "0" without asking completedYears. When either
    // date is invalid, or completedYears gives no value, the age stays empty.
    if (born.isValid() && day.isValid()) {
        if (born == day)
            r.age = QStringLiteral("0");
        else if (const auto years = text::completedYears(born, day))
            r.age = QString::number(*years);
    }
}

}  // namespace

// The second date is excluded, which spares working out the month's length: December 2026 gives 1
// December 2026 and 1 January 2027. The month must be 1 to 12; otherwise QDate makes both dates
// invalid.
std::pair<QDate, QDate> monthPeriod(int year, int month)
{
    const QDate first(year, month, 1);
    return {first, first.addMonths(1)};
}

// Each label is added only with its value: "Русе", "Борисова" and "5" give "Русе ул. Борисова N:
// 5", and without a number the text ends after the street.
QString journalAddress(const QString& town, const QString& street, const QString& number)
{
    QString out = town;
    if (!street.isEmpty()) out += QStringLiteral(" ул. ") + street;
    if (!number.isEmpty()) out += QStringLiteral(" N: ") + number;
    return out;
}

// Both queries run in the same snapshot transaction, so a sheet that is removed meanwhile cannot
// make its sick leave appear in both parts of the journal or in neither.
Journal readJournal(db::Database& db, int year, int month, int userId)
{
    const auto [from, past] = monthPeriod(year, month);
    Journal journal;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    journal.doctor = readListDoctor(db, tra, userId);
    db::Query q(db, tra);
    // A sheet without a leading diagnosis, or with one missing from the code list, is no journal row.
    q.setSql(QStringLiteral(
        "SELECT p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.TOWN, p.STREET, p.STREET_NUM, p.BORN_DATE, a.OBSERV_DATA,"
        " a.AMBULATLIST_NUM, a.LEADING_DIAG, a.HOSPLIST_NUM, a.BOLLNICH_OT, a.BOLLNICH_DO, a.GREENREP_SER,"
        " a.GREENREP_NUM"
        " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
        " JOIN MKB_CODE m ON m.MKB_ID = a.LEAD_MKB"
        " WHERE a.OBSERV_DATA >= ? AND a.OBSERV_DATA < ? AND (a.PAY_OBSERV IS NULL OR a.PAY_OBSERV = ?)"
        " ORDER BY a.AMBULATLIST_NUM, a.AMBULLIST_ID"));
    // The values follow the order of the question marks: first day, first day of the next month,
    // and 0 for PAY_OBSERV. A null PAY_OBSERV passes as well, through the IS NULL branch.
    q.setParams({from, past, 0});
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        JournalRow r;
        r.date = v.at(7).toDate();
        putPatient(r, v, r.date);
        if (!v.at(8).isNull()) r.sheetNumber = wholeNumber(v.at(8));
        r.diagnosis = present(v.at(9));
        // Here the number and both dates are required together; if one is null the column stays
        // empty.
        if (!v.at(10).isNull() && !v.at(11).isNull() && !v.at(12).isNull())
            r.sickLeave = QStringLiteral("N:") + wholeNumber(v.at(10)) + QStringLiteral(" от: ") +
                          text::shortDate(v.at(11).toDate()) + QStringLiteral(" до: ") +
                          text::shortDate(v.at(12).toDate());
        if (!v.at(13).isNull() && !v.at(14).isNull())
            r.green = v.at(13).toString() + QLatin1Char(' ') + wholeNumber(v.at(14));
        journal.rows.push_back(std::move(r));
        q.next();
    }
    // The same query object is given its second statement below, so the first result is closed
    // beforehand.
    q.close();

    // The month's sick-leave sheets that no sheet links any more (their sheet removed): still issued, they keep
    // their row with what their sheet said of them and a note in place of the sheet's number.
    q.setSql(QStringLiteral(
        "SELECT p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.TOWN, p.STREET, p.STREET_NUM, p.BORN_DATE, b.BOLNICH_DATA,"
        " b.B_LIST_N, b.HOSPLIST_NUM, b.BOLLNICH_OT, b.BOLLNICH_DO"
        " FROM BOLNICH_LIST b LEFT JOIN PATIENT p ON p.PATIENT_ID = b.PATIENT_ID"
        " WHERE b.BOLNICH_DATA >= ? AND b.BOLNICH_DATA < ?"
        " AND NOT EXISTS (SELECT 1 FROM AMBULATLIST a WHERE a.BOL_LIST_ID = b.BOLNICHEN_ID)"
        " ORDER BY b.BOLNICH_DATA, b.BOLNICHEN_ID"));
    q.setParams({from, past});
    q.open();
    for (; !q.eof(); q.next()) {
        const QVariantList& v = q.row();
        JournalRow r;
        r.sheetNumber = QString::fromUtf8(kOnNoSheet);
        r.date = v.at(7).toDate();
        putPatient(r, v, r.date);
        // Unlike the first query, the number alone is enough here, and the dates are added only
        // when both are present.
        if (!v.at(9).isNull()) {
            r.sickLeave = QStringLiteral("N:") + wholeNumber(v.at(9));
            if (!v.at(10).isNull() && !v.at(11).isNull())
                r.sickLeave += QStringLiteral(" от: ") + text::shortDate(v.at(10).toDate()) + QStringLiteral(" до: ") +
                               text::shortDate(v.at(11).toDate());
        }
        // The journal number follows after a comma, as in "N:12 от: 01.03.2026 до: 05.03.2026, в
        // журнала N:7", or stands alone as "в журнала N:7" when there was no sheet number.
        if (!v.at(8).isNull())
            r.sickLeave += (r.sickLeave.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("в журнала N:") +
                           wholeNumber(v.at(8));
        journal.rows.push_back(std::move(r));
    }
    q.close();
    // Nothing was written, so a rollback is enough to end the transaction.
    tra.rollback();
    return journal;
}

// The notice in B2 says that processing is not finished. It is written before the data and cleared
// as the very last step, so a sheet left half filled still carries it.
void fillJournalSheet(office::Worksheet& sheet, const Journal& journal, const ListProgress& progress)
{
    office::CellStyle columns = office::CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    // Wrapping is switched off for the header block after the column style has switched it on for
    // the whole sheet, so this call must stay second.
    sheet.setWrap(QStringLiteral("A1:F8"), false);
    sheet.setText(QStringLiteral("B2"), QStringLiteral("Внимание ! Обработката не е завършила!"));

    const ListDoctor& d = journal.doctor;
    sheet.setText(QStringLiteral("B5"), QStringLiteral("Амбулаторен журнал за месец"));
    sheet.setText(QStringLiteral("B6"), QStringLiteral("РЦЗ N: ") + d.practiceNumber);
    sheet.setText(QStringLiteral("B7"), QStringLiteral("име на лекаря ") + d.names());
    sheet.setText(QStringLiteral("E7"), QStringLiteral("код специалност ") + d.specialityCode);
    sheet.setText(QStringLiteral("B8"), QStringLiteral("ЕГН на лекаря ") + d.egn);
    sheet.setText(QStringLiteral("E8"), QStringLiteral("УИН на лекаря ") + d.uin);

    const QStringList headings{"No. по ред",         "№ на АЛ", "дата на посещение",
                               "Трите имена на пациента", "възраст", "адрес",
                               "диагноза на основно заболяване ", "болничен ", "зелена рецепта "};
    for (int c = 0; c < headings.size(); ++c) {
        sheet.setText(kHeadingRow, c, headings.at(c));
        sheet.setText(kHeadingRow + 1, c, QString::number(c + 1));
    }

    office::CellStyle dateStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    const int total = int(journal.rows.size());
    for (int i = 0; i < total; ++i) {
        const JournalRow& r = journal.rows[size_t(i)];
        const int row = kFirstRow + i;
        sheet.setText(row, 0, QString::number(i + 1));
        if (!r.sheetNumber.isEmpty()) sheet.setText(row, 1, r.sheetNumber);
        if (r.date.isValid()) sheet.setDate(row, 2, r.date, dateStyle);
        // These six texts go to columns 3 to 8 (D to I), in the order of the last six headings.
        // Empty ones are skipped, so no cell text is written for them.
        const QString texts[] = {r.names, r.age, r.address, r.diagnosis, r.sickLeave, r.green};
        for (int c = 0; c < 6; ++c)
            if (!texts[c].isEmpty()) sheet.setText(row, 3 + c, texts[c]);
        if (progress) progress(i + 1, total);
    }
    // An empty month still borders the headings, their numbers and one row below them.
    const office::CellRange block = total > 0 ? office::CellRange{kHeadingRow, 0, kFirstRow + total - 1, kLastColumn}
                                              : office::CellRange{kHeadingRow, 0, kFirstRow, 6};
    // With three rows the block is A9 to I13, since the last row is 11 + 3 - 1.
    sheet.styleRange(block, office::CellStyle::bordered());
    sheet.clear(QStringLiteral("B2"));
}

// The workbook exists only in memory until the last statement, so a failure while reading or
// filling returns false before anything is saved. Database errors are caught apart from others to
// give their own message.
bool exportJournal(db::Database& db, int year, int month, int userId, QString* path, QString* error,
                   const ListProgress& progress)
{
    office::WorkbookWriter book;
    try {
        fillJournalSheet(book.sheet(0), readJournal(db, year, month, userId), progress);
    } catch (const db::DbError& e) {
        if (error) *error = QStringLiteral("Амбулаторните листове не можаха да бъдат прочетени: %1").arg(e.message());
        return false;
    } catch (const std::exception& e) {
        if (error) *error = QStringLiteral("Журналът не беше завършен: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    // The month is padded to two digits: March 2026 gives "Амбулаторен журнал 03.2026".
    return book.saveAsNewExport(
        QStringLiteral("Амбулаторен журнал %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year), path, error);
}

// The four callbacks are only stored here, and each may be empty: the click handler tests them
// before calling.
TJurnalForm::TJurnalForm(std::function<db::Database*()> database, std::function<int()> userId,
                         std::function<int()> year, std::function<bool()> excelRun, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      database_(std::move(database)),
      userId_(std::move(userId)),
      year_(std::move(year)),
      excelRun_(std::move(excelRun))
{
    setWindowTitle(QStringLiteral("Амбулаторен журнал"));
    Label1 = new QLabel(QStringLiteral("Месец"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = fundreports::monthBox(this);
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Експорт"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar"));
    progressBar->setTextVisible(false);
    progressBar->setMaximumHeight(10);
    progressBar->setValue(0);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(BitBtn1, 1, 0, 1, 2);
    grid->addWidget(progressBar, 2, 0, 1, 2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

// The click is ignored without a message when excelRun_ answers true, when no month is chosen or
// when there is no database. Without a year callback the current year is used, and without a user
// callback the user number is 0.
void TJurnalForm::BitBtn1Click()
{
    if (excelRun_ && excelRun_()) return;
    // A typed text that names no month counts as no month.
    const int month = fundreports::chosenMonth(ComboBox1);
    db::Database* db = database_ ? database_() : nullptr;
    if (month < 1 || !db) return;
    progressBar->setValue(0);
    QString path, error;
    if (!exportJournal(*db, year_ ? year_() : QDate::currentDate().year(), month, userId_ ? userId_() : 0, &path,
                       &error, [this](int n, int total) {
                           // The maximum is set before the value because QProgressBar ignores a
                           // value outside its range.
                           progressBar->setMaximum(total);
                           progressBar->setValue(n);
                       })) {
        // On failure the bar returns to the start and lastPath_ keeps the path of the previous
        // successful export.
        progressBar->setValue(0);
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    lastPath_ = path;
    office::WorkbookWriter::openInDesktop(path);
}

}  // namespace quorvel::reports
