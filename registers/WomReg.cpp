/*
 * Builds the two windows over the maternal register, the practitioner's TWomReg and the
 * specialist's TWomRegSimp. Both rest on TPatientRegisterWindow for the grid, the model and the
 * saving, and share the column list and the period row defined here. Edits follow one path:
 * hasUncommittedWork, commitWork, then reload if the commit succeeded. Exports read the two date
 * pickers and pass runWorkbookExport a function that calls exportMaternal with the variant of the
 * pressed button.
 */
#include "registers/WomReg.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/Table.h"
#include "registers/RegisterSheets.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/RegisterWorkbooks.h"
#include "shell/FormRegistry.h"
#include "shell/WizzForm.h"

namespace quorvel {

namespace {

const QString kRed = QStringLiteral("QPushButton { color: #c00000; font-weight: bold; }");

// Copies the leading n columns; n must not exceed the size of maternalColumns, as nothing checks
// it. The specialist's window asks for 9, which ends at WOM_UNREG_REASON and leaves out
// WOMREG_NAP_NUM and WOMREG_NAP_DATE.
std::vector<RegisterColumn> firstColumns(int n)
{
    const auto& all = maternalColumns();
    return {all.begin(), all.begin() + n};
}

// The period row shared by both windows: the two pickers set to today, then what the caller adds.
QHBoxLayout* periodRow(QWidget* w, QDateEdit*& from, QDateEdit*& to)
{
    // Both pointers are references to the caller's members, so DateTimePicker1 and DateTimePicker2
    // are set by this call. The returned row has no parent yet; the caller must put it into the
    // window's layout.
    from = ui::datePicker(w, "DateTimePicker1");
    to = ui::datePicker(w, "DateTimePicker2");
    from->setDate(QDate::currentDate());
    to->setDate(QDate::currentDate());
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("От дата:"), w));
    row->addWidget(from);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("До дата:"), w));
    row->addWidget(to);
    row->addSpacing(12);
    return row;
}

}  // namespace

// The order matters beyond the display: firstColumns cuts the list by position, so a column
// inserted among the first nine pushes another one out of the specialist's window. The list is
// built on the first call and lives until the program ends, which keeps the returned reference
// valid.
const std::vector<RegisterColumn>& maternalColumns()
{
    static const std::vector<RegisterColumn> columns = {
        {"EGN", "ЕГН", 10},
        {"NAME", "Име", 20},
        {"SECOND_NAME", "Презиме", 20},
        {"FAMILI_NAME", "Фамилия", 20},
        {"WOMREG_MKB", "МКБ", 8},
        {"WOMREG_GESTAC", "Гестационна с.", 8},
        {"WOMREG_DATE", "Дата на вкл.", 0},
        {"WOM_UNREG_DATE", "Дата на отписване", 0},
        {"WOM_UNREG_REASON", "Причина за отписване", 100},
        {"WOMREG_NAP_NUM", "N на нап.", 8},
        {"WOMREG_NAP_DATE", "Дата на нап.", 0},
    };
    return columns;
}

// Condition, parameters and order are taken together from maternalSelection, so the parameters
// keep matching the placeholders of the condition, and a change to the selection is made there and
// not here.
void applyMaternalFilter(db::Table& table)
{
    const auto rows = registersheets::maternalSelection();
    table.setFilter(rows.condition, rows.params);
    table.setOrder(rows.order);
}

// ---------------------------------------------------------------------------------------------------------------

TWomReg::TWomReg(QWidget* parent, db::Database* db)
    : TPatientRegisterWindow(parent, Qt::Tool | Qt::WindowStaysOnTopHint, db, QStringLiteral("WomReg"),
                             maternalColumns())
{
    setObjectName(QStringLiteral("WomReg"));
    setWindowTitle(QStringLiteral("Регистър майчино здравеопазване ОПЛ"));
    // Closing destroys this window, which fits its menu command, where a new one is made in place
    // of an open one. Pointers to it must not be kept past a close.
    setAttribute(Qt::WA_DeleteOnClose);

    QHBoxLayout* top = periodRow(this, DateTimePicker1, DateTimePicker2);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Експорт"));
    // The notice is also the label handed to runWorkbookExport when the export button is pressed.
    Label3 = exportNotice(this, QStringLiteral("Обработката не е приключила!"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("За помощ натиснете тук!"));
    BitBtn4->setStyleSheet(kRed);
    top->addWidget(BitBtn2);
    top->addWidget(Label3);
    top->addStretch(1);
    top->addWidget(BitBtn4);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Премахване"), QStringLiteral("Премахва избраната пациентка от регистъра"));
    BitBtn3->setStyleSheet(kRed);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn3);
    bottom->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // DBGrid1 is not created here; it comes from the base class, so the base constructor must have
    // made it before this point. The stretch of 1 gives it the spare height.
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    resize(1200, 520);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
}

