/*
 * Changes patients' register columns in bulk and lets the user edit one register in a grid, with a
 * check against changes from other workstations. An edit goes from the grid through setData into
 * the table's edit buffer. postPending compares it with the locked stored row and posts it, and
 * the window's commitWork then makes it permanent. Model and window share one table and one
 * transaction, which ensureTable creates together and the model only borrows. So the model has to
 * let go of the table before the table is destroyed, and a pending edit has to be committed before
 * the rows are read again.
 */
#include "registers/PatientRegister.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

#include "patients/FieldFilters.h"
#include "patients/PatientIndexes.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание!");
const QString kDate = QStringLiteral("dd.MM.yyyy");

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Two nulls are equal, and a null differs from any set value. If either side is a date, both are
// compared as dates, so a time part or a different type on one side does not count as a change.
bool same(const QVariant& a, const QVariant& b)
{
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b);
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate) return a.toDate() == b.toDate();
    return a.toString() == b.toString();
}

// Dates come out in the form the user types them: 5 March 2024 gives "05.03.2024". A null gives an
// empty text.
QString shown(const QVariant& v)
{
    if (isNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(kDate);
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date().toString(kDate);
    return v.toString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

namespace patientregisters {

// Zero or less counts as no working year set, and the computer's clock decides instead.
int workingYear()
{
    return CommonVar.CurrentYear > 0 ? int(CommonVar.CurrentYear) : QDate::currentDate().year();
}

// For 2024 this gives 01.01.2006. With the strict "<" of registerAllAdults, a patient born on
// 31.12.2005 is taken and one born on 01.01.2006 is not.
QDate adultBound(int year) { return QDate(year - 18, 1, 1); }

// The test for an empty registration date makes a second run harmless to those already registered:
// their date and code stay as they were. The values are bound in the order of the question marks:
// date, code, birth date bound.
void registerAllAdults(db::Database& db, const QDate& today, int year)
{
    // The registered adults along the index of the registered patients' birth dates.
    db::executeCommitted(db,
        QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = ?, PROFILAK_REG_MKB = ? "
                       "WHERE %1 < ? AND PROFILAK_REG_DATE IS NULL").arg(patients::registeredBirthDate()),
        {today, QStringLiteral("Z00.0"), adultBound(year)});
}

// A reason of blanks only is no reason: such a patient stays, as one without a reason does.
void clearStruckOffAdults(db::Database& db, const QDate& limit)
{
    // A patient without a striking-off date stays too, because a comparison with NULL is not true
    // in SQL. Since the registration date becomes NULL, a later registerAllAdults can register the
    // same patient again.
    db::executeCommitted(db,
        QStringLiteral("UPDATE PATIENT SET PROFILAK_REG_DATE = NULL, PROFILAK_UNREG_DATE = NULL, "
                       "PROFILAK_UNREG_REASON = NULL WHERE PROFILAK_REG_DATE IS NOT NULL AND PROFILAK_UNREG_DATE <= ? "
                       "AND PROFILAK_UNREG_REASON IS NOT NULL AND TRIM(PROFILAK_UNREG_REASON) <> ''"),
        {limit});
}

// The same rule as for the adults, on the child register's own columns: the date must be set and
// not after the limit, and the reason must hold more than blanks.
void clearLeftChildren(db::Database& db, const QDate& limit)
{
    db::executeCommitted(db,
        QStringLiteral("UPDATE PATIENT SET CH_REG_DATE = NULL, CH_UNREG_DATE = NULL, CH_UNREG_REASON = NULL "
                       "WHERE CH_REG_DATE IS NOT NULL AND CH_UNREG_DATE <= ? AND CH_UNREG_REASON IS NOT NULL "
                       "AND TRIM(CH_UNREG_REASON) <> ''"),
        {limit});
}

}  // namespace patientregisters

// ---------------------------------------------------------------------------------------------------------------

PatientRegisterModel::PatientRegisterModel(std::vector<RegisterColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns))
{
}

