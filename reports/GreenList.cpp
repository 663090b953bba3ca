/*
 * Turns a date range into a workbook: the window takes two dates, the reader collects the
 * practice, the doctor and the prescriptions in one transaction, and the filler lays them out in a
 * fixed frame. The reader returns plain values, so the database work is over before the workbook
 * is built. A null text is read as an empty string, which the filler tests where a missing value
 * should leave its cell untouched. The workbook is opened on the desktop only after it has been
 * saved.
 */
#include "reports/GreenList.h"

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

constexpr int kFirstGreenRow = 21;

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// The counter lines of a section: all zero, the form is filled in by hand.
const QStringList& counterLines()
{
    static const QStringList lines{"ОСТАТЪК ОТ 200.. г.- 0 броя", "ПОЛУЧЕНИ 200.. г.-0 броя", "ОБЩО:0 броя",
                                   "ОТЧЕТЕНИ-0 брой", "ОСТАТЪК от с. .......... до с. .........- броя"};
    return lines;
}

}  // namespace

// 12345 becomes "0000012345". A number longer than ten digits is kept whole, since rightJustified
// does not cut by default. Null or text that is no number would come out as ten zeros;
// readGreenList keeps null out by its WHERE clause.
QString paddedGreenNumber(const QVariant& number)
{
    return QString::number(number.toLongLong()).rightJustified(10, QLatin1Char('0'));
}

// Both days of the range are included. The transaction is rolled back at the end because it has
// only read; a DbError goes on to the caller.
GreenList readGreenList(db::Database& db, const QDate& from, const QDate& to, int userId)
{
    GreenList list;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    list.doctor = readListDoctor(db, tra, userId);
    db::Query q(db, tra);
    // The row with the lowest RPDAT_ID gives the name; with no row it stays empty and the sheet
    // gets no practice line.
    q.setSql(QStringLiteral("SELECT FIRST 1 MEDZAV_NAME FROM REPORTDATA ORDER BY RPDAT_ID"));
    q.open();
    if (!q.eof()) list.practiceName = text(q.field(0));
    q.close();
    // Paid examinations hand over their green prescriptions too.
    q.setSql(QStringLiteral("SELECT a.GREENREP_SER, a.GREENREP_NUM, p.NAME, p.SECOND_NAME, p.FAMILI_NAME, p.EGN"
                            " FROM AMBULATLIST a JOIN PATIENT p ON p.PATIENT_ID = a.PATIENT_ID"
                            " WHERE a.GREENREP_NUM IS NOT NULL AND a.OBSERV_DATA BETWEEN ? AND ?"
                            " ORDER BY a.OBSERV_DATA, a.OBSERV_TIME, a.AMBULLIST_ID"));
    q.setParams({from, to});
    q.open();
    while (!q.eof()) {
        const QVariantList& v = q.row();
        // The braces fill GreenPrescription in member order, so the columns of the SELECT and the
        // members of the struct must be changed together.
        list.prescriptions.push_back({text(v.at(0)), v.at(1), text(v.at(2)), text(v.at(3)), text(v.at(4)),
                                      text(v.at(5))});
        q.next();
    }
    q.close();
    tra.rollback();
    return list;
}

