/*
 * Edits the municipality codes in a grid, one row at a time, with protection against changes made
 * at other workstations. The grid rows and rows_ run in parallel: the cells hold what is typed,
 * rows_ what was last read or saved, and pending_ is the index of the row where the two may
 * differ. postRow passes both versions to MunicipalityList, which locks the stored row and
 * compares it before writing. Moving to another row, inserting and closing the window all go
 * through postRow first, and filling_ silences the grid's signals while code changes the cells.
 */
#include "patients/ObshCode.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/DataModule1.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");
const QString kChangedElsewhere = QStringLiteral(
    "Общината е променена или изтрита от друга работна станция. Показани са записаните данни.");

// Null and blank become the same empty string and padding is cut, so the comparisons in post and
// remove see differences of content, not of storage.
QString text(const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); }

}  // namespace

std::vector<Municipality> MunicipalityList::readAll()
{
    db::Transaction read(db_, db::TransactionParams::report());
    db::Query q(db_, read);
    q.setSql(QStringLiteral("SELECT OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME FROM OBSHINACODES ORDER BY OBSHINA_ID"));
    q.open();
    std::vector<Municipality> out;
    for (; !q.eof(); q.next()) out.push_back({q.field(0).toInt(), text(q.field(1)), text(q.field(2))});
    q.close();
    read.commit();
    return out;
}

// Inserts when asRead is missing or has id 0, otherwise updates. The id and the trimmed texts are
// written back into row, so the caller can keep it as the next asRead. On ChangedElsewhere row is
// left untouched.
MunicipalityList::Outcome MunicipalityList::post(Municipality& row, const std::optional<Municipality>& asRead)
{
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    db::Query q(db_, tra);
    if (!asRead || asRead->id == 0) {
        q.setSql(QStringLiteral("INSERT INTO OBSHINACODES (OBSHINA_ID, OBSHINA_COD, OBSHINA_NAME) VALUES (0, ?, ?) "
                                "RETURNING OBSHINA_ID"));
        q.setParams({row.code.trimmed(), row.name.trimmed()});
        // The key comes back through RETURNING; the 0 passed in is not what the caller keeps.
        q.open();
        row.id = q.field(0).toInt();
        q.close();
    } else {
        // WITH LOCK holds the record until the transaction ends, so nobody can change it between
        // this comparison and the UPDATE. No values at all means the row has been deleted
        // meanwhile, which counts as changed too.
        const QVariantList now = db::firstRowValues(
            tra, QStringLiteral("SELECT OBSHINA_COD, OBSHINA_NAME FROM OBSHINACODES WHERE OBSHINA_ID = ? WITH LOCK"),
            {asRead->id});
        if (now.isEmpty() || text(now.at(0)) != asRead->code || text(now.at(1)) != asRead->name)
            return Outcome::ChangedElsewhere;
        q.setSql(QStringLiteral("UPDATE OBSHINACODES SET OBSHINA_COD = ?, OBSHINA_NAME = ? WHERE OBSHINA_ID = ?"));
        q.setParams({row.code.trimmed(), row.name.trimmed(), asRead->id});
        q.open();
        q.close();
        row.id = asRead->id;
    }
    unit.commit();
    // The trimmed form is what was stored and what a later comparison reads. If " 05" stayed in
    // row, the next post would compare it with "05" and report a change that nobody made.
    row.code = row.code.trimmed();
    row.name = row.name.trimmed();
    return Outcome::Saved;
}

// Uses the same lock and comparison as post: a row that differs from asRead, or is gone, is left
// alone and reported as ChangedElsewhere.
MunicipalityList::Outcome MunicipalityList::remove(const Municipality& asRead)
{
    db::Transaction tra(db_);
    db::TransactionGuard unit(tra);
    const QVariantList now = db::firstRowValues(
        tra, QStringLiteral("SELECT OBSHINA_COD, OBSHINA_NAME FROM OBSHINACODES WHERE OBSHINA_ID = ? WITH LOCK"),
        {asRead.id});
    if (now.isEmpty() || text(now.at(0)) != asRead.code || text(now.at(1)) != asRead.name)
        return Outcome::ChangedElsewhere;
    db::Query q(db_, tra);
    q.setSql(QStringLiteral("DELETE FROM OBSHINACODES WHERE OBSHINA_ID = ?"));
    q.setParams({asRead.id});
    q.open();
    q.close();
    unit.commit();
    return Outcome::Saved;
}

// ---------------------------------------------------------------------------------------------------------------