// The pointer changes inside a model reset, so the views drop their indexes into the old table's
// rows. Pass null before the table is destroyed.
void PatientRegisterModel::setTable(db::Table* table)
{
    reset([&] { table_ = table; });
}

// A closed table counts as empty, which lets the grid be drawn while nothing is open. A valid
// parent gives 0 because the rows have no children.
int PatientRegisterModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !table_ || !table_->isOpen() ? 0 : table_->rowCount();
}

int PatientRegisterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

// The row in edit is read from the buffer, so the grid shows typed values before they are posted;
// other rows show what was read. Display and edit roles return the same text, so a cell editor
// starts with a date in the form that parse reads back.
QVariant PatientRegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !table_) return {};
    const QString field = QString::fromLatin1(columns_[size_t(index.column())].field);
    const bool buffered = table_->state() == db::Table::State::Edit && table_->editRow() == index.row();
    return shown(buffered ? table_->bufferValue(field) : table_->value(index.row(), field));
}

QVariant PatientRegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromUtf8(columns_[size_t(section)].heading);
    return section + 1;
}

Qt::ItemFlags PatientRegisterModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

// Turns typed input into the value to store. An empty or blank cell becomes an invalid QVariant,
// the null that clears the column. When ok comes back false the message has already been shown and
// the returned value must not be used.
QVariant PatientRegisterModel::parse(const RegisterColumn& column, const QVariant& typed, bool* ok) const
{
    *ok = true;
    // A value that is already a date needs no parsing and skips the text checks below.
    if (typed.typeId() == QMetaType::QDate) return typed;
    const QString text = typed.toString().trimmed();
    if (text.isEmpty()) return {};
    const QString heading = QString::fromUtf8(column.heading);
    if (column.maxLength == 0) {
        const QDate d = text::parseShortDate(text);
        if (!d.isValid()) {
            *ok = false;
            ui::showMessage(kAttention, QStringLiteral("„%1“ не е дата. Въведете %2 като дд.мм.гггг.").arg(text, heading));
        }
        return d;
    }
    // The length is measured after trimming, so blanks around the text do not count towards the
    // limit.
    if (text.size() > column.maxLength) {
        *ok = false;
        ui::showMessage(kAttention, QStringLiteral("Полето „%1“ приема до %2 знака.").arg(heading).arg(column.maxLength));
    }
    return text;
}

bool PatientRegisterModel::editing() const { return table_ && table_->state() == db::Table::State::Edit; }

// Only one row can be in edit. Asking for another row posts the first, and if that is refused the
// new edit does not open, so the refused input is not lost. Asking for the same row again keeps
// its buffer and the list of changed columns.
bool PatientRegisterModel::beginEdit(int row)
{
    if (!table_ || row < 0 || row >= table_->rowCount()) return false;
    if (editing() && table_->editRow() != row && !postPending()) return false;
    if (!editing()) {
        table_->edit(row);
        edited_.clear();
    }
    return true;
}

// Returns false for refused input and true for an unchanged cell. The comparison is with what the
// cell shows now, which is the buffer if this row is already in edit.
bool PatientRegisterModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !table_) return false;
    const RegisterColumn& column = columns_[size_t(index.column())];
    bool ok = false;
    const QVariant v = parse(column, value, &ok);
    if (!ok) return false;
    const QString field = QString::fromLatin1(column.field);
    // An unchanged cell (the editor left without typing) opens no edit.
    const bool buffered = editing() && table_->editRow() == index.row();
    if (same(v, buffered ? table_->bufferValue(field) : table_->value(index.row(), field))) return true;
    return setValues(index.row(), {{field, v}});
}

