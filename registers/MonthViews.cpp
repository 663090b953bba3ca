/*
 * Shows which months of a chosen period hold a patient's dispensary or prophylactic visits, and
 * opens the details of a row on a double click. The two loading functions each read the patients
 * and the period's sheets in one transaction and merge them in memory into rows of twelve month
 * cells. MonthGridModel presents those rows to both month windows, with or without a diagnosis
 * column. A window's fill button replaces the rows; its double click reads the row's text back
 * from the model, looks up the ids in the database and opens a child window, or closes the one
 * already open.
 */
#include "registers/MonthViews.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "registers/DispControlForm.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace monthviews {

// In calendar order, because the grid header indexes it by month column: entry 0 is January.
const std::array<const char*, 12> kMonthNames = {"Януари", "Февруари", "Март",     "Април",    "Май",      "Юни",
                                                 "Юли",    "Август",   "Септември", "Октомври", "Ноември", "Декември"};

namespace {

const QString kAttention = QStringLiteral("Внимание");

// An empty text counts as not set, just as a null does.
bool isSet(const QVariant& v) { return v.isValid() && !v.isNull() && !v.toString().isEmpty(); }

// Extends a month cell by one sheet number: an empty cell given 12 becomes "12", and given 15 next
// it becomes "12, 15".
void appendNumber(QString& cell, const QVariant& number)
{
    const QString n = QString::number(number.toLongLong());
    cell = cell.isEmpty() ? n : cell + QStringLiteral(", ") + n;
}

// The period's sheets of one kind, by patient (and lead diagnosis), in date order.
struct Sheet {
    QVariant number;
    QDate date;
};

}  // namespace

// Joins the parts that are set, so a missing second name leaves a single blank between first and
// family name.
QString personName(const QVariant& name, const QVariant& second, const QVariant& family)
{
    QString out = isSet(name) ? name.toString() : QString();
    if (isSet(second)) out += QLatin1Char(' ') + second.toString();
    if (isSet(family)) out += QLatin1Char(' ') + family.toString();
    return out;
}