TObshCode::TObshCode(TDataModule1& dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), list_(dm.SanvoroDB)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Кодове на Общините"));
    DBGrid1 = new QTableWidget(0, 2, this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Код на Община"), QStringLiteral("Име на Община")});
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setColumnWidth(0, 110);
    DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    DBNavigator1 = new QWidget(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto* nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(2);
    auto navButton = [&](const char* name, const QString& caption, const QString& hint) {
        QPushButton* b = ui::button(DBNavigator1, name, caption, hint);
        b->setFixedWidth(34);
        nav->addWidget(b);
        return b;
    };
    NavFirst = navButton("NavFirst", QStringLiteral("|◀"), QStringLiteral("Първи ред"));
    NavPrior = navButton("NavPrior", QStringLiteral("◀"), QStringLiteral("Предишен ред"));
    NavNext = navButton("NavNext", QStringLiteral("▶"), QStringLiteral("Следващ ред"));
    NavLast = navButton("NavLast", QStringLiteral("▶|"), QStringLiteral("Последен ред"));
    NavInsert = navButton("NavInsert", QStringLiteral("+"), QStringLiteral("Нова община"));
    NavDelete = navButton("NavDelete", QStringLiteral("−"), QStringLiteral("Изтриване"));
    NavPost = navButton("NavPost", QStringLiteral("✓"), QStringLiteral("Запис"));
    NavCancel = navButton("NavCancel", QStringLiteral("✗"), QStringLiteral("Отказ"));
    nav->addStretch();
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNavigator1);
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(DBGrid1, 1);
    all->addLayout(bottom);
    resize(480, 520);

    // Rows outside the grid are ignored, so Prior on the first row and Last in an empty grid do
    // nothing. The column is kept; with no current cell it is -1, which max turns into 0. The move
    // fires currentCellChanged, which posts an edited row.
    auto go = [this](int row) {
        if (row >= 0 && row < DBGrid1->rowCount()) DBGrid1->setCurrentCell(row, std::max(0, DBGrid1->currentColumn()));
    };
    connect(NavFirst, &QPushButton::clicked, this, [go] { go(0); });
    connect(NavPrior, &QPushButton::clicked, this, [this, go] { go(DBGrid1->currentRow() - 1); });
    connect(NavNext, &QPushButton::clicked, this, [this, go] { go(DBGrid1->currentRow() + 1); });
    connect(NavLast, &QPushButton::clicked, this, [this, go] { go(DBGrid1->rowCount() - 1); });
    connect(NavInsert, &QPushButton::clicked, this, &TObshCode::insertRow);
    connect(NavDelete, &QPushButton::clicked, this, &TObshCode::deleteRow);
    connect(NavPost, &QPushButton::clicked, this, [this] { postRow(); });
    connect(NavCancel, &QPushButton::clicked, this, &TObshCode::cancelRow);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(DBGrid1, &QTableWidget::cellChanged, this, &TObshCode::cellEdited);
    // Leaving an edited row posts it, as a data grid does.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        // Skips moves made by code, moves inside one row and moves away from a row that is not
        // pending. With pending_ at 3, going from row 3 to row 5 posts row 3; going from its code
        // to its name does not.
        if (filling_ || row == previous || pending_ < 0 || previous != pending_) return;
        if (!postRow()) {
            // A refused row becomes current again for correction; filling_ makes this handler pass
            // over the move it causes itself.
            filling_ = true;
            DBGrid1->setCurrentCell(previous, 0);
            filling_ = false;
        }
    });
    refill(0);
}

TObshCode* TObshCode::open(QWidget* mainWindow, TDataModule1& dm)
{
    Q_UNUSED(mainWindow);
    return static_cast<TObshCode*>(
        mainmenu::openReplace(QStringLiteral("ObshCode"), [&dm](QWidget* owner) { return new TObshCode(dm, owner); }));
}

// Reloads rows_ and the grid from the database and drops any edit in progress. The row with id
// keepId becomes current; with keepId 0, or an id no longer there, it is the first row. A failed
// read leaves an empty grid.
void TObshCode::refill(int keepId)
{
    try {
        rows_ = list_.readAll();
    } catch (const db::DbError& e) {
        rows_.clear();
        ui::showMessage(kCaution, QStringLiteral("Грешка при четене на общините: ") + e.message());
    }
    pending_ = -1;
    // Clearing and filling the cells fires the same signals as typing; without the flag,
    // cellEdited would mark a row as pending while it is being loaded.
    filling_ = true;
    DBGrid1->setRowCount(0);
    DBGrid1->setRowCount(int(rows_.size()));
    int current = rows_.empty() ? -1 : 0;
    for (int r = 0; r < int(rows_.size()); ++r) {
        DBGrid1->setItem(r, 0, new QTableWidgetItem(rows_[size_t(r)].code));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(rows_[size_t(r)].name));
        if (keepId != 0 && rows_[size_t(r)].id == keepId) current = r;
    }
    if (current >= 0) DBGrid1->setCurrentCell(current, 0);
    filling_ = false;
}