// "Запис": a typed or posted edit is committed, then the list is read again; with none it does nothing.
void TWomReg::BitBtn1Click()
{
    if (!hasUncommittedWork()) return;
    // The list is read again only when commitWork returns true; after a failed commit the reload
    // is skipped, so it cannot replace what was typed.
    if (commitWork()) reload();
}

// "Премахване": the selected woman leaves the register; her gestational week stays for the next inclusion.
// "Експорт": the practitioner's workbook of the register and the period's maternal-programme examinations.
void TWomReg::BitBtn2Click()
{
    // The dates are read once and copied into the function, so the export keeps the period that
    // was set at the click even if the pickers change afterwards.
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    runWorkbookExport(Label3, [=](const registerexports::ExportSetup& s) {
        return registerexports::exportMaternal(s, registerexports::MaternalVariant::Practitioner, from, to);
    });
}

// Takes the woman out by emptying six fields of her row, not by deleting the row. WOMREG_GESTAC is
// not in the list on purpose, as the week has to survive; adding it would lose it.
void TWomReg::BitBtn3Click()
{
    const int row = currentRow();
    // With no row selected, or an index outside the list, nothing is changed.
    if (row < 0 || row >= rowCount()) return;
    const QVariant none;
    // All six fields go in through one call, and when it returns false the method ends before any
    // commit.
    if (!model()->setValues(row, {{QStringLiteral("WOM_UNREG_DATE"), none},
                                  {QStringLiteral("WOM_UNREG_REASON"), none},
                                  {QStringLiteral("WOMREG_DATE"), none},
                                  {QStringLiteral("WOMREG_MKB"), none},
                                  {QStringLiteral("WOMREG_NAP_DATE"), none},
                                  {QStringLiteral("WOMREG_NAP_NUM"), none}}))
        return;
    if (commitWork()) reload();
}

// MovieForm is enabled before the help panel is asked for its topic. Each window is looked up by
// name in the registry and skipped when it is not found, so the button then does less instead of
// failing.
void TWomReg::BitBtn4Click()
{
    auto& r = FormRegistry::instance();
    if (auto* movie = r.get<QWidget>(QStringLiteral("MovieForm"))) movie->setEnabled(true);
    if (auto* panel = r.get<TWizzForm>(QStringLiteral("WizzForm"))) panel->TakeMeHelp(1015);
}

// ---------------------------------------------------------------------------------------------------------------

TWomRegSimp::TWomRegSimp(QWidget* parent, db::Database* db)
    : TPatientRegisterWindow(parent,
                             Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                 Qt::WindowCloseButtonHint,
                             db, QStringLiteral("WomReg"), firstColumns(9))
{
    // The constructor does not set WA_DeleteOnClose, unlike TWomReg's: this window is made once
    // through the registry and opened again by its menu command.
    setObjectName(QStringLiteral("WomRegSimp"));
    setWindowTitle(QStringLiteral("Регистър майчино здравеопазване - СИМП"));

    QHBoxLayout* top = periodRow(this, DateTimePicker1, DateTimePicker2);
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Експорт"));
    // BitBtn3 is an export here, while in TWomReg the button of that name removes the selected
    // woman; code must not be carried over between the two by button name.
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Експорт с датите на раждане"));
    Label3 = exportNotice(this, QStringLiteral("Обработката не е приключила!"));
    top->addWidget(BitBtn2);
    top->addWidget(BitBtn3);
    top->addWidget(Label3);
    top->addStretch(1);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn1);
    bottom->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    resize(1060, 520);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

// Entry point for the menu command, which works on the one lasting instance; the base class
// decides between showing the window and refreshing it.
void TWomRegSimp::open() { showOrRefresh(); }

void TWomRegSimp::BitBtn1Click()
{
    // Without pending edits the method ends here, so pressing the button does not read the list
    // again.
    if (!hasUncommittedWork()) return;
    if (commitWork()) reload();
}

// "Експорт" and "Експорт с датите на раждане": the specialist's workbook, the second with every woman and her
// birth date.
void TWomRegSimp::BitBtn2Click()
{
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    runWorkbookExport(Label3, [=](const registerexports::ExportSetup& s) {
        return registerexports::exportMaternal(s, registerexports::MaternalVariant::Specialist, from, to);
    });
}

// Differs from BitBtn2Click only in the variant; the period is taken from the same two pickers and
// the same notice is used.
void TWomRegSimp::BitBtn3Click()
{
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    runWorkbookExport(Label3, [=](const registerexports::ExportSetup& s) {
        return registerexports::exportMaternal(s, registerexports::MaternalVariant::SpecialistBirthDates, from, to);
    });
}

}  // namespace quorvel