// Gives one row per dispensary entry, so a patient followed for two diagnoses has two rows. The
// entries and the sheets are read by two queries in the same transaction and then matched by
// patient and diagnosis. Entries without a visit in the period stay, with empty months.
std::vector<MonthRow> dispensaryRows(db::Database& db, const QDate& from, const QDate& to)
{
    db::Transaction t(db, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(t);
    std::vector<MonthRow> rows;
    {
        // The query lives in its own block, so it is destroyed before the transaction is committed
        // further down.
        db::Query q(db, t);
        q.setSql(QStringLiteral("SELECT M.MKB_ID, P.PATIENT_ID, M.MKB_CODE, P.NAME, P.SECOND_NAME, P.FAMILI_NAME, P.EGN "
                                "FROM PATIENT P JOIN DISP_PATIENTS D ON P.PATIENT_ID = D.PATH_ID "
                                "JOIN MKB_CODE M ON D.MKB_ID = M.MKB_ID ORDER BY P.EGN, D.DISP_ID"));
        for (q.open(); !q.eof(); q.next()) {
            MonthRow r;
            r.mkbId = q.field(0).toInt();
            r.patientId = q.field(1).toInt();
            // The double click later searches the database by this trimmed text.
            r.code = q.field(2).toString().trimmed();
            r.name = personName(q.field(3), q.field(4), q.field(5));
            r.egn = q.field(6).toString();
            rows.push_back(std::move(r));
        }
    }
    // Groups the sheets once, so that filling the rows needs one lookup per row instead of one
    // query per row.
    QHash<quint64, std::vector<Sheet>> sheets;
    {
        db::Query q(db, t);
        // Both ends of the period are included. Null patients and diagnoses are left out here
        // because the key below would turn them into 0.
        q.setSql(QStringLiteral("SELECT PATIENT_ID, LEAD_MKB, AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST "
                                "WHERE DISP_OBS = 1 AND OBSERV_DATA BETWEEN ? AND ? AND PATIENT_ID IS NOT NULL "
                                "AND LEAD_MKB IS NOT NULL ORDER BY OBSERV_DATA, AMBULLIST_ID"));
        q.setParams({from, to});
        for (q.open(); !q.eof(); q.next()) {
            // Packs both ids into one key, the patient in the upper 32 bits and the diagnosis in
            // the lower: patient 3 with diagnosis 7 gives 3 * 4294967296 + 7 = 12884901895.
            // Without the widening to 64 bits before the shift, the patient's part would be lost.
            const quint64 key = (quint64(q.field(0).toUInt()) << 32) | q.field(1).toUInt();
            sheets[key].push_back({q.field(2), q.field(3).toDate()});
        }
    }
    // The rest works on memory alone, so the transaction need not stay open for it.
    guard.commit();
    for (MonthRow& r : rows) {
        // The key must be built exactly as it was above, or no sheet is found. Going through
        // quint32 first keeps a negative id from spreading its sign into the other half.
        const auto it = sheets.constFind((quint64(quint32(r.patientId)) << 32) | quint32(r.mkbId));
        if (it == sheets.constEnd()) continue;
        // The month alone picks the cell: a visit in March goes to months[2], and visits in the
        // same month of different years share a cell. The numbers keep the date order of the
        // query.
        for (const Sheet& s : *it)
            if (s.date.isValid()) appendNumber(r.months[s.date.month() - 1], s.number);
    }
    return rows;
}

// Works like dispensaryRows, but a patient has one row and the sheets are grouped by patient id
// alone. The diagnosis fields of the rows are not filled, which suits a grid without the code
// column.
std::vector<MonthRow> prophylacticRows(db::Database& db, const QDate& from, const QDate& to)
{
    db::Transaction t(db, db::TransactionParams::snapshotReport());
    db::TransactionGuard guard(t);
    std::vector<MonthRow> rows;
    {
        db::Query q(db, t);
        // The registered patients along their index, sorted once read: the rows the view shows, however many
        // patients the practice ever had.
        q.setSql(QStringLiteral("SELECT PATIENT_ID, NAME, SECOND_NAME, FAMILI_NAME, EGN FROM PATIENT WHERE %1 "
                                "ORDER BY EGN, PATIENT_ID")
                     .arg(patients::onRegister()));
        for (q.open(); !q.eof(); q.next()) {
            MonthRow r;
            r.patientId = q.field(0).toInt();
            r.name = personName(q.field(1), q.field(2), q.field(3));
            r.egn = q.field(4).toString();
            rows.push_back(std::move(r));
        }
    }
    QHash<int, std::vector<Sheet>> sheets;
    {
        db::Query q(db, t);
        q.setSql(QStringLiteral("SELECT PATIENT_ID, AMBULATLIST_NUM, OBSERV_DATA FROM AMBULATLIST "
                                "WHERE PROFILAKT_OBS = 1 AND OBSERV_DATA BETWEEN ? AND ? AND PATIENT_ID IS NOT NULL "
                                "ORDER BY OBSERV_DATA, AMBULLIST_ID"));
        q.setParams({from, to});
        // Appending in query order keeps a patient's sheets sorted by date, and so the numbers in
        // a cell.
        for (q.open(); !q.eof(); q.next()) sheets[q.field(0).toInt()].push_back({q.field(1), q.field(2).toDate()});
    }
    guard.commit();
    for (MonthRow& r : rows) {
        const auto it = sheets.constFind(r.patientId);
        if (it == sheets.constEnd()) continue;
        for (const Sheet& s : *it)
            if (s.date.isValid()) appendNumber(r.months[s.date.month() - 1], s.number);
    }
    return rows;
}

// ---- grid model ----

MonthGridModel::MonthGridModel(bool withCode, QObject* parent) : QAbstractTableModel(parent), withCode_(withCode) {}

// The reset tells the attached view that its old indexes are void; after it the grid has no
// current row until the user picks one.
void MonthGridModel::setRows(std::vector<MonthRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A table has no child rows, hence 0 under a valid parent. The two extra rows lie beyond rows_, so
// cell() must answer for them with an empty text.
int MonthGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size()) + 2;  // two empty rows after the data, as before any filling
}

// Column 0 stays blank, then come name, personal number, the code if wanted and twelve months: 1 +
// 2 + 1 + 12 = 16, or 15 without the code.
int MonthGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : (withCode_ ? 16 : 15); }

