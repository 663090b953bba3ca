/*
 * Lists the prescriptions of one medicine in a period as a workbook with a total of packages. The
 * window loads the active medicines once, on its first showing, and keeps key, code and trade name
 * with each combo box entry. A run reads the doctor and the prescription lines in one transaction
 * into a plain list, closes the database work, and only then lays the list out on a sheet, saves
 * it and opens it. The statement and the reading loop are tied together by column positions
 * computed from the same slot constants, so the two have to change together.
 */
#include "reports/PrescribedDrugs.h"

#include "platform/ui/NamedWidgets.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quorvel::reports {

namespace {

// The rows above hold the title and the doctor's data; the first line of the list goes into row
// 10.
constexpr int kHeadingRow = 9;
constexpr int kSlots = 9;
constexpr int kSlotsWithSeries = 6;  // the examination keeps a series for its first six prescriptions only
// Each combo box entry keeps the medicine's key under the default user role and both display texts
// under these two, so the shown text can be switched without another query.
constexpr int kCodeRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// The nine prescription slotColumns of the examination in their order.
const char* const kSlotColumns[kSlots] = {"FIRSTRC_ID", "SECONDRC_ID", "THIRDRC_ID", "FORTHRC_ID", "FIFTHRC_ID",
                                          "SIXTRC_ID",  "SEVENRC_ID",  "EITHRC_ID",  "NINERC_ID"};

}  // namespace

// Column positions of the result: seven fixed columns at 0 to 6, nine slots at 7 to 15, nine
// numbers at 16 to 24, six series at 25 to 30, then the sheet's key and the prescription's own
// date, series and number at 31 to 34. The parameters are the medicine's key and the two dates.
QString prescribedLineStatement()
{
    // The same slot columns are needed twice: with alias x inside the subquery that finds the
    // examination, and with alias a for the examination that was joined.
    QStringList slotMatch, slotColumns, numbers, series;
    for (int i = 0; i < kSlots; ++i) {
        slotMatch << QStringLiteral("x.%1 = f.RPFORM_ID").arg(QLatin1String(kSlotColumns[i]));
        slotColumns << QStringLiteral("a.%1").arg(QLatin1String(kSlotColumns[i]));
        numbers << QStringLiteral("a.REP_NUM_%1").arg(i + 1);
        if (i < kSlotsWithSeries) series << QStringLiteral("a.REP_SER_%1").arg(i + 1);
    }
    // The prescription's examination: the first (lowest key) that names it in any of its nine slotColumns.
    return QStringLiteral("SELECT r.PACK_NUM, f.RPFORM_ID, a.AMBULATLIST_NUM, a.OBSERV_DATA, p.NAME, p.SECOND_NAME,"
                          " p.FAMILI_NAME, ") +
           slotColumns.join(QStringLiteral(", ")) + QStringLiteral(", ") + numbers.join(QStringLiteral(", ")) +
           QStringLiteral(", ") + series.join(QStringLiteral(", ")) +
           QStringLiteral(", a.AMBULLIST_ID, f.FILL_DATE, f.REP_SER, f.REP_NUM FROM RPMED r"
                          " JOIN RPFORM f ON f.MED1_ID = r.RPMED_ID OR f.MED2_ID = r.RPMED_ID OR f.MED3_ID = r.RPMED_ID"
                          " LEFT JOIN AMBULATLIST a ON a.AMBULLIST_ID = (SELECT FIRST 1 x.AMBULLIST_ID"
                          "  FROM AMBULATLIST x WHERE ") +
           slotMatch.join(QStringLiteral(" OR ")) +
           QStringLiteral("  ORDER BY x.AMBULLIST_ID)"
                          // A prescription that no sheet names keeps its own patient, number and date.
                          " LEFT JOIN PATIENT p ON p.PATIENT_ID = COALESCE(a.PATIENT_ID, f.PATIENT_ID)"
                          " WHERE r.MED_ID = ? AND f.FILL_DATE BETWEEN ? AND ?"
                          " ORDER BY f.FILL_DATE, f.RPFORM_ID, r.RPMED_ID");
}

