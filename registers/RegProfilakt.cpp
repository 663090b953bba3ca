/*
 * Builds and runs the grid window of the adult prophylactic register on top of
 * TPatientRegisterWindow, which supplies the grid, its model and the reading and committing of
 * rows. The handlers share view_: applyFilter turns it into the condition and order of the rows,
 * and the export passes the same choice on. A handler that switches the list sets view_ before the
 * rows are read again. Edits of single patients go through the model and commitWork, while the
 * mass registration and the clearing are done by patientregisters functions directly on the
 * database.
 */
#include "registers/RegProfilakt.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "registers/RegisterSheets.h"
#include "registers/RegisterWorkbooks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

namespace quorvel {

// Static because the constructor passes the list to the base class before this object's own
// members exist. The vector is built on the first call and lives until the program ends, so the
// returned reference stays valid.
const std::vector<RegisterColumn>& TRegProfilakt::gridColumns()
{
    static const std::vector<RegisterColumn> columns = {
        {"EGN", "ЕГН", 10},
        {"NAME", "ИМЕ", 20},
        {"SECOND_NAME", "ПРЕЗИМЕ", 20},
        {"FAMILI_NAME", "ФАМИЛИЯ", 20},
        {"BORN_DATE", "ДАТА НА РАЖДАНЕ", 0},
        {"PROFILAK_REG_MKB", "МКБ", 8},
        {"PROFILAK_REG_DATE", "дата на регистрация", 0},
        {"PROFILAK_UNREG_DATE", "дата на отписване", 0},
        {"PROFILAK_UNREG_REASON", "причина", 100},
    };
    return columns;
}

TRegProfilakt::TRegProfilakt(QWidget* parent, db::Database* db)
    : TPatientRegisterWindow(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint, db,
                             QStringLiteral("ChildReg"), gridColumns())
{
    setObjectName(QStringLiteral("RegProfilakt"));
    setWindowTitle(QStringLiteral("Регистър профилактични прегледи на лица над 18 г."));
    // The window starts in the same disabled state that closing it leaves; open() lifts it.
    setEnabled(false);

    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Експорт"));
    Label3 = exportNotice(this, QStringLiteral("Внимание! Обработката не е приключила!"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("От дата:"), this));
    top->addWidget(DateTimePicker1);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("До дата:"), this));
    top->addWidget(DateTimePicker2);
    top->addSpacing(12);
    top->addWidget(BitBtn3);
    top->addWidget(Label3);
    top->addStretch(1);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("всички над 18 г."),
                         QStringLiteral("Показва всички активни пациенти над 18 г. и предлага да ги регистрира"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Премахване"), QStringLiteral("Премахва избрания пациент от регистъра"));
    BitBtn7 = ui::button(this, "BitBtn7", QStringLiteral("Премахване на отписани"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn4);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn7);

    GroupBox1 = ui::groupBox(this, "GroupBox1", QStringLiteral("Премахване на отписани преди дата, пациенти"));
    DateTimePicker3 = ui::datePicker(GroupBox1, "DateTimePicker3");
    BitBtn8 = ui::button(GroupBox1, "BitBtn8", QStringLiteral("Премахни"));
    auto* clearing = new QHBoxLayout(GroupBox1);
    clearing->addWidget(new QLabel(QStringLiteral("Всички отписани преди дата: "), GroupBox1));
    clearing->addWidget(DateTimePicker3);
    clearing->addWidget(BitBtn8);
    clearing->addStretch(1);
    // The clearing group stays out of sight until BitBtn7 toggles it.
    GroupBox1->hide();

    // With both period dates at today, an export covers a single day until the user picks other
    // dates.
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2, DateTimePicker3}) d->setDate(QDate::currentDate());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // DBGrid1 already exists here, made by the base class; the stretch of 1 gives it the spare
    // height when the window grows.
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    layout->addWidget(GroupBox1);
    resize(1020, 540);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
}