// Remembers the first edited row as pending_. While one row is pending, a change in another does
// not take its place, so the pending row is not lost before it is posted or cancelled.
void TObshCode::cellEdited(int row, int)
{
    if (filling_) return;
    if (pending_ >= 0 && pending_ != row) return;
    pending_ = row;
}

void TObshCode::insertRow()
{
    // There is room for one pending row, so an earlier one has to be stored first; if it is
    // refused, no row is added. The row count is taken afterwards because postRow may reload the
    // grid.
    if (pending_ >= 0 && !postRow()) return;
    filling_ = true;
    const int r = DBGrid1->rowCount();
    DBGrid1->setRowCount(r + 1);
    DBGrid1->setItem(r, 0, new QTableWidgetItem);
    DBGrid1->setItem(r, 1, new QTableWidgetItem);
    // Keeps rows_ as long as the grid; the id 0 of this entry is what postRow, cancelRow and
    // deleteRow recognise as not stored.
    rows_.push_back({});
    DBGrid1->setCurrentCell(r, 0);
    filling_ = false;
    pending_ = r;
    DBGrid1->editItem(DBGrid1->item(r, 0));
}

// True means that nothing is left pending and the caller may go on, even when another
// workstation's change won and the typed text was replaced by the stored row. False keeps the row
// pending with its text.
bool TObshCode::postRow()
{
    if (pending_ < 0 || pending_ >= int(rows_.size())) return true;
    const int r = pending_;
    Municipality typed{0, DBGrid1->item(r, 0) ? DBGrid1->item(r, 0)->text() : QString(),
                       DBGrid1->item(r, 1) ? DBGrid1->item(r, 1)->text() : QString()};
    if (rows_[size_t(r)].id == 0 && typed.code.trimmed().isEmpty() && typed.name.trimmed().isEmpty()) {
        refill(0);  // a new row left empty is dropped
        return true;
    }
    // Code and name are both required. A stored row with both cells cleared is refused here as
    // well, since the silent drop above is for id 0.
    if (typed.code.trimmed().isEmpty() || typed.name.trimmed().isEmpty()) {
        ui::showMessage(kCaution, QStringLiteral("Попълнете кода и името на общината!"));
        return false;
    }
    const std::optional<Municipality> asRead =
        rows_[size_t(r)].id == 0 ? std::nullopt : std::optional<Municipality>(rows_[size_t(r)]);
    try {
        if (list_.post(typed, asRead) == MunicipalityList::Outcome::ChangedElsewhere) {
            ui::showMessage(kCaution, kChangedElsewhere);
            refill(asRead ? asRead->id : 0);
            return true;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Общината не беше записана: ") + e.message());
        return false;
    }
    // The saved values become the new basis for comparison, so a second edit of the same row is
    // checked against them and not against the first reading.
    rows_[size_t(r)] = typed;
    pending_ = -1;
    // The doctor window's check reads the data module's table: it sees the change at once.
    if (dm_.ObshCode.isOpen()) dm_.ObshCode.refresh();
    return true;
}

// Undoes the edit by reading the table again, which also brings in changes from other
// workstations. A stored row stays current; an inserted one has id 0, so the first row is
// selected.
void TObshCode::cancelRow()
{
    if (pending_ < 0) return;
    const int keep = rows_[size_t(pending_)].id;
    refill(keep);
}

// Works from rows_, not from the cells: the question names the municipality as it was read, and
// unsaved typing in the row does not affect the comparison. The list is read again whatever the
// outcome, a database error included.
void TObshCode::deleteRow()
{
    const int r = DBGrid1->currentRow();
    if (r < 0 || r >= int(rows_.size())) return;
    if (rows_[size_t(r)].id == 0) {  // a row not stored yet is only dropped
        refill(0);
        return;
    }
    if (!ui::ask(kCaution, QStringLiteral("Да бъде ли изтрита общината %1?").arg(rows_[size_t(r)].name))) return;
    try {
        if (list_.remove(rows_[size_t(r)]) == MunicipalityList::Outcome::ChangedElsewhere)
            ui::showMessage(kCaution, kChangedElsewhere);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Общината не беше изтрита: ") + e.message());
    }
    if (dm_.ObshCode.isOpen()) dm_.ObshCode.refresh();
    refill(0);
}

void TObshCode::closeEvent(QCloseEvent* e)
{
    // A refused row keeps the window open, so the typed text can still be corrected or cancelled.
    if (pending_ >= 0 && !postRow()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
    // The workstation's copy of the code lists follows the change.
    if (dm_.SanvoroDB.isConnected()) dm_.LoadLokalDB();
}

}  // namespace quorvel