// Reads the doctor and the lines in the same transaction, so both come from one state of the data.
// Errors from the database pass to the caller.
PrescribedDrugList readPrescribedDrug(db::Database& db, int medId, const QDate& from, const QDate& to, int userId)
{
    PrescribedDrugList list;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    list.doctor = readListDoctor(db, tra, userId);
    db::Query q(db, tra);
    q.setSql(prescribedLineStatement());
    q.setParams({medId, from, to});
    q.open();
    // Gives 7, 16, 25 and 31. These follow the order of the SELECT list in
    // prescribedLineStatement; a column inserted there shifts them.
    constexpr int slotAt = 7, numberAt = slotAt + kSlots, seriesAt = numberAt + kSlots,
                  keptAt = seriesAt + kSlotsWithSeries;
    while (!q.eof()) {
        const QVariantList& v = q.row();
        PrescribedLine line;
        // A null quantity stays unset instead of becoming 0, so the sheet can leave its cell
        // empty.
        if (!v.at(0).isNull()) line.packages = v.at(0).toInt();
        const QVariant form = v.at(1);
        line.sheetNumber = text(v.at(2));
        line.sheetDate = v.at(3).toDate();
        line.name = text(v.at(4));
        line.secondName = text(v.at(5));
        line.familyName = text(v.at(6));
        // The left join leaves the examination's key null when no examination names the
        // prescription; the key is tested because the sheet's number or date could be null for
        // other reasons.
        if (v.at(keptAt).isNull()) {
            // On no sheet: its own date and number, and the note in place of the sheet's number.
            line.sheetNumber = QString::fromUtf8(kOnNoSheet);
            line.sheetDate = v.at(keptAt + 1).toDate();
            // The prescription's own number is shown as series and number run together: series "AB
            // " with number 123 gives "AB123". Without a number the field stays empty.
            if (!v.at(keptAt + 3).isNull())
                line.prescription = text(v.at(keptAt + 2)).trimmed() + QString::number(v.at(keptAt + 3).toLongLong());
        }
        // Finds which slot of the examination holds this prescription and takes the number and
        // series with the same index. If several slots hold it, the last usable one wins. For a
        // prescription on no examination all slots are null, so the text set above is kept.
        for (int i = 0; i < kSlots; ++i) {
            if (v.at(slotAt + i).isNull() || v.at(slotAt + i) != form || v.at(numberAt + i).isNull()) continue;
            const QString number = QString::number(v.at(numberAt + i).toLongLong());
            if (i < kSlotsWithSeries) {
                const QString s = text(v.at(seriesAt + i));
                // In the first six slots a number is taken only together with its series; the last
                // three have no series column and give the number alone.
                if (s.isEmpty()) continue;
                line.prescription = s + number;
            } else {
                line.prescription = number;
            }
        }
        list.lines.push_back(std::move(line));
        q.next();
    }
    q.close();
    // The list already holds its own values, so the read-only transaction can end here without a
    // commit.
    tra.rollback();
    return list;
}