// Gives the text of a cell and an empty text for whatever lies outside the data, including row -1.
// The double click handlers rely on this when no row or an empty row is current.
QString MonthGridModel::cell(int row, int column) const
{
    if (row < 0 || row >= int(rows_.size())) return {};
    const MonthRow& r = rows_[size_t(row)];
    // The code column shifts the months by one: column 6 is March with it (6 - 4 = 2) and April
    // without it (6 - 3 = 3).
    const int firstMonth = withCode_ ? 4 : 3;
    switch (column) {
    case 1: return r.name;
    case 2: return r.egn;
    default: break;
    }
    if (withCode_ && column == 3) return r.code;
    if (column >= firstMonth && column < firstMonth + 12) return r.months[size_t(column - firstMonth)];
    return {};
}

QVariant MonthGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return cell(index.row(), index.column());
}

// The column arithmetic must stay in step with cell(), or the headings would stand over the wrong
// months.
QVariant MonthGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    const int firstMonth = withCode_ ? 4 : 3;
    if (section == 1) return QStringLiteral("Име");
    if (section == 2) return QStringLiteral("ЕГН");
    if (withCode_ && section == 3) return QStringLiteral("МКБ");
    if (section >= firstMonth && section < firstMonth + 12) return QString::fromUtf8(kMonthNames[size_t(section - firstMonth)]);
    return QString();
}

}  // namespace monthviews

namespace {

const QString kAttention = QStringLiteral("Внимание");

// The result is null while there is no main window or no data module, so callers must test it. It
// points to a member of the data module and is not the caller's to free.
db::Database* mainDatabase()
{
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

QTableView* monthGrid(QWidget* parent, monthviews::MonthGridModel* model)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QStringLiteral("StringGrid1"));
    // The model must be set before the widths below: a header without columns ignores them. The
    // view does not take ownership of the model, which belongs to the window.
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->setColumnWidth(0, 12);
    grid->setColumnWidth(1, 200);
    grid->setColumnWidth(2, 90);
    grid->setMinimumSize(900, 420);
    return grid;
}

// "Посещения през периода", "От дата", "До дата" and the two pickers on today.
QLayout* periodRow(QWidget* parent, QDateEdit** from, QDateEdit** to)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Посещения през периода"), parent));
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("От дата"), parent));
    *from = ui::datePicker(parent, "DateTimePicker1");
    (*from)->setDate(QDate::currentDate());
    row->addWidget(*from);
    row->addWidget(new QLabel(QStringLiteral("До дата"), parent));
    *to = ui::datePicker(parent, "DateTimePicker2");
    (*to)->setDate(QDate::currentDate());
    row->addWidget(*to);
    row->addStretch();
    return row;
}

// A second double click closes what the first opened. The closed window is renamed at once: it is freed only
// when the event loop comes round, and must not be found again before that.
bool closeChild(QWidget* owner, const QString& name)
{
    // The search covers direct children only, so a widget of the same name deeper in the window is
    // not closed by mistake.
    QWidget* open = owner->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!open) return false;
    open->setObjectName(QString());
    open->close();
    return true;
}

void centreOn(QWidget* w, QWidget* on)
{
    if (!on) return;
    // The size must be settled before the move, which places the window by its own centre. A
    // window of 640 by 200 centred on (500, 400) has its centre at (319, 99) and so moves to (181,
    // 301).
    w->adjustSize();
    w->move(on->frameGeometry().center() - w->rect().center());
}

}  // namespace

// ---- "Диспансеризирани" ----

TDispansOPL::TDispansOPL(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("DispansOPL"));
    setWindowTitle(QStringLiteral("Диспансеризирани"));
    // Closing the window also deletes it, together with its model and any detail window it still
    // owns, so a pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(periodRow(this, &DateTimePicker1, &DateTimePicker2));
    model = new monthviews::MonthGridModel(true, this);
    StringGrid1 = monthGrid(this, model);
    v->addWidget(StringGrid1);
    auto* buttons = new QHBoxLayout;
    QPushButton* fill = ui::button(this, "BitBtn1", QStringLiteral("Диспанс."));
    QPushButton* exit = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    buttons->addWidget(fill);
    buttons->addStretch();
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(fill, &QPushButton::clicked, this, &TDispansOPL::BitBtn1Click);
    connect(exit, &QPushButton::clicked, this, &TDispansOPL::BitBtn2Click);
    connect(StringGrid1, &QTableView::doubleClicked, this, &TDispansOPL::StringGrid1DblClick);
    ui::openRowsByReturn(StringGrid1);
}

