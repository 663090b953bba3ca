/*
 * Lists the patients who hold a prescription book in a workbook, and refills the diagnosis list
 * stored with those patients from their prescriptions. For the inventory, readBookInventory
 * collects the data, fillBookInventorySheet lays it out, and the window saves and opens the file.
 * For the transfer, bookCodesStatement supplies sorted pairs of patient and code, which
 * transferBookCodes groups, shortens through joinBookCodes and writes back in one transaction.
 * TRecBookForm starts both from its buttons and turns database errors into messages.
 */
#include "reports/RecBooks.h"

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

// Makes NULL an empty string, so later code can test isEmpty alone for both a missing and an empty
// value.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// The nine columns of AMBULATLIST that can each name an RPFORM row. The names go into the SQL as
// they stand, odd spellings included.
const char* const kSlotColumns[] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID",
                                    "SIXTRC_ID",  "SEVENRC_ID",  "EITHRC_ID",  "NINERC_ID"};

}  // namespace

// An AMBULATLIST row is joined to the forms named in any of its nine slots, and a form to the
// drugs in its three MED columns. DISTINCT folds a code met on several prescriptions into one row.
// The inner joins leave out holders without a coded prescription. The sort by EGN is needed by
// transferBookCodes, which groups neighbouring rows.
QString bookCodesStatement()
{
    QStringList slotColumns;
    for (const char* c : kSlotColumns) slotColumns << QStringLiteral("a.%1").arg(QLatin1String(c));
    return QStringLiteral("SELECT DISTINCT p.EGN, k.MKB_CODE FROM AMBULATLIST a"
                          " JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                          " JOIN RPFORM f ON f.RPFORM_ID IN (") +
           slotColumns.join(QStringLiteral(", ")) +
           QStringLiteral(") JOIN RPMED r ON r.RPMED_ID IN (f.MED1_ID, f.MED2_ID, f.MED3_ID)"
                          " JOIN MKB_CODE k ON k.MKB_ID = r.MKB_ID"
                          " WHERE p.RP_BOOK_NUM IS NOT NULL AND p.EGN IS NOT NULL AND p.EGN <> ''"
                          " AND k.MKB_CODE IS NOT NULL AND k.MKB_CODE <> ''"
                          " ORDER BY p.EGN, k.MKB_CODE");
}

// The doctor and the holders are read in the same transaction, so the heading and the rows belong
// together. Database errors are passed on to the caller.
BookInventory readBookInventory(db::Database& db, int userId)
{
    BookInventory inventory;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    inventory.doctor = readListDoctor(db, tra, userId);
    db::Query q(db, tra);
    // The order of the columns is fixed by the indexes 0 to 6 used in the loop below; a changed
    // column list needs both places changed.
    q.setSql(QStringLiteral("SELECT DISTINCT KNMKB, KNDATA, EGN, NAME, SECOND_NAME, FAMILI_NAME, RP_BOOK_NUM"
                            " FROM PATIENT WHERE %1 AND RP_BOOK_NUM IS NOT NULL"
                            " ORDER BY FAMILI_NAME, NAME, SECOND_NAME, EGN, RP_BOOK_NUM, KNDATA, KNMKB")
                 .arg(patients::onRegister()));
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        BookHolder h;
        h.codes = text(v.at(0));
        // A NULL date turns into an invalid QDate, which the sheet shows as an empty cell.
        h.bookDate = v.at(1).toDate();
        h.egn = text(v.at(2));
        h.name = text(v.at(3));
        h.secondName = text(v.at(4));
        h.familyName = text(v.at(5));
        h.bookNumber = text(v.at(6));
        inventory.holders.push_back(std::move(h));
        q.next();
    }
    q.close();
    // Nothing was written, so there is nothing to commit.
    tra.rollback();
    return inventory;
}

void fillBookInventorySheet(office::Worksheet& sheet, const BookInventory& inventory)
{
    office::CellStyle columns = office::CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    // The block above the table is exempted after the column style is set, since that style turns
    // wrapping on for whole columns.
    sheet.setWrap(QStringLiteral("A1:F8"), false);
    sheet.setText(QStringLiteral("B5"), QStringLiteral("ОПИС РЕЦЕПТУРНИ КНИЖКИ"));
    sheet.setText(QStringLiteral("B7"), QStringLiteral("Име на лекаря ") + inventory.doctor.names());
    sheet.setText(QStringLiteral("B8"), QStringLiteral("УИН на лекаря ") + inventory.doctor.uin);
    const QStringList headings{"No. по ред", "ЕГН на пациента", "Име", "№ на Рец. книжка", "МКБ", "Дата"};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(9, 1 + c, headings.at(c));
    // The counter is raised before each write, so the first holder goes into row 11 with the
    // number 11 - 10 = 1, and row 10 stays free below the headings.
    int row = 10;
    for (const BookHolder& h : inventory.holders) {
        ++row;
        sheet.setText(row, 1, QString::number(row - 10));
        if (!h.egn.isEmpty()) sheet.setText(row, 2, h.egn);
        QString names = h.name;
        // The space comes with the name part it precedes, so a missing second name leaves no
        // double space.
        if (!h.secondName.isEmpty()) names += QLatin1Char(' ') + h.secondName;
        if (!h.familyName.isEmpty()) names += QLatin1Char(' ') + h.familyName;
        sheet.setText(row, 3, names);
        if (!h.bookNumber.isEmpty()) sheet.setText(row, 4, h.bookNumber);
        if (!h.codes.isEmpty()) sheet.setText(row, 5, h.codes);
        if (h.bookDate.isValid()) sheet.setText(row, 6, h.bookDate.toString(QStringLiteral("dd.MM.yyyy")));
    }
}

// Stops at the first code that does not fit, and tries no shorter one after it. With twelve
// five-character codes the length would be 12 * 5 + 11 = 71, over the limit of 70, so eleven are
// kept in 65 characters and *cut becomes true.
QString joinBookCodes(const QStringList& codes, bool* cut)
{
    QString list;
    bool left = false;
    for (const QString& code : codes) {
        const QString next = list.isEmpty() ? code : list + QLatin1Char(',') + code;
        if (next.size() > kBookCodesLength) {
            left = true;
            break;
        }
        list = next;
    }
    // cut may be null; otherwise it is written in both cases, so the caller sees no old value.
    if (cut) *cut = left;
    return list;
}

// Replaces the stored lists, without merging in what was there before.
BookTransferResult transferBookCodes(db::Database& db, const std::function<void(int)>& beforeUpdate)
{
    BookTransferResult result;
    db::Transaction tra(db);
    tra.start();
    try {
        db::Query q(db, tra);
        q.setSql(bookCodesStatement());
        q.open();
        std::vector<std::pair<QString, QStringList>> patients;
        for (const QVariantList& v : q.fetchAll()) {
            const QString egn = text(v.at(0)), code = text(v.at(1));
            // A changed EGN opens a new group, which works because the rows arrive sorted by it:
            // (A, E11), (A, I10), (B, J06) give two patients, the first with two codes.
            if (patients.empty() || patients.back().first != egn) patients.push_back({egn, {}});
            if (!patients.back().second.contains(code)) patients.back().second << code;
        }
        db::Query update(db, tra);
        // Keyed by EGN, so PATIENT rows that share a number get the same list. The parameters
        // below follow the order of the question marks: codes first, then EGN.
        update.setSql(QStringLiteral("UPDATE PATIENT SET KNMKB = ? WHERE EGN = ?"));
        for (size_t i = 0; i < patients.size(); ++i) {
            // Called inside the try block, so an exception thrown by the callback also undoes the
            // updates made so far.
            if (beforeUpdate) beforeUpdate(int(i));
            bool cut = false;
            const QString codes = joinBookCodes(patients[i].second, &cut);
            if (cut) result.cut << patients[i].first;
            update.setParams({codes, patients[i].first});
            update.open();
            update.close();
            ++result.patients;
        }
        tra.commit();
    } catch (...) {
        // Rolls back only while the transaction is still active, then passes the original
        // exception on. The caller can therefore rely on an unchanged database.
        if (tra.isActive()) tra.rollback();
        throw;
    }
    return result;
}

// Keeps a reference to the database, which must outlive the window. The two functions are stored
// and called at each inventory run, not here.
TRecBookForm::TRecBookForm(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                           QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), userId_(std::move(userId)),
      excelRun_(std::move(excelRun))
{
    setWindowTitle(QStringLiteral("Опис Рецептурни книжки"));
    BitBtn1 = new QPushButton(QStringLiteral("Опис на рецептурни книжки"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Прехвърляне на МКБ-та от рецепти към лични данни"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BitBtn1);
    layout->addWidget(BitBtn2);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { runInventory(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { runTransfer(); });
}

void TRecBookForm::runInventory()
{
    if (excelRun_ && excelRun_()) return;
    BookInventory inventory;
    try {
        // Asked at the click, so a window kept open across a change of user names the current one;
        // without a function the id is 0.
        inventory = readBookInventory(db_, userId_ ? userId_() : 0);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Описът не можа да бъде съставен: %1").arg(e.message()));
        return;
    }
    office::WorkbookWriter book;
    fillBookInventorySheet(book.sheet(0), inventory);
    QString error;
    if (!book.saveAsNewExport(QStringLiteral("Опис рецептурни книжки"), &lastPath_, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(lastPath_);
}

// Asks first, because the existing lists are overwritten.
void TRecBookForm::runTransfer()
{
    const QString caption = QStringLiteral("Внимание!");
    if (!ui::ask(caption,
                 QStringLiteral("Ако натиснете бутона „Добре“ програмата ще прехвърли всички МКБ кодове от рецептите на "
                                "пациентите с рецептурни книжки в личните данни на пациента в частта рецептурни "
                                "книжки. Всички стари данни се премахват!")))
        return;
    BookTransferResult result;
    try {
        result = transferBookCodes(db_);
    } catch (const db::DbError& e) {
        // The statement that nothing was changed rests on the rollback in transferBookCodes.
        ui::showMessage(caption, QStringLiteral("Прехвърлянето не беше извършено, нищо не е променено: %1")
                                     .arg(e.message()));
        return;
    }
    QString done = QStringLiteral("Прехвърлянето приключи.");
    // Shortened lists count as success; the patients concerned are named so that the user can
    // check them.
    if (!result.cut.isEmpty())
        done += QStringLiteral("\nНе всички кодове се побраха в %1 знака при пациентите с ЕГН: %2")
                    .arg(kBookCodesLength)
                    .arg(result.cut.join(QStringLiteral(", ")));
    ui::showMessage(caption, done);
}

}  // namespace quorvel::reports