// Lays out the sheet from top to bottom: column styles, heading block, column titles, lines,
// total, and at last borders and sizes, which need the final row. It touches neither the database
// nor the disk.
void fillPrescribedDrugSheet(office::Worksheet& sheet, const PrescribedDrugList& list, const QString& drugText)
{
    office::CellStyle columns = office::CellStyle::textColumns(8);
    columns.wrap = true;
    sheet.setAllColumnsStyle(columns);
    // Comes after the style for whole columns, which turns wrapping on; the long heading texts
    // should run on across neighbouring cells rather than break inside one.
    sheet.setWrap(QStringLiteral("A1:F8"), false);

    const ListDoctor& d = list.doctor;
    sheet.setText(QStringLiteral("B5"), QStringLiteral("Изписано лекарство: ") + drugText);
    sheet.setText(QStringLiteral("B6"), QStringLiteral("РЦЗ N: ") + d.practiceNumber);
    sheet.setText(QStringLiteral("B7"), QStringLiteral("Име на лекаря ") + d.names());
    sheet.setText(QStringLiteral("E7"), QStringLiteral("код специалност ") + d.specialityCode);
    sheet.setText(QStringLiteral("B8"), QStringLiteral("ЕГН на лекаря ") + d.egn);
    sheet.setText(QStringLiteral("E8"), QStringLiteral("УИН на лекаря ") + d.uin);

    const QStringList headings{"No. по ред", "№ на АЛ", "Дата на АЛ", "Име", "Презиме", "Фамилия", "№ на рецепта",
                               "Количество"};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(kHeadingRow, c, headings.at(c));

    office::CellStyle dateStyle;
    dateStyle.numberFormat = QStringLiteral("dd.mm.yyyy");
    office::CellStyle numberStyle;
    numberStyle.numberFormat = QStringLiteral("0");
    // Summed in 64 bits, so many int quantities cannot overflow it; the conversion to double for
    // the cell is exact up to 2^53.
    qint64 total = 0;
    int row = kHeadingRow;
    for (const PrescribedLine& l : list.lines) {
        ++row;
        // The running number follows from the row: row 10 gives 1, row 11 gives 2.
        sheet.setNumber(row, 0, row - kHeadingRow, numberStyle);
        if (!l.sheetNumber.isEmpty()) sheet.setText(row, 1, l.sheetNumber);
        if (l.sheetDate.isValid()) sheet.setDate(row, 2, l.sheetDate, dateStyle);
        const QStringList texts{l.name, l.secondName, l.familyName, l.prescription};
        // Name, second name, family name and prescription go into columns 3 to 6; an empty text
        // leaves its cell unwritten.
        for (int i = 0; i < texts.size(); ++i)
            if (!texts.at(i).isEmpty()) sheet.setText(row, 3 + i, texts.at(i));
        // Tests whether a quantity is present, not whether it is positive: a stored 0 is written,
        // an unset one leaves the cell empty and adds nothing to the total.
        if (l.packages) {
            sheet.setNumber(row, 7, *l.packages, numberStyle);
            total += *l.packages;
        }
    }
    // Directly below the last line: three lines fill rows 10 to 12 and the total stands in row 13.
    // With an empty list it stands in row 10 and shows 0.
    const int totalRow = row + 1;
    sheet.setText(totalRow, 6, QStringLiteral("Общо количество : "));
    sheet.setNumber(totalRow, 7, double(total), numberStyle);
    sheet.styleRange(office::CellRange{kHeadingRow, 0, totalRow, 7}, office::CellStyle::bordered());
    for (int r = 1; r <= totalRow; ++r) sheet.setRowHeight(r, 12);
    // Done last, when the texts whose widths count are in place.
    sheet.fitColumns(0, 7);
}

