/*
 * Turns the boxes of a small window into one SQL statement and copies its result into a new
 * workbook. A click on the export button collects the choices into an options value, from which
 * the statement and its order are built as text, while the two dates travel as bound parameters.
 * The rows go straight from the open query to the sheet, so nothing is held in between. The number
 * of rows written decides what follows: zero ends in a message without a file, anything else is
 * saved and opened on the desktop.
 */
#include "reports/PatExport.h"

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/Formats.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::reports {

// Builds the sort from the boxes, birth date before name. Ascending with alphabetical gives "
// ORDER BY BORN_DATE, NAME, PATIENT_ID". The leading blank is part of the result, because the
// caller appends it directly to the WHERE clause.
QString patientExportOrder(const PatientExportOptions& o)
{
    QStringList keys;
    // Ascending wins if a caller sets both flags; the window itself keeps the two boxes from being
    // on together.
    if (o.ascending) keys << QStringLiteral("BORN_DATE");
    else if (o.descending) keys << QStringLiteral("BORN_DATE DESC");
    if (o.alphabetical) keys << QStringLiteral("NAME");
    // Without a chosen key there is no ORDER BY at all, not even by PATIENT_ID, so the rows come
    // in whatever order the database delivers them.
    if (keys.isEmpty()) return {};
    // Equal keys in the order of the patients' keys: the rows are sorted once read, not read along an index of the
    // order, which would walk the names or birth dates of the whole register for the patients of a few years.
    return QStringLiteral(" ORDER BY ") + keys.join(QStringLiteral(", ")) + QStringLiteral(", PATIENT_ID");
}

// The order of the selected columns is a contract with writePatientExport, which reads them by
// position: the key at 0, BORN_DATE at 5, BLOK at 10. A column added or moved here has to be
// followed there. The two placeholders take the first and the last birth date, in that order.
QString patientExportStatement(const PatientExportOptions& o)
{
    // Those born in the period along the birth dates' index; only the registered ones along the index of their own
    // birth dates.
    return QStringLiteral("SELECT PATIENT_ID, EGN, NAME, SECOND_NAME, FAMILI_NAME, BORN_DATE, PHONE, STREET,"
                          " STREET_NUM, HOUSE_COMPLEX, BLOK FROM PATIENT WHERE %1 BETWEEN ? AND ?")
               .arg(o.onlyRegistered ? patients::registeredBirthDate() : QStringLiteral("BORN_DATE")) +
           patientExportOrder(o);
}

// Runs the statement in its own transaction and writes each patient as it is fetched. Database
// errors are not caught here; they reach the caller, which shows them.
int writePatientExport(db::Database& database, const PatientExportOptions& o, office::Worksheet& sheet)
{
    db::Transaction tra(database, db::TransactionParams::report());
    tra.start();
    db::Query q(database, tra);
    q.setSql(patientExportStatement(o));
    q.setParams({o.from, o.to});
    q.open();
    int row = 0;
    while (!q.eof()) {
        const QVariantList& v = q.row();
        // A first row without a key counts as no result: the loop ends before anything is written
        // and 0 is returned.
        if (row == 0 && v.at(0).isNull()) break;
        ++row;
        // The same counter serves as sheet row and running number. Column 0 takes this number in
        // place of PATIENT_ID, which is read but not exported.
        sheet.setNumber(row, 0, row);
        // Sheet column and query position coincide from 1 to 10. Only position 5, the birth date,
        // is written as a date; the others go in as text, so leading zeros in a personal number or
        // telephone survive. A null leaves its cell unwritten.
        for (int c = 1; c <= 10; ++c) {
            const QVariant& value = v.at(c);
            if (value.isNull()) continue;
            if (c == 5) sheet.setDate(row, c, value.toDate());
            else sheet.setText(row, c, value.toString());
        }
        q.next();
    }
    q.close();
    // Only reading was done, so there is nothing to commit.
    tra.rollback();
    return row;
}

// Builds the window with both dates set to the given day. The window deletes itself when closed,
// so it has to be created with new, and pointers to it are not valid after that.
TPatExport::TPatExport(db::Database& database, std::function<bool()> excelRun, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(database), excelRun_(std::move(excelRun))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Експорт - Пациенти"));
    auto* born = ui::groupBox(this, "GroupBox1", QStringLiteral("Родени през периода"));
    DateTimePicker1 = ui::datePicker(born, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(born, "DateTimePicker2");
    DateTimePicker1->setDate(today);
    DateTimePicker2->setDate(today);
    auto* bl = new QHBoxLayout(born);
    bl->addWidget(new QLabel(QStringLiteral("От"), born));
    bl->addWidget(DateTimePicker1);
    bl->addWidget(new QLabel(QStringLiteral("До"), born));
    bl->addWidget(DateTimePicker2);

    auto* sort = ui::groupBox(this, "GroupBox2", QStringLiteral("Сортиране по ..."));
    CheckBox1 = ui::checkBox(sort, "CheckBox1", QStringLiteral("Дата на раждане >"));
    CheckBox2 = ui::checkBox(sort, "CheckBox2", QStringLiteral("Дата на раждане <"));
    CheckBox3 = ui::checkBox(sort, "CheckBox3", QStringLiteral("По азбучен ред"));
    auto* sl = new QVBoxLayout(sort);
    sl->addWidget(CheckBox1);
    sl->addWidget(CheckBox2);
    sl->addWidget(CheckBox3);

    auto* cond = ui::groupBox(this, "GroupBox3", QStringLiteral("Условия"));
    CheckBox4 = ui::checkBox(cond, "CheckBox4", QStringLiteral("Само записаните"));
    auto* cl = new QVBoxLayout(cond);
    cl->addWidget(CheckBox4);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Експорт"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(born);
    auto* middle = new QHBoxLayout;
    middle->addWidget(sort);
    middle->addWidget(cond);
    layout->addLayout(middle);
    layout->addLayout(buttons);

    // The two birth-date orders exclude each other.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        // Clearing the other box fires its toggled signal with false, which its handler ignores,
        // so the two do not call each other endlessly. Both may be off.
        if (on) CheckBox2->setChecked(false);
    });
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CheckBox1->setChecked(false);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

PatientExportOptions TPatExport::options() const
{
    // Positional initialisation: the values must stay in the order of the fields of
    // PatientExportOptions, since swapped flags would still compile.
    return {DateTimePicker1->date(), DateTimePicker2->date(), CheckBox1->isChecked(), CheckBox2->isChecked(),
            CheckBox3->isChecked(), CheckBox4->isChecked()};
}

// Checks for a running export, reads, saves and opens, in that order; each failure shows a message
// and returns, so the final message appears only after a successful save.
void TPatExport::BitBtn1Click()
{
    if (excelRun_ && excelRun_()) return;
    office::WorkbookWriter book;
    int rows = 0;
    try {
        rows = writePatientExport(db_, options(), book.sheet(0));
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Експортът не можа да бъде съставен: %1").arg(e.message()));
        return;
    }
    if (rows == 0) {
        const PatientExportOptions o = options();
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Няма пациенти, родени от %1 до %2%3. Файл не е създаден.")
                            .arg(text::shortDate(o.from), text::shortDate(o.to),
                                 o.onlyRegistered ? QStringLiteral(", които са записани в практиката") : QString()));
        return;
    }
    QString error;
    // The path of the saved file lands in lastPath_, which is then opened and can be read through
    // lastPath().
    if (!book.saveAsNewExport(QStringLiteral("Пациенти"), &lastPath_, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(lastPath_);
    ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Обработката приключи!"));
}

}  // namespace quorvel::reports