// Opens the row's edit if needed and records which columns were touched; postPending checks
// exactly those against the database.
bool PatientRegisterModel::setValues(int row, const QVariantMap& values)
{
    if (!beginEdit(row)) return false;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        table_->setValue(it.key(), it.value());
        // Names are kept in upper case, so one column written in two spellings is listed once, and
        // postPending uses that spelling both in its SELECT and to look up the stored values.
        edited_.insert(it.key().toUpper());
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

QVariant PatientRegisterModel::patientId(int row) const
{
    return table_ ? table_->value(row, QStringLiteral("PATIENT_ID")) : QVariant();
}

// Writes the edited row in three steps: lock and read the stored columns, compare them with what
// the user last saw, then post. The lock stays until the transaction ends, so nobody can change
// the row between the comparison and the write. With no edit open there is nothing to do and the
// result is true.
bool PatientRegisterModel::postPending()
{
    if (!editing()) return true;
    const int row = table_->editRow();
    const int id = patientId(row).toInt();
    if (!edited_.isEmpty()) {
        // The row as stored now, locked for this transaction until it ends.
        const QStringList fields(edited_.begin(), edited_.end());
        // Only the edited columns are read and compared, so a change made elsewhere to another
        // column of the same patient does not refuse this edit. If the read or the lock fails, the
        // message is shown and the edit stays open for another try.
        QVariantMap stored;
        try {
            stored = db::firstRow(table_->transaction(),
                                  QStringLiteral("SELECT %1 FROM PATIENT WHERE PATIENT_ID = ? WITH LOCK").arg(fields.join(u',')),
                                  {id});
        } catch (const db::DbError& e) {
            ui::showMessage(kAttention, e.message());
            return false;
        }
        // The patient was deleted meanwhile, so a retry could not succeed: the edit is dropped,
        // unlike in the other refusals, which keep it.
        if (stored.isEmpty()) {
            releaseLock();
            ui::showMessage(kAttention, QStringLiteral("Пациентът вече не е в базата данни. Промяната не е записана."));
            cancelPending();
            return false;
        }
        // Values the user was already told about replace the ones first read. Example: the cell
        // was read as "12", the user types "15", and the database now holds "14". The first post
        // is refused and "14" is remembered; the next finds "14" as expected and writes "15". Had
        // the stored value become "16" in between, it would be refused again.
        const QVariantMap readAs = acknowledged_.value(id);
        bool changedElsewhere = false;
        for (const QString& f : fields) {
            const QVariant asRead = readAs.contains(f) ? readAs.value(f) : table_->value(row, f);
            if (!same(asRead, stored.value(f))) changedElsewhere = true;
        }
        if (changedElsewhere) {
            // The lock goes before the message, so that other workstations do not wait for the
            // user to answer it.
            releaseLock();
            acknowledged_[id] = stored;
            QStringList now;
            for (const QString& f : fields) now << shown(stored.value(f));
            ui::showMessage(kAttention,
                            QStringLiteral("Данните на пациента са променени от друга работна станция, след като са "
                                           "прочетени тук (сега: %1). Промяната ви не е записана. Ако искате да я "
                                           "запишете върху тях, натиснете „Запис“ отново.")
                                .arg(now.join(QStringLiteral("; "))));
            return false;
        }
    }
    if (!table_->post()) return false;  // the database's message was shown; the edit stays
    // The remembered values have served their purpose once the post succeeds; a later edit is
    // compared with the table's own values again.
    acknowledged_.remove(id);
    edited_.clear();
    // From here until the window commits or rolls back, releaseLock must not roll back, because
    // that would discard this row as well.
    postedSinceCommit_ = true;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

// A row refused before its post leaves no lock behind while the transaction holds nothing else, so that the
// other workstation is not kept waiting while the doctor looks at its change.
void PatientRegisterModel::releaseLock()
{
    // With posted rows in the transaction a rollback would lose them, so the lock is then kept
    // until the window ends the transaction.
    if (postedSinceCommit_ || !table_->transaction().isActive()) return;
    try {
        table_->transaction().rollback();
    } catch (const db::DbError&) {
    }
}

void PatientRegisterModel::cancelPending()
{
    if (!editing()) return;
    // The row number is taken before the cancel, since it is needed afterwards to redraw the row
    // with its read values.
    const int row = table_->editRow();
    table_->cancel();
    edited_.clear();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------------------------

TPatientRegisterWindow::TPatientRegisterWindow(QWidget* parent, Qt::WindowFlags flags, db::Database* db,
                                               const QString& tableName, std::vector<RegisterColumn> columns)
    : QWidget(parent, flags), db_(db), tableName_(tableName)
{
    model_ = new PatientRegisterModel(std::move(columns), this);
    model_->setObjectName(tableName);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics fm(DBGrid1->font());
    const QFontMetrics header(DBGrid1->horizontalHeader()->font());
    for (int i = 0; i < model_->columnCount(); ++i) {
        const RegisterColumn& c = model_->columns()[size_t(i)];
        // Names take what most names need; a long free text (the reason) gets a wide column of its own.
        const int chars = c.maxLength == 0 ? 10 : c.maxLength > 20 ? 22 : std::min(c.maxLength, 10);
        // A date gets 10 digits' width, the length of dd.mm.yyyy. A text limit of 5 gives 5, 15
        // gives 10 and 30 gives 22.
        const int content = fm.horizontalAdvance(QLatin1Char('0')) * chars + 14;
        // The heading wins if it is wider than the content, so it is not cut off.
        DBGrid1->setColumnWidth(i, std::max(content, header.horizontalAdvance(QString::fromUtf8(c.heading)) + 18));
    }
    // Moving to another row posts the edit of the row left, as the grid of a data set does.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // selectRow sets lastRow_ beforehand, so a selection made by the program does not
                // post. If the post is refused, the edit stays in its buffer although the current
                // row has moved on; beginEdit or commitWork tries it again.
                if (model_->editing() && current.row() != lastRow_) model_->postPending();
                lastRow_ = current.row();
            });
}

// The model is a child object and outlives the members, so it must forget the table before table_
// is destroyed. Nothing is committed here; closeEvent does that.
TPatientRegisterWindow::~TPatientRegisterWindow()
{
    model_->setTable(nullptr);
}

// Drops the model's pointer, then the table, then the transaction the table works in; keep this
// order. The next ensureTable builds both on the new database.
void TPatientRegisterWindow::setDatabase(db::Database* db)
{
    if (db == db_) return;
    model_->setTable(nullptr);
    table_.reset();
    trans_.reset();
    db_ = db;
}

// A database given explicitly wins; otherwise the main window's data module supplies it. Null when
// there is neither, so callers have to check.
db::Database* TPatientRegisterWindow::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

bool TPatientRegisterWindow::ensureTable()
{
    db::Database* db = database();
    if (!db || !db->isConnected()) return false;
    // Table and transaction are made together, so a table implies a transaction. The address
    // comparison rebuilds both when database() starts to return another connection.
    if (table_ && &trans_->database() == db) return true;
    model_->setTable(nullptr);
    table_.reset();
    trans_ = std::make_unique<db::Transaction>(*db, db::TransactionParams::writer());
    table_ = std::make_unique<db::Table>(*db, *trans_, QStringLiteral("PATIENT"), QStringLiteral("PATIENT_ID"));
    // A post the database refuses keeps the row in edit and says why.
    table_->onPostError = [](db::Table&, const db::DbError& e) { showFailure(e.message()); };
    model_->setTable(table_.get());
    return true;
}

int TPatientRegisterWindow::rowCount() const { return model_->rowCount(); }

int TPatientRegisterWindow::currentRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Finds the column by its field name, with case mattering, so the order of the columns is free to
// change. An unknown field gives an empty text.
QString TPatientRegisterWindow::cell(int row, const char* field) const
{
    for (int c = 0; c < model_->columnCount(); ++c)
        if (qstrcmp(model_->columns()[size_t(c)].field, field) == 0) return model_->index(row, c).data().toString();
    return {};
}

// An edit not yet posted counts too. reload commits after reading, so a transaction that is still
// active is not merely left over from filling the grid.
bool TPatientRegisterWindow::hasUncommittedWork() const
{
    return model_->editing() || (trans_ && trans_->isActive());
}

void TPatientRegisterWindow::showFailure(const QString& text) { ui::showMessage(kAttention, text); }

// The pending edit is posted first, because a commit alone would leave it in the buffer. True also
// means that there was nothing to save.
bool TPatientRegisterWindow::commitWork()
{
    if (!table_) return true;
    if (!model_->postPending()) return false;
    if (!trans_->isActive()) return true;
    try {
        trans_->commit();
        model_->transactionEnded();
    } catch (const db::DbError& e) {
        // Nothing is half-written: what the transaction held goes, and the grid shows what is stored.
        showFailure(e.message());
        try {
            trans_->rollback();
        } catch (const db::DbError&) {
        }
        // The flag is cleared before reload, which calls commitWork again; after the rollback that
        // call finds no edit and no active transaction, so it returns at once. The result is still
        // false, since the user's change was not stored.
        model_->transactionEnded();
        reload();
        return false;
    }
    return true;
}

// Saves first and gives up if that fails, because reopening the table would discard the edit.
bool TPatientRegisterWindow::reload()
{
    if (!ensureTable()) return false;
    if (!commitWork()) return false;
    // The patient is remembered by key, not by row number, because the filter or changes made
    // elsewhere can move or remove the row.
    const QVariant current = currentRow() >= 0 ? model_->patientId(currentRow()) : QVariant();
    bool ok = true;
    model_->reset([&] {
        // Database errors are caught inside the reset, so that endResetModel still runs; otherwise
        // the views would stay in the middle of a reset.
        try {
            table_->close();
            applyFilter(*table_);
            table_->open();
            // The rows are read; the transaction is not kept open for nothing.
            if (trans_->isActive()) trans_->commit();
        } catch (const db::DbError& e) {
            table_->close();
            if (trans_->isActive()) trans_->rollback();
            showFailure(e.message());
            ok = false;
        }
    });
    const int row = current.isValid() ? table_->findKey(current) : -1;
    // If the patient is no longer in the list, the first row is selected, or none in an empty
    // list.
    selectRow(row >= 0 ? row : (rowCount() > 0 ? 0 : -1));
    return ok;
}

// lastRow_ is set before the grid's current index; in the reverse order the row-change handler
// would take this for the user leaving a row. After a reset the current column is -1, hence the
// lower limit of 0.
void TPatientRegisterWindow::selectRow(int row)
{
    lastRow_ = row;
    if (row < 0) {
        DBGrid1->setCurrentIndex({});
        return;
    }
    const QModelIndex idx = model_->index(row, std::max(0, DBGrid1->currentIndex().column()));
    DBGrid1->setCurrentIndex(idx);
    DBGrid1->scrollTo(idx);
}

void TPatientRegisterWindow::closeEvent(QCloseEvent* e)
{
    // A posted or typed edit is committed on the way out; a refused one keeps the window open with it.
    if (!commitWork()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TPatientRegisterWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and do not read the rows again.
    if (!e->spontaneous()) FormShow();
}

void TPatientRegisterWindow::showOrRefresh()
{
    // Only a visible window needs the explicit FormShow; for a hidden one show() leads to
    // showEvent, which calls it.
    if (isVisible()) {
        FormShow();
    } else {
        show();
        centreOnMainWindow(this);
    }
    raise();
    activateWindow();
}

// The window's own work is committed first because the bulk change runs outside the window's
// transaction and could collide with rows that it still holds locked. If that commit is refused,
// the change does not run at all.
void TPatientRegisterWindow::runOnPatients(const std::function<void(db::Database&)>& work)
{
    if (!commitWork()) return;
    db::Database* db = database();
    if (!db) return;
    try {
        work(*db);
    } catch (const db::DbError& e) {
        showFailure(e.message());
    }
    reload();
}

// A parent deletes the label along with itself; with a null parent that is left to the caller.
QLabel* exportNotice(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("Label3"));
    l->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    l->hide();
    return l;
}

}  // namespace quorvel