void fillGreenListSheet(office::Worksheet& sheet, const GreenList& list)
{
    office::CellStyle columns;
    // "@" is the text format: digits typed into the sheet later keep their leading zeros.
    columns.numberFormat = QStringLiteral("@");
    sheet.setAllColumnsStyle(columns);
    sheet.setText(QStringLiteral("A3"), QString(24, QLatin1Char(' ')) +
                                            QStringLiteral("ПРИЕМНО -ПРЕДАВАТЕЛЕН ПРОТОКОЛ -200.. ГОДИНА "));
    sheet.setText(QStringLiteral("A4"), QString(30, QLatin1Char(' ')) +
                                            QStringLiteral("ЖЪЛТИ И ЗЕЛЕНИ РЕЦЕПТИ-ТРЕТИ ЕКЗЕМПЛЯР"));
    sheet.setText(QStringLiteral("A6"), QStringLiteral(" ЖЪЛТИ  РЕЦЕПТИ"));
    const QStringList yellowHeadings{"№", "серия", "№ на рецепта", "име и фамилия на пациента", "години"};
    for (int c = 0; c < yellowHeadings.size(); ++c) sheet.setText(7, c, yellowHeadings.at(c));
    sheet.setText(QStringLiteral("A11"), QStringLiteral("ЖЪЛТИ:"));
    for (int i = 0; i < counterLines().size(); ++i) sheet.setText(12 + i, 0, counterLines().at(i));
    sheet.setText(QStringLiteral("A19"), QStringLiteral("ЗЕЛЕНИ   РЕЦЕПТИ"));

    const ListDoctor& d = list.doctor;
    // The doctor's line needs all three names, and the line below needs both practice number and
    // EGN; a partial set writes nothing.
    if (!d.firstName.isEmpty() && !d.secondName.isEmpty() && !d.familyName.isEmpty())
        sheet.setText(QStringLiteral("A1"), QStringLiteral(" Д-Р  ") + d.names());
    if (!d.practiceNumber.isEmpty() && !d.egn.isEmpty())
        sheet.setText(QStringLiteral("A5"), QString(8, QLatin1Char(' ')) + QStringLiteral("РЦЗ ") + d.practiceNumber +
                                                QStringLiteral("  ЕГН : ") + d.egn);
    if (!list.practiceName.isEmpty()) sheet.setText(QStringLiteral("A2"), list.practiceName);

    const QStringList greenHeadings{"№", "Серия", "N: на рецепта", "име и фамилия на пациента", "ЕГН"};
    for (int c = 0; c < greenHeadings.size(); ++c) sheet.setText(20, c, greenHeadings.at(c));
    // Starts one row early because the loop steps first. After the loop row is the last one
    // written, or the headings' row 20 when there are no prescriptions.
    int row = kFirstGreenRow - 1;
    for (const GreenPrescription& g : list.prescriptions) {
        ++row;
        sheet.setText(row, 0, QString::number(row - kFirstGreenRow + 1));
        if (!g.series.isEmpty()) sheet.setText(row, 1, g.series);
        sheet.setText(row, 2, paddedGreenNumber(g.number));
        QString names = g.name;
        if (!g.secondName.isEmpty()) names += QLatin1Char(' ') + g.secondName;
        if (!g.familyName.isEmpty()) names += QLatin1Char(' ') + g.familyName;
        sheet.setText(row, 3, names);
        if (!g.egn.isEmpty()) sheet.setText(row, 4, g.egn);
    }
    // Two prescriptions fill rows 21 and 22, so l is 23, the caption goes to row 24 and the five
    // counter lines to rows 25 to 29. The l + 6 used below for the borders and heights is that
    // last row, 29; it must follow if the number of counter lines changes.
    const int l = row + 1;
    sheet.setText(l + 1, 0, QStringLiteral("ЗЕЛЕНИ:"));
    for (int i = 0; i < counterLines().size(); ++i) sheet.setText(l + 2 + i, 0, counterLines().at(i));
    sheet.styleRange(office::CellRange{6, 0, l + 6, 4}, office::CellStyle::bordered());
    for (int r = 1; r <= l + 6; ++r) sheet.setRowHeight(r, 12);
    sheet.fitColumns(0, 4);
}

TGreenRp::TGreenRp(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun, QWidget* parent,
                   const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), userId_(std::move(userId)),
      excelRun_(std::move(excelRun))
{
    setWindowTitle(QStringLiteral("Опис на зелени рецепти"));
    const auto picker = [&](const char* name) {
        QDateEdit* p = ui::datePicker(this, name);
        p->setDate(today);
        return p;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    BitBtn2 = new QPushButton(QStringLiteral("Справка"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn1 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("От "), this), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("До "), this), 0, 2);
    grid->addWidget(DateTimePicker2, 0, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    grid->addLayout(buttons, 1, 0, 1, 4);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { runList(); });
    // Hides and does not close, so the window keeps its dates and can be shown again.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
}

// Gives up silently when excelRun_ is set and returns true. The user is asked for at each run,
// with 0 when no callback was given. A failed read or a failed save shows a message and nothing is
// opened.
void TGreenRp::runList()
{
    if (excelRun_ && excelRun_()) return;
    GreenList list;
    try {
        list = readGreenList(db_, DateTimePicker1->date(), DateTimePicker2->date(), userId_ ? userId_() : 0);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Описът не можа да бъде съставен: %1").arg(e.message()));
        return;
    }
    office::WorkbookWriter book;
    fillGreenListSheet(book.sheet(0), list);
    QString error;
    if (!book.saveAsNewExport(QStringLiteral("Опис зелени рецепти"), &lastPath_, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(lastPath_);
}

}  // namespace quorvel::reports