// Builds the window without reading the database; the medicines are loaded when it is first shown.
// It deletes itself on closing, so it has to be created with new.
TMedSprav::TMedSprav(db::Database& db, int userId, std::function<bool()> excelRun, QWidget* parent,
                     const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), userId_(userId), excelRun_(std::move(excelRun))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Изписани лекарства"));

    const auto picker = [&](const char* name) {
        QDateEdit* p = ui::datePicker(this, name);
        p->setDate(today);
        return p;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    DBLookupComboBox2 = new QComboBox(this);
    DBLookupComboBox2->setObjectName(QStringLiteral("DBLookupComboBox2"));
    DBLookupComboBox2->setMinimumWidth(260);
    Label3 = new QLabel(QStringLiteral("Лекарство код "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: blue;"));
    Label3->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the window watches the label's mouse events itself in
    // eventFilter.
    Label3->installEventFilter(this);
    BitBtn1 = new QPushButton(QStringLiteral("Справка"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("От дата"), this), 0, 0);
    grid->addWidget(DateTimePicker1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("До дата"), this), 1, 0);
    grid->addWidget(DateTimePicker2, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(DBLookupComboBox2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { runList(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

// Releasing any mouse button over the label switches the combo box between codes and trade names.
// True marks the event as handled; the rest goes to the base class.
bool TMedSprav::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease) {
        toggleShownText();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TMedSprav::showEvent(QShowEvent* event)
{
    // Loading before the base class handles the event means the list is already filled when the
    // window appears; later showings keep it.
    if (!loaded_) loadDrugs();
    QWidget::showEvent(event);
}

void TMedSprav::loadDrugs()
{
    // Set before reading, so a failed load is reported once and not repeated at the next showing
    // of this window.
    loaded_ = true;
    try {
        db::Transaction tra(db_, db::TransactionParams::snapshotReport());
        tra.start();
        db::Query q(db_, tra);
        q.setSql(QStringLiteral("SELECT MED_ID, NZOK_COD, SELL_NAME FROM MEDLIST WHERE ACTIVE_MED = ?"
                                " ORDER BY NZOK_COD, SELL_NAME, MED_ID"));
        q.setParams({QStringLiteral("Д")});
        q.open();
        for (const QVariantList& v : q.fetchAll()) {
            // The key stored here is what runList later passes to the query; the visible text
            // starts as the code, matching the label's blue colour.
            DBLookupComboBox2->addItem(text(v.at(1)), v.at(0));
            const int i = DBLookupComboBox2->count() - 1;
            DBLookupComboBox2->setItemData(i, text(v.at(1)), kCodeRole);
            DBLookupComboBox2->setItemData(i, text(v.at(2)), kNameRole);
        }
        tra.rollback();
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Списъкът с лекарства не можа да бъде прочетен: %1").arg(e.message()));
    }
    // Qt selects the first entry when items are added to an empty combo box. Clearing that makes
    // the user choose a medicine, which runList checks.
    DBLookupComboBox2->setCurrentIndex(-1);
}

// Flips between code (blue label) and trade name (red label) by rewriting the text of each entry
// from its stored roles. The entries keep their places, so the list stays sorted by code in both
// views and the selected medicine remains the same.
void TMedSprav::toggleShownText()
{
    byTradeName_ = !byTradeName_;
    Label3->setStyleSheet(byTradeName_ ? QStringLiteral("color: red;") : QStringLiteral("color: blue;"));
    const int current = DBLookupComboBox2->currentIndex();
    for (int i = 0; i < DBLookupComboBox2->count(); ++i)
        DBLookupComboBox2->setItemText(i, DBLookupComboBox2->itemData(i, byTradeName_ ? kNameRole : kCodeRole).toString());
    DBLookupComboBox2->setCurrentIndex(current);
}

// Leaves early when an export is running, when no medicine is chosen or when reading fails; until
// the save nothing has been written to disk.
void TMedSprav::runList()
{
    if (excelRun_ && excelRun_()) return;
    const int current = DBLookupComboBox2->currentIndex();
    // An entry with an empty text is refused too. A medicine without a trade name can therefore be
    // run while codes are shown, but not while names are.
    if (current < 0 || DBLookupComboBox2->currentText().isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Изберете лекарство от списъка и натиснете „Справка“ отново."));
        return;
    }
    PrescribedDrugList list;
    try {
        list = readPrescribedDrug(db_, DBLookupComboBox2->itemData(current).toInt(), DateTimePicker1->date(),
                                  DateTimePicker2->date(), userId_);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Справката не можа да бъде съставена: %1").arg(e.message()));
        return;
    }
    office::WorkbookWriter book;
    fillPrescribedDrugSheet(book.sheet(0), list, DBLookupComboBox2->currentText());
    QString error;
    // The text currently shown, code or trade name, goes into the file name as well as into the
    // heading, so the label's state affects both.
    if (!book.saveAsNewExport(QStringLiteral("Изписани лекарства %1").arg(DBLookupComboBox2->currentText()),
                              &lastPath_, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(lastPath_);
}

}  // namespace quorvel::reports