// A database given to the constructor takes precedence; otherwise the main window's is looked up
// at each call, and it may be null.
db::Database* TDispansOPL::database() const { return db_ ? db_ : mainDatabase(); }

void TDispansOPL::BitBtn1Click()
{
    // Emptied first, so that a missing database or a failed query leaves a blank grid and not the
    // rows of an earlier period.
    model->setRows({});
    db::Database* db = database();
    if (!db) return;
    try {
        model->setRows(monthviews::dispensaryRows(*db, DateTimePicker1->date(), DateTimePicker2->date()));
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
    }
}

void TDispansOPL::StringGrid1DblClick()
{
    // This comes before any lookup, so a double click on any row, even an empty one, closes the
    // open detail window and does nothing more.
    if (closeChild(this, QStringLiteral("Rpl"))) return;
    db::Database* db = database();
    // Without a current cell the row is -1, cell() gives empty texts and the handler returns
    // below.
    const int row = StringGrid1->currentIndex().row();
    const QString egn = model->cell(row, 2);
    const QString code = model->cell(row, 3);
    if (!db || egn.isEmpty() || code.isEmpty()) return;
    QVariantMap entry;
    try {
        // The model hands out text, not ids, so they are found again by personal number and code.
        // If several entries match, the one with the lowest DISP_ID is taken.
        entry = db::firstRow(*db,
                             QStringLiteral("SELECT FIRST 1 M.MKB_ID, D.PATH_ID FROM DISP_PATIENTS D "
                                            "JOIN PATIENT P ON P.PATIENT_ID = D.PATH_ID JOIN MKB_CODE M ON M.MKB_ID = D.MKB_ID "
                                            "WHERE P.EGN = ? AND M.MKB_CODE = ? ORDER BY D.DISP_ID"),
                             {egn, code});
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    if (entry.isEmpty()) return;
    auto* w = new TDispIzsledv(this, db);
    // closeChild finds the window by this name under this parent on the next double click, so the
    // two names must agree.
    w->setObjectName(QStringLiteral("Rpl"));
    // The patient, diagnosis and period are set before openQuery is called.
    w->PId = entry.value(QStringLiteral("PATH_ID")).toInt();
    w->lmkb = entry.value(QStringLiteral("MKB_ID")).toInt();
    w->BegDate = DateTimePicker1->date();
    w->EndDate = DateTimePicker2->date();
    w->openQuery();  // no lead code: no over-limit warning
    w->show();
}

void TDispansOPL::BitBtn2Click() { close(); }

// ---- "Профилактични дейности " ----

TProfDei::TProfDei(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("ProfDei"));
    setWindowTitle(QStringLiteral("Профилактични дейности "));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    // The six headings follow the column order of the SELECT in openQuery, which fills the cells
    // by position.
    model = new QStandardItemModel(0, 6, this);
    model->setHorizontalHeaderLabels({QStringLiteral("Амбулаторен лист N"), QStringLiteral("Дата на прегледа"),
                                      QStringLiteral("Изследвания"), QStringLiteral("СИМП 1"), QStringLiteral("СИМП 2"),
                                      QStringLiteral("СИМП 3")});
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setColumnWidth(2, 260);
    DBGrid1->setMinimumSize(640, 200);
    v->addWidget(DBGrid1);
}

