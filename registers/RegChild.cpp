/*
 * Builds the child register window around the grid of its base class and turns its buttons into
 * calls to shared register code. The base constructor receives the column list, and applyFilter
 * supplies the condition and order of the rows. The three export buttons meet in exportWorkbook
 * and differ only in the variant they pass on. Clearing takes two steps: BitBtn7 opens GroupBox1,
 * and BitBtn8 inside it runs the work for the chosen date.
 */
#include "registers/RegChild.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/db/DbError.h"
#include "platform/db/Table.h"
#include "registers/RegisterSheets.h"
#include "registers/RegisterWorkbooks.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/CommonVar.h"

namespace quorvel {

// Static, because the constructor passes the list to the base class before any member of this
// window exists. It is built at the first call and returned by reference to the same vector
// afterwards.
const std::vector<RegisterColumn>& TRegChild::gridColumns()
{
    static const std::vector<RegisterColumn> columns = {
        {"EGN", "ЕГН", 10},
        {"NAME", "ИМЕ", 20},
        {"SECOND_NAME", "ПРЕЗИМЕ", 20},
        {"FAMILI_NAME", "ФАМИЛИЯ", 20},
        {"BORN_DATE", "ДАТА НА РАЖДАНЕ", 0},
        {"CHREG_MKB", "МКБ", 8},
        {"CH_REG_DATE", "дата на регистрация", 0},
        {"CH_UNREG_DATE", "дата на отписване", 0},
        {"CH_UNREG_REASON", "причина", 100},
        {"CHREG_NAP_NUM", "N на направление", 8},
        {"CHREG_NAP_DATE", "дата на направление", 0},
    };
    return columns;
}

TRegChild::TRegChild(QWidget* parent, db::Database* db)
    : TPatientRegisterWindow(parent, Qt::Tool | Qt::WindowStaysOnTopHint, db, QStringLiteral("ChildReg"),
                             gridColumns())
{
    setObjectName(QStringLiteral("RegChild"));
    setWindowTitle(QStringLiteral("Регистър детско здравеопазване"));
    setAttribute(Qt::WA_DeleteOnClose);

    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    // The export period starts as today to today; the doctor sets the real one before an export.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    // This label is handed to runWorkbookExport as the notice of a running export.
    Label3 = exportNotice(this, QStringLiteral("Внимание! Обработката не е приключила!"));
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("От дата:"), this));
    top->addWidget(DateTimePicker1);
    top->addSpacing(8);
    top->addWidget(new QLabel(QStringLiteral("До дата:"), this));
    top->addWidget(DateTimePicker2);
    top->addSpacing(12);
    top->addWidget(Label3);
    top->addStretch(1);

    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Експорт СИМП"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Експорт ОПЛ"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Експорт ОПЛ с дати на раждане"));
    BitBtn7 = ui::button(this, "BitBtn7", QStringLiteral("Премахване на отписани"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BitBtn1);
    bottom->addSpacing(12);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(BitBtn3);
    bottom->addWidget(BitBtn4);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn7);

    GroupBox1 = ui::groupBox(this, "GroupBox1", QStringLiteral("Премахване на отписани преди дата, пациенти"));
    DateTimePicker3 = ui::datePicker(GroupBox1, "DateTimePicker3");
    // The limit also starts at today, so pressing BitBtn8 without choosing a date takes in the
    // children who left up to and including today.
    DateTimePicker3->setDate(QDate::currentDate());
    BitBtn8 = ui::button(GroupBox1, "BitBtn8", QStringLiteral("Премахни"));
    auto* clearing = new QHBoxLayout(GroupBox1);
    clearing->addWidget(new QLabel(QStringLiteral("Всички отписани преди дата: "), GroupBox1));
    clearing->addWidget(DateTimePicker3);
    clearing->addWidget(BitBtn8);
    clearing->addStretch(1);
    // Hidden at first, so that clearing the register needs a deliberate press of BitBtn7 before
    // its button can be reached.
    GroupBox1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The grid comes from the base class and is only placed here; its stretch of 1 gives it the
    // spare height of the window.
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    layout->addWidget(GroupBox1);
    resize(1330, 540);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { exportWorkbook(registerexports::ChildVariant::Specialist); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { exportWorkbook(registerexports::ChildVariant::Practitioner); });
    connect(BitBtn4, &QPushButton::clicked, this,
            [this] { exportWorkbook(registerexports::ChildVariant::PractitionerBirthDates); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
}

// Registered active children of the doctor's fund within the age bound; the year and the fund code are bound
// values, whatever text the fund code holds.
void TRegChild::applyFilter(db::Table& table)
{
    // The working year and the doctor's fund code are read anew at each call, so a change of
    // either takes effect the next time the filter is applied. Condition and params belong
    // together and have to be passed on as a pair.
    const auto rows = registersheets::childSelection(patientregisters::workingYear(), CommonVar.DoctorRzok);
    table.setFilter(rows.condition, rows.params);
    table.setOrder(rows.order);
}

// "Запис": a pending edit is written; the list is read again in every case.
void TRegChild::BitBtn1Click() { reload(); }

// The three exports to the fund's workbook: the specialist's, the practitioner's, and his with every birth date.
void TRegChild::exportWorkbook(registerexports::ChildVariant variant)
{
    // The dates are taken before the export starts and the lambda holds copies of them and of the
    // variant, so changing the pickers later cannot alter the period of an export already begun.
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    runWorkbookExport(Label3, [=](const registerexports::ExportSetup& s) {
        return registerexports::exportChild(s, variant, from, to);
    });
}

// A second press hides the group again; neither press touches the data.
void TRegChild::BitBtn7Click() { GroupBox1->setVisible(!GroupBox1->isVisible()); }

// "Премахни": every child of the database who left on or before the date with a reason leaves the register,
// listed or not; the entry's code and referral stay.
void TRegChild::BitBtn8Click()
{
    // The lambda keeps its own copy of the date and works on the database that runOnPatients hands
    // it, so it needs nothing from this window.
    const QDate limit = DateTimePicker3->date();
    runOnPatients([limit](db::Database& db) { patientregisters::clearLeftChildren(db, limit); });
}

}  // namespace quorvel