void TRegProfilakt::applyFilter(db::Table& table)
{
    // Condition, parameters and order come from one call and belong together, as the parameters
    // fill that condition's markers. The working year is asked for anew at each call rather than
    // kept in the window.
    const auto rows = registersheets::prophylaxisSelection(patientregisters::workingYear(), view_ == View::Adults);
    table.setFilter(rows.condition, rows.params);
    table.setOrder(rows.order);
}

void TRegProfilakt::open()
{
    // closeEvent leaves the window disabled, so it must be enabled again here or it would appear
    // without accepting input.
    setEnabled(true);
    showOrRefresh();
}

void TRegProfilakt::closeEvent(QCloseEvent* e)
{
    TPatientRegisterWindow::closeEvent(e);
    // The base class may refuse the close; the window then stays open and has to remain usable.
    if (e->isAccepted()) setEnabled(false);
}

// Every showing lists the register as committed.
void TRegProfilakt::FormShow()
{
    // The object outlives its closing, so an adult view left from the last showing has to be reset
    // before reading.
    view_ = View::Register;
    reload();
}

// "Запис": a pending edit is written and the rows read again.
void TRegProfilakt::BitBtn1Click()
{
    if (!hasUncommittedWork()) return;
    // After a failed commit the rows are not read again, so the typed values are not replaced by
    // the stored ones.
    if (commitWork()) reload();
}

// "всички над 18 г.": the grid shows every active adult while the question is asked; on OK the unregistered ones get
// today's date, all in one statement.
void TRegProfilakt::BitBtn2Click()
{
    // A pending edit is settled before the list changes under it; if it cannot be written, the
    // view stays as it was and no question is asked.
    if (!commitWork()) return;
    view_ = View::Adults;
    reload();
    if (!ui::ask(QStringLiteral("Внимание"), QStringLiteral("Желаете ли на всички да бъде поставена днешна дата на регистрация?")))
        return;  // the adult view stays, for dates typed one by one
    db::Database* db = database();
    if (!db) return;
    try {
        patientregisters::registerAllAdults(*db, QDate::currentDate(), patientregisters::workingYear());
    } catch (const db::DbError& e) {
        showFailure(e.message());
    }
    // Reached after success and after a database error alike: the window returns to the registered
    // patients and shows what is really stored.
    view_ = View::Register;
    reload();
}

// "Експорт": the fund's workbook of the rows the window lists and the period's prophylactic examinations.
void TRegProfilakt::BitBtn3Click()
{
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    const bool adults = view_ == View::Adults;
    // The lambda holds copies of the two dates and the view flag, so the export works with the
    // values at the moment of the click.
    runWorkbookExport(Label3, [=](const registerexports::ExportSetup& s) {
        return registerexports::exportProphylaxis(s, adults, from, to);
    });
}

// "Премахване": the current patient leaves the register; his striking-off date and reason stay.
void TRegProfilakt::BitBtn4Click()
{
    const int row = currentRow();
    // Covers an empty grid or no selection as well as a row index past the end.
    if (row < 0 || row >= rowCount()) return;
    // Invalid QVariants empty both columns in one call. If the model refuses them, nothing is
    // committed.
    if (!model()->setValues(row, {{QStringLiteral("PROFILAK_REG_DATE"), QVariant()},
                                  {QStringLiteral("PROFILAK_REG_MKB"), QVariant()}}))
        return;
    if (commitWork()) reload();
}

// The same button opens and closes the group; the date in it is kept between the two.
void TRegProfilakt::BitBtn7Click() { GroupBox1->setVisible(!GroupBox1->isVisible()); }

// "Премахни": every patient struck off on or before the date with a reason leaves the register; the code stays.
void TRegProfilakt::BitBtn8Click()
{
    const QDate limit = DateTimePicker3->date();
    // Set before the clearing runs, so that a later reading lists registered patients even if the
    // adult view was open.
    view_ = View::Register;
    runOnPatients([limit](db::Database& db) { patientregisters::clearStruckOffAdults(db, limit); });
}

}  // namespace quorvel