// Lists the prophylactic sheets of one patient in the period. PId, BegDate and EndDate must be set
// before the call. Unlike the month windows, this one does not fall back on the main window's
// database: without db_ the list stays empty.
void TProfDei::openQuery()
{
    model->removeRows(0, model->rowCount());
    if (!db_) return;
    try {
        db::Transaction t(*db_, db::TransactionParams::report());
        db::TransactionGuard guard(t);
        db::Query q(*db_, t);
        // Adding 0 leaves the dates compared unchanged but makes the column an expression, so an
        // index on OBSERV_DATA does not serve the range and the search can go by the patient.
        q.setSql(QStringLiteral("SELECT AMBULATLIST_NUM, OBSERV_DATA, OBSERV_DESCR, SIMP_NUM_1, SIMP_NUM_2, SIMP_NUM_3 "
                                "FROM AMBULATLIST WHERE PATIENT_ID = ? AND PROFILAKT_OBS = 1 AND OBSERV_DATA + 0 BETWEEN ? AND ? "
                                "ORDER BY OBSERV_DATA, AMBULLIST_ID"));
        q.setParams({PId, BegDate, EndDate});
        for (q.open(); !q.eof(); q.next()) {
            QList<QStandardItem*> items;
            // A missing sheet number is shown as a blank, not as 0.
            items << new QStandardItem(q.field(0).isNull() ? QString() : QString::number(q.field(0).toLongLong()));
            items << new QStandardItem(q.field(1).toDate().toString(QStringLiteral("dd.MM.yyyy")));
            for (int c = 2; c < 6; ++c) items << new QStandardItem(q.field(c).toString());
            // The model takes ownership of the items, so they are not deleted here.
            model->appendRow(items);
        }
        guard.commit();
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
    }
}

// ---- "Профилактични прегледи" ----

TProfilaktGrafik::TProfilaktGrafik(QWidget* owner, db::Database* db)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), db_(db)
{
    setObjectName(QStringLiteral("ProfilaktGrafik"));
    setWindowTitle(QStringLiteral("Профилактични прегледи"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* v = new QVBoxLayout(this);
    v->addLayout(periodRow(this, &DateTimePicker1, &DateTimePicker2));
    // Without the code column the months start at column 3, while the personal number stays in
    // column 2, where the double click reads it.
    model = new monthviews::MonthGridModel(false, this);
    StringGrid1 = monthGrid(this, model);
    v->addWidget(StringGrid1);
    auto* buttons = new QHBoxLayout;
    QPushButton* fill = ui::button(this, "BitBtn1", QStringLiteral("Профилактични прегледи"));
    QPushButton* exit = ui::button(this, "BitBtn2", QStringLiteral("Изход"));
    buttons->addWidget(fill);
    buttons->addStretch();
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(fill, &QPushButton::clicked, this, &TProfilaktGrafik::BitBtn1Click);
    connect(exit, &QPushButton::clicked, this, &TProfilaktGrafik::BitBtn2Click);
    connect(StringGrid1, &QTableView::doubleClicked, this, &TProfilaktGrafik::StringGrid1DblClick);
    ui::openRowsByReturn(StringGrid1);
}

db::Database* TProfilaktGrafik::database() const { return db_ ? db_ : mainDatabase(); }

void TProfilaktGrafik::BitBtn1Click()
{
    // As in the dispensary window, old rows go first, so they cannot be taken for the result of a
    // failed fill.
    model->setRows({});
    db::Database* db = database();
    if (!db) return;
    try {
        model->setRows(monthviews::prophylacticRows(*db, DateTimePicker1->date(), DateTimePicker2->date()));
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
    }
}

void TProfilaktGrafik::StringGrid1DblClick()
{
    // Closes the detail window if one is open; another double click is then needed to open the
    // next patient's.
    if (closeChild(this, QStringLiteral("Rpm"))) return;
    db::Database* db = database();
    const QString egn = model->cell(StringGrid1->currentIndex().row(), 2);
    if (!db || egn.isEmpty()) return;
    QVariant patient;
    try {
        // The personal number is the sole key taken from the grid; if several patients share it,
        // the lowest PATIENT_ID is used.
        patient = db::scalar(*db, QStringLiteral("SELECT FIRST 1 PATIENT_ID FROM PATIENT WHERE EGN = ? ORDER BY PATIENT_ID"),
                             {egn});
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        return;
    }
    if (!patient.isValid() || patient.isNull()) return;
    auto* w = new TProfDei(this, db);
    // Must match the name given to closeChild above, or a second double click would open another
    // window instead of closing this one.
    w->setObjectName(QStringLiteral("Rpm"));
    w->PId = patient.toInt();
    w->BegDate = DateTimePicker1->date();
    w->EndDate = DateTimePicker2->date();
    w->openQuery();
    TMainForm* main = mainmenu::mainWindow();
    // Centred over the main window, or over this one if there is none, and before show() so that
    // it does not appear elsewhere and jump.
    centreOn(w, main ? static_cast<QWidget*>(main) : this);
    w->show();
}

void TProfilaktGrafik::BitBtn2Click() { close(); }

}  // namespace quorvel
