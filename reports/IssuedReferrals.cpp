/*
 * Lists the examination sheets of a date range that carry at least one referral, to specialists or
 * for tests, as a new workbook. A button of the window passes the list's kind to runList, which
 * takes the two dates and has exportIssuedReferrals read the rows, fill the sheet and save it,
 * then opens the result. The kind picks the columns, the condition and the headings. Both kinds
 * give six referral columns after the fixed ones, so reading and layout work with the same
 * positions for either list, and a change to one of these parts must be carried through the
 * others.
 */
#include "reports/IssuedReferrals.h"

#include "platform/ui/NamedWidgets.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quorvel::reports {

namespace {

// Sheet rows are counted from 1 here and columns from 0: row 9 is the sheet's ninth row, column 0
// is A and column 12 is M.
constexpr int kHeadingRow = 9;
constexpr int kLastColumn = 12;  // M

// A null value becomes an empty text, which fillIssuedReferralSheet then leaves out, so its cell
// is not written.
QString present(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Either text must name six columns, since readIssuedReferrals takes positions 6 to 11, and in the
// order of issuedReferralHeadings: for specialists the number and then the code, pair by pair.
QString referralColumns(ReferralList list)
{
    if (list == ReferralList::Specialists)
        return QStringLiteral("a.MED_NAP_1, a.SIMP_NUM_1, a.MED_NAP_2, a.SIMP_NUM_2, a.MED_NAP_3, a.SIMP_NUM_3");
    return QStringLiteral("a.NAP_OBSERV_1, a.NAP_OBSERV_2, a.NAP_OBSERV_3, a.NAP_OBSERV_4, a.NAP_OBSERV_5,"
                          " a.NAP_OBSERV_6");
}

// For specialists only the MED_NAP columns count: a sheet with a SIMP_NUM value alone is not
// listed. The outer brackets keep the ORs together when the text is put after the date range with
// AND.
QString referralCondition(ReferralList list)
{
    if (list == ReferralList::Specialists)
        return QStringLiteral("(a.MED_NAP_1 IS NOT NULL OR a.MED_NAP_2 IS NOT NULL OR a.MED_NAP_3 IS NOT NULL)");
    return QStringLiteral("(a.NAP_OBSERV_1 IS NOT NULL OR a.NAP_OBSERV_2 IS NOT NULL OR a.NAP_OBSERV_3 IS NOT NULL"
                          " OR a.NAP_OBSERV_4 IS NOT NULL OR a.NAP_OBSERV_5 IS NOT NULL"
                          " OR a.NAP_OBSERV_6 IS NOT NULL)");
}

}  // namespace

// Seven fixed headings and six for the referrals, three pairs or six single numbers: 13 in all,
// which fills columns 0 to kLastColumn.
QStringList issuedReferralHeadings(ReferralList list)
{
    QStringList h{"Пореден номер", "Дата на амб. лист", "Номер на амб. лист", "ЕГН", "Име", "Презиме", "Фамилия"};
    if (list == ReferralList::Specialists) {
        for (int i = 1; i <= 3; ++i)
            h << QStringLiteral("Номер на направление %1").arg(i)
              << QStringLiteral("Код на специалист направление %1").arg(i);
    } else {
        for (int i = 1; i <= 6; ++i) h << QStringLiteral("Номер на направление за МДД %1").arg(i);
    }
    return h;
}

std::vector<IssuedReferralRow> readIssuedReferrals(db::Database& db, ReferralList list, const QDate& from,
                                                   const QDate& to)
{
    std::vector<IssuedReferralRow> rows;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(db, tra);
    // Both texts put together here are fixed by the list's kind; the dates are bound.
    q.setSql(QStringLiteral("SELECT a.OBSERV_DATA, a.AMBULATLIST_NUM, p.EGN, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, ") +
             referralColumns(list) +
             QStringLiteral(" FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                            " WHERE a.OBSERV_DATA BETWEEN ? AND ? AND ") +
             referralCondition(list) + QStringLiteral(" ORDER BY a.OBSERV_DATA, a.OBSERV_TIME, a.AMBULLIST_ID"));
    // Bound in the order of the two question marks. A first day later than the last one matches
    // nothing, so the list comes back empty.
    q.setParams({from, to});
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        IssuedReferralRow r;
        r.date = v.at(0).toDate();
        r.sheetNumber = present(v.at(1));
        r.egn = present(v.at(2));
        r.name = present(v.at(3));
        r.secondName = present(v.at(4));
        r.familyName = present(v.at(5));
        // Unset referrals are kept as empty texts so that the others stay under their headings:
        // with only the third test referral set, its number is at index 2 and lands in column 7 +
        // 2 = 9, which is J.
        for (int i = 6; i < 12; ++i) r.referrals << present(v.at(i));
        rows.push_back(std::move(r));
        q.next();
    }
    q.close();
    // The transaction has only read, so there is nothing to commit.
    tra.rollback();
    return rows;
}

void fillIssuedReferralSheet(office::Worksheet& sheet, ReferralList list, const std::vector<IssuedReferralRow>& rows)
{
    office::CellStyle columns = office::CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    // The style of the columns has just turned wrapping on; this takes it back for the rows above
    // the headings and so has to come after it.
    sheet.setWrap(QStringLiteral("A1:F8"), false);

    const QStringList headings = issuedReferralHeadings(list);
    for (int c = 0; c < headings.size(); ++c) sheet.setText(kHeadingRow, c, headings.at(c));

    office::CellStyle dateStyle;
    // A spreadsheet format code, in which mm after dd is the month. The QDate formats used for the
    // file name need MM instead, as mm means minutes there.
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    int row = kHeadingRow;
    for (const IssuedReferralRow& r : rows) {
        // Raised before writing, so the first examination goes to row 10 and gets the number 10 -
        // 9 = 1.
        ++row;
        sheet.setText(row, 0, QString::number(row - kHeadingRow));
        if (r.date.isValid()) sheet.setDate(row, 1, r.date, dateStyle);
        const QStringList texts = QStringList{r.sheetNumber, r.egn, r.name, r.secondName, r.familyName} + r.referrals;
        // Index 0, the sheet number, belongs in column C, hence 2 + i; the last of the 11 texts
        // lands in column 12.
        for (int i = 0; i < texts.size(); ++i)
            if (!texts.at(i).isEmpty()) sheet.setText(row, 2 + i, texts.at(i));
    }
    // One empty row is framed below the data: three examinations end in row 12 and the block in
    // row 13. With none, row is still 9 and the block covers the headings and row 10.
    const int blockEnd = row + 1;
    sheet.styleRange(office::CellRange{kHeadingRow, 0, blockEnd, kLastColumn}, office::CellStyle::bordered());
    for (int r = 1; r <= blockEnd; ++r) sheet.setRowHeight(r, 12);
    sheet.fitColumns(0, kLastColumn);
}

// Only a DbError from reading is turned into a message here; other exceptions go on to the caller.
// An empty list is no failure: it gives a workbook with the headings alone.
bool exportIssuedReferrals(db::Database& db, ReferralList list, const QDate& from, const QDate& to, QString* path,
                           QString* error)
{
    std::vector<IssuedReferralRow> rows;
    try {
        rows = readIssuedReferrals(db, list, from, to);
    } catch (const db::DbError& e) {
        if (error) *error = QStringLiteral("Направленията не можаха да бъдат прочетени: %1").arg(e.message());
        return false;
    }
    office::WorkbookWriter book;
    fillIssuedReferralSheet(book.sheet(0), list, rows);
    const QString stem = QStringLiteral("Направления %1 %2-%3")
                             .arg(list == ReferralList::Specialists ? QStringLiteral("СИМП") : QStringLiteral("МДД"),
                                  from.toString(QStringLiteral("dd.MM.yyyy")), to.toString(QStringLiteral("dd.MM.yyyy")));
    return book.saveAsNewExport(stem, path, error);
}

// The database is kept by reference and must outlive the window.
TSprSIMPNap::TSprSIMPNap(db::Database& db, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    // The window deletes itself when closed, so it has to be created with new, and pointers to it
    // are invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Издадени направления към СИМП и за МДД"));

    // Both dates start at the same day, so an untouched window lists that single day.
    const auto picker = [&](const char* name) {
        QDateEdit* p = ui::datePicker(this, name);
        p->setDate(today);
        return p;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    const auto button = [&](const char* name, const QString& text) { return ui::button(this, name, text); };
    BitBtn1 = button("BitBtn1", QStringLiteral("СИМП"));
    BitBtn3 = button("BitBtn3", QStringLiteral("МДД"));
    BitBtn2 = button("BitBtn2", QStringLiteral("Изход"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("От дата"), this), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("До дата"), this), 1, 0);
    grid->addWidget(DateTimePicker2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { runList(ReferralList::Specialists); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { runList(ReferralList::Tests); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

// The dates are read at the click, so each run uses what the pickers show then. After a failure
// the message is shown and nothing is opened.
void TSprSIMPNap::runList(ReferralList list)
{
    QString path, error;
    if (!exportIssuedReferrals(db_, list, DateTimePicker1->date(), DateTimePicker2->date(), &path, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(path);
}

}  // namespace quorvel::reports
