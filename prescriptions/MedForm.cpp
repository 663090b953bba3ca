/*
 * Shows the rows of MEDLIST whose ACTIVE_MED is "Д" in an editable grid with a search box, and
 * writes changes back one row at a time. A typed cell passes through MedicineModel::setData into
 * the edit buffer of a db::Table; postPending later posts and commits that row. At most one row is
 * pending, so editing, inserting and deleting first settle it, as do leaving the row, reloading
 * and closing. TMedicine owns the table and its transaction and gives the grid and the box the
 * same model. The medicinelist functions hold the column table, the size arithmetic and the check
 * for drugs in use.
 */
#include "prescriptions/MedForm.h"

#include <algorithm>
#include <limits>

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include "examination/ExamControls.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание");
const char* const kBlue = "color: #1a3fd0;";
const char* const kRed = "color: #d01a1a;";
const QString kSellName = QStringLiteral("SELL_NAME");
const QString kCode = QStringLiteral("NZOK_COD");
const QString kKey = QStringLiteral("MED_ID");
// The frame a window manager usually puts round the window, for a platform that reports none (offscreen).
const QSize kDesignFrame(8, 31);

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }
QString shown(const QVariant& v) { return isNull(v) ? QString() : v.toString(); }
// Compares by text, because setData stores typed strings while the database may return other
// types: a number 12 and the string "12" count as equal. A null equals only another null.
bool same(const QVariant& a, const QVariant& b)
{
    if (isNull(a) || isNull(b)) return isNull(a) == isNull(b);
    return a.toString() == b.toString();
}

}  // namespace

namespace medicinelist {

const QString kInUseMessage = QStringLiteral("Въведеното лекарство вече е използвано в рецепта. Не може да го изтриете!");

// Each entry gives the MEDLIST field, the heading, the starting width (0 means the header's
// default) and the longest text setData accepts. The position in the list is the model's column
// number. Label2Click and reload use 1 for NZOK_COD and 2 for SELL_NAME as plain numbers, so
// moving those entries means changing both methods.
const std::vector<Column>& columns()
{
    static const std::vector<Column> c = {
        {"INTER_NAME", "Межд. Наимен.", 81, 30},
        {"NZOK_COD", "Код НЗОК", 0, 7},
        {"SELL_NAME", "Търговско Наимен.", 105, 200},
        {"MED_FORM", "Лекарствена Форма", 112, 240},
        {"QUANT_MED_MAT", "Количество на лек. в-во", 0, 40},
        {"PACK", "Опаковка", 55, 10},
        {"PREDPIS", "Ред и изиск. при предписване", 166, 400},
        {"MAX_PRICE", "Макс. прод. цена", 97, 20},
        {"PAY_NZOK_LEVEL", "Ниво на заплащ. от НЗОК", 136, 40},
        {"PREDPIS_GROUP", "Група", 0, 5},
        {"ACTIVE_MED", "Изписва се Д/Н", 0, 1},
        {"ATC", "ATC - Код", 0, 7},
    };
    return c;
}

// Sizes count from the window's outer size, frame included. An outer 617 x 368 gives a grid of 609
// x 249 and puts the exit button's left edge at 536. The grid is held at zero or more, but
// exitLeft can be negative here and applyLayout limits it.
Layout layoutFor(const QSize& outer)
{
    return {QSize(std::max(0, outer.width() - 8), std::max(0, outer.height() - 119)), outer.width() - 81};
}

// Narrows columns until they fit in room, each giving in proportion to what it can spare (natural
// less least). With natural/least of 100/50, 80/80 and 200/100 and a room of 300, the excess is 80
// and the spare 150. The shares round down to 26, 0 and 53, the missing 1 comes from the first
// column, and the result is 73, 80 and 147. Each least must not exceed its natural.
std::vector<int> fitWidths(const std::vector<ColumnFit>& columns, int room)
{
    std::vector<int> widths;
    long long natural = 0, spare = 0;
    for (const ColumnFit& c : columns) {
        widths.push_back(c.natural);
        natural += c.natural;
        spare += std::max(0, c.natural - c.least);
    }
    // The excess is capped at what the columns can spare, so no column drops below its least; the
    // result may then still be wider than room and the grid scrolls.
    const long long excess = std::min(natural - room, spare);
    // Columns that already fit keep their natural widths, and the test on spare also keeps the
    // division below from dividing by zero.
    if (excess <= 0 || spare == 0) return widths;
    long long given = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const long long share = std::max(0, columns[i].natural - columns[i].least) * excess / spare;
        widths[i] -= int(share);
        given += share;
    }
    // What the rounding left goes from the first columns that can still spare it.
    for (size_t i = 0; i < columns.size() && given < excess; ++i) {
        const int more = int(std::min<long long>(widths[i] - columns[i].least, excess - given));
        widths[i] -= more;
        given += more;
    }
    return widths;
}

// RDB$DATABASE is Firebird's system table with a single row, so the query yields one row when at
// least one EXISTS holds and none otherwise. The key is bound six times, once for each
// placeholder; another table added to the check needs another placeholder and another medId.
bool drugInUse(db::Transaction& tra, const QVariant& medId)
{
    // Only the relations carry foreign keys to the drug table; prescription lines and protocols are checked here.
    return !db::firstRow(tra,
                         QStringLiteral("SELECT 1 AS USED FROM RDB$DATABASE WHERE "
                                        "EXISTS (SELECT 1 FROM RPMED WHERE MED_ID = ?) OR "
                                        "EXISTS (SELECT 1 FROM MED_PROT WHERE MED1_ID = ? OR MED2_ID = ? OR MED3_ID = ?) OR "
                                        "EXISTS (SELECT 1 FROM MKB_MED_RELATION WHERE MED_ID = ?) OR "
                                        "EXISTS (SELECT 1 FROM MED_DOC_RELATION WHERE MED_ID = ?)"),
                         {medId, medId, medId, medId, medId, medId})
                .isEmpty();
}

}  // namespace medicinelist

// ---------------------------------------------------------------------------------------------------------------

void MedicineModel::setTable(db::Table* table)
{
    // The change runs inside the model's reset, so the attached views drop what they knew of the
    // old rows. A null table leaves the model with no rows.
    reset([&] { table_ = table; });
}

int MedicineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !table_ || !table_->isOpen()) return 0;
    // The table does not count a row being inserted, so it is added here as the last one: with 250
    // stored rows the new one has index 250 and the model reports 251. editRow gives the same
    // index.
    return table_->rowCount() + (table_->state() == db::Table::State::Insert ? 1 : 0);
}

int MedicineModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(medicinelist::columns().size());
}

bool MedicineModel::editing() const
{
    return table_ && (table_->state() == db::Table::State::Edit || table_->state() == db::Table::State::Insert);
}

// The model row whose values sit in the edit buffer, or -1 when nothing is pending.
int MedicineModel::editRow() const
{
    if (!editing()) return -1;
    return table_->state() == db::Table::State::Insert ? table_->rowCount() : table_->editRow();
}

// The pending row reads from the edit buffer, so the grid shows what was typed before it is
// stored; other rows read the table. postPending calls table_->value directly when it needs the
// value as it was read.
QVariant MedicineModel::cell(int row, const QString& field) const
{
    if (editing() && row == editRow()) return table_->bufferValue(field);
    return table_->value(row, field);
}

QVariant MedicineModel::medId(int row) const { return table_ && row >= 0 ? cell(row, kKey) : QVariant(); }

QVariant MedicineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !table_) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    const QString text = shown(cell(index.row(), QString::fromLatin1(medicinelist::columns()[size_t(index.column())].field)));
    // The tip holds the whole text of a cell too narrow for it.
    if (role == Qt::ToolTipRole && text.isEmpty()) return {};
    return text;
}

QVariant MedicineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromUtf8(medicinelist::columns()[size_t(section)].title);
    // Row headings count from 1.
    return section + 1;
}

Qt::ItemFlags MedicineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

// Opens the edit buffer on a row. A row already being edited is left as it is, since a second edit
// would start the buffer afresh and forget the changed fields. Another pending row must be stored
// first, and if that fails the new edit is refused.
bool MedicineModel::beginEdit(int row)
{
    if (!table_ || row < 0 || row >= rowCount()) return false;
    if (editing() && editRow() == row) return true;
    if (editing() && !postPending()) return false;
    // The first check allowed for a pending new row; after postPending only rows the table itself
    // holds can be edited.
    if (row >= table_->rowCount()) return false;
    table_->edit(row);
    edited_.clear();
    return true;
}

// Takes the text of a cell editor: trims it, checks its length, and opens the row's edit only when
// the value differs. Returning false means nothing went into the buffer. Nothing reaches the
// database here; that waits for postPending.
bool MedicineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !table_) return false;
    const medicinelist::Column& c = medicinelist::columns()[size_t(index.column())];
    const QString field = QString::fromLatin1(c.field);
    const QString text = value.toString().trimmed();
    if (text.size() > c.maxLength) {
        ui::showMessage(kAttention,
                        QStringLiteral("Полето „%1“ приема до %2 знака.").arg(QString::fromUtf8(c.title)).arg(c.maxLength));
        return false;
    }
    // A cleared cell is stored as null and not as an empty string, so clearing a cell that is
    // already null counts as no change.
    const QVariant v = text.isEmpty() ? QVariant() : QVariant(text);
    if (same(v, cell(index.row(), field))) return true;  // the editor left without a change opens no edit
    if (!beginEdit(index.row())) return false;
    table_->setValue(field, v);
    // The set of changed fields decides what postPending compares with the database, and whether a
    // new row counts as touched.
    edited_.insert(field);
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// Opens an empty row after the last one. It exists only in the edit buffer until postPending
// stores it, and vanishes if it is left with nothing typed.
void MedicineModel::insertDrug()
{
    if (!table_ || !table_->isOpen()) return;
    if (editing() && !postPending()) return;
    const int row = table_->rowCount();
    // Qt needs the row announced before the table changes; append then raises rowCount by one
    // through the Insert state.
    beginInsertRows({}, row, row);
    table_->append();  // the data module's rule: key 0, the database gives the real one
    // The key is set on the table directly and not through setData, so it does not enter edited_
    // and the row still counts as untouched.
    table_->setValue(kKey, 0);
    edited_.clear();
    endInsertRows();
}

// Ends the transaction on a path that has already failed. An error of the rollback itself is
// swallowed, so that the first error stays the one the user is told about.
void MedicineModel::rollback()
{
    try {
        if (table_->transaction().isActive()) table_->transaction().rollback();
    } catch (const db::DbError&) {
    }
}

// Ends the transaction of a post or a delete. On failure it shows the error and rolls back,
// leaving the transaction free for the next attempt.
bool MedicineModel::commit()
{
    try {
        table_->transaction().commit();
        return true;
    } catch (const db::DbError& e) {
        ui::showMessage(kAttention, e.message());
        rollback();
        return false;
    }
}

// Stores the pending row, and returns true also when there is nothing to store. For an existing
// row it locks the record, compares the changed fields with what was read here, then posts and
// commits. False tells the caller to stop; except when the drug is gone from the database, a
// refusal before the post leaves the typed values in the buffer for another try.
bool MedicineModel::postPending()
{
    if (!editing()) return true;
    const int row = editRow();
    if (table_->state() == db::Table::State::Insert) {
        // A new row nobody typed into is dropped, as the grid drops an untouched appended row.
        if (edited_.isEmpty()) {
            cancelPending();
            return true;
        }
        // The reason for a failed post is shown by the table's onPostError handler, which
        // TMedicine::reload sets, so no message is given here.
        if (!table_->post()) {
            rollback();
            return false;
        }
        edited_.clear();
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return commit();
    }
    const QVariant id = table_->value(row, kKey);
    if (!edited_.isEmpty()) {
        // Only the fields changed here are read and compared, so another workstation's change to a
        // different field of the same drug does not block this one. The names come from columns()
        // through setData and go into the SQL text; the key is bound.
        const QStringList fields(edited_.begin(), edited_.end());
        QVariantMap stored;
        try {
            // WITH LOCK keeps the record from being changed by others between this comparison and
            // the commit. Every way out below ends the transaction, or the lock would stay.
            stored = db::firstRow(table_->transaction(),
                                  QStringLiteral("SELECT %1 FROM MEDLIST WHERE MED_ID = ? WITH LOCK").arg(fields.join(u',')), {id});
        } catch (const db::DbError& e) {
            // The transaction ends before the message appears, so the row is not held while the
            // user reads it.
            rollback();
            ui::showMessage(kAttention,
                            e.isLockConflict()
                                ? QStringLiteral("Лекарството се променя в момента от друга работна станция. Промяната ви "
                                                 "не е записана и стои в таблицата; опитайте отново по-късно.")
                                : e.message());
            return false;
        }
        if (stored.isEmpty()) {
            rollback();
            ui::showMessage(kAttention, QStringLiteral("Лекарството вече не е в списъка. Промяната не е записана."));
            // There is no record left to update, so the edit is dropped instead of being kept for
            // another try.
            cancelPending();
            return false;
        }
        const QVariantMap readAs = acknowledged_.value(id.toInt());
        QStringList now;
        bool changedElsewhere = false;
        for (const QString& f : fields) {
            // The base of the comparison is the value the user last saw: the one from an earlier
            // conflict message if there was one, else the one read with the list.
            const QVariant asRead = readAs.contains(f) ? readAs.value(f) : table_->value(row, f);
            if (!same(asRead, stored.value(f))) changedElsewhere = true;
            now << shown(stored.value(f));
        }
        if (changedElsewhere) {
            rollback();
            // Remembering the values just shown lets the next attempt overwrite them. If 10 was
            // read here and another station stored 12, the first attempt is refused and 12 is
            // noted; the second compares 12 with 12 and goes through. Should the record have
            // become 13 meanwhile, it is refused again.
            acknowledged_[id.toInt()] = stored;
            ui::showMessage(kAttention,
                            QStringLiteral("Лекарството е променено от друга работна станция, след като е прочетено тук "
                                           "(сега: %1). Промяната ви не е записана и стои в таблицата. Ако искате да я "
                                           "запишете върху тях, напуснете реда отново.")
                                .arg(now.join(QStringLiteral("; "))));
            return false;
        }
    }
    if (!table_->post()) {
        rollback();
        return false;
    }
    if (!commit()) return false;
    // Once the change is committed the noted values are out of date, and the next edit compares
    // with the table's own again.
    acknowledged_.remove(id.toInt());
    edited_.clear();
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return true;
}

// Drops what was typed without touching the database. A new row disappears from the model; an
// existing one is repainted with its stored values.
void MedicineModel::cancelPending()
{
    if (!editing()) return;
    if (table_->state() == db::Table::State::Insert) {
        // The pending new row sits just past the table's own rows, and Qt must hear of its removal
        // before cancel takes it away.
        const int row = table_->rowCount();
        beginRemoveRows({}, row, row);
        table_->cancel();
        endRemoveRows();
    } else {
        const int row = table_->editRow();
        table_->cancel();
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    edited_.clear();
}

// Deletes a drug after a confirmation, unless it is in use. A new row not yet stored is dropped
// without a question. True means the row is gone, and the delete of a stored row is also
// committed.
bool MedicineModel::removeDrug(int row)
{
    if (!table_ || row < 0 || row >= rowCount()) return false;
    if (editing() && row == editRow()) {
        if (table_->state() == db::Table::State::Insert) {
            cancelPending();
            return true;
        }
    }
    if (!ui::ask(QStringLiteral("Потвърждение"), QStringLiteral("Да се изтрие ли лекарството „%1“?").arg(shown(cell(row, kSellName)))))
        return false;
    // Edits typed into the row being deleted are discarded only after the user has confirmed; a
    // pending edit in another row is stored first. An untouched new row dropped at that point
    // stood last, so the index of the row to delete still holds.
    if (editing() && row == editRow()) cancelPending();
    if (editing() && !postPending()) return false;
    const QVariant id = table_->value(row, kKey);
    bool used = false;
    try {
        used = medicinelist::drugInUse(table_->transaction(), id);
    } catch (const db::DbError& e) {
        rollback();
        ui::showMessage(kAttention, e.message());
        return false;
    }
    if (used) {
        // The check opened a transaction just for reading; it ends before the message is shown.
        rollback();
        ui::showMessage(kAttention, medicinelist::kInUseMessage);
        return false;
    }
    beginRemoveRows({}, row, row);
    const bool removed = table_->remove(row);
    endRemoveRows();
    if (!removed) {
        rollback();
        // The row stays: the model is told again that it is there.
        beginResetModel();
        endResetModel();
        return false;
    }
    return commit();
}

// Finds the first row whose field starts with the text, ignoring case, or -1; an empty text
// matches nothing. It scans the table's own rows in their order and leaves out a new row not yet
// stored.
int MedicineModel::locate(const QString& field, const QString& text) const
{
    if (!table_ || text.isEmpty()) return -1;
    const int n = table_->rowCount();
    for (int r = 0; r < n; ++r)
        if (table_->value(r, field).toString().startsWith(text, Qt::CaseInsensitive)) return r;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------

TMedicine::TMedicine(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), db_(db), findField_(kSellName)
{
    setObjectName(QStringLiteral("Medicine"));
    setWindowTitle(QStringLiteral("Лекарствени средства"));  // as the menu item that opens it
    // An accepted close deletes the window, so pointers to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The design size is an outer size, so the frame is taken off: 617 x 368 leaves 609 x 337
    // inside.
    resize(QSize(617, 368) - kDesignFrame);

    Label1 = new QLabel(QStringLiteral("Лекарствени средства реимбурсирани от НЗОК"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    f.setItalic(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    Label1->setFont(f);
    Label1->setGeometry(8, 8, 520, 24);

    Label2 = new TClickLabel(QStringLiteral("Наименование"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label4 = new QLabel(QStringLiteral("/"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label3 = new TClickLabel(QStringLiteral("Код"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    int x = 8;
    for (QLabel* l : {static_cast<QLabel*>(Label2), Label4, static_cast<QLabel*>(Label3)}) {
        const int w = l->fontMetrics().horizontalAdvance(l->text()) + 4;
        l->setGeometry(x, 40, w, 18);
        x += w + 2;
    }
    for (TClickLabel* l : {Label2, Label3}) {
        l->setCursor(Qt::PointingHandCursor);
        // Both labels call the same handler, which switches to the other search field whichever of
        // them was clicked.
        connect(l, &TClickLabel::clicked, this, [this] { Label2Click(); });
    }
    Label2->setStyleSheet(QLatin1String(kBlue));
    Label3->setStyleSheet(QLatin1String(kRed));

    model_ = new MedicineModel(this);
    model_->setObjectName(QStringLiteral("MedicineList"));

    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setEditable(true);
    DBLookupComboBox1->setInsertPolicy(QComboBox::NoInsert);
    DBLookupComboBox1->setCompleter(nullptr);  // the grid follows the typing; the text is the user's
    // Measuring thousands of names for the box's width would cost more than the whole read.
    DBLookupComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DBLookupComboBox1->setMinimumContentsLength(20);
    DBLookupComboBox1->setModel(model_);
    DBLookupComboBox1->setGeometry(8, 60, 240, 24);
    // A combo box selects its first entry when it gets a model; -1 leaves the text empty until the
    // user types.
    DBLookupComboBox1->setCurrentIndex(-1);
    // textEdited fires for the user's typing only, so clearing the box from code starts no search.
    connect(DBLookupComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TMedicine::findTyped);
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int row) { selectRow(row); });

    BitBtn3 = new QPushButton(QStringLiteral("Изход"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(536, 40, 73, 28);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    // setModel creates the grid's selection model, so the row-change connection below has to come
    // after it.
    DBGrid1->setModel(model_);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The titles are longer than the columns the list gives them: they take two lines instead of being cut.
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    DBGrid1->horizontalHeader()->setFixedHeight(DBGrid1->horizontalHeader()->fontMetrics().lineSpacing() * 2 + 8);
    DBGrid1->setWordWrap(false);
    const auto& cols = medicinelist::columns();
    const int standard = DBGrid1->horizontalHeader()->defaultSectionSize();
    for (size_t i = 0; i < cols.size(); ++i) DBGrid1->setColumnWidth(int(i), cols[i].width > 0 ? cols[i].width : standard);
    DBGrid1->installEventFilter(this);
    // Leaving a row commits what was typed in it, as the grid of a data set posts it.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (model_->editing() && current.row() != model_->editRow()) model_->postPending();
                lastRow_ = current.row();
            });

    // reload needs the box and the grid built above, fitToContents needs the rows reload brings,
    // and applyLayout places the controls for the size that results. Qt holds back the resize
    // event of a hidden window until it is shown, so the layout is called here directly.
    reload();
    fitToContents();
    applyLayout();
}

namespace {

// The least width at which text takes at most lines lines, its words whole.
int leastWidthFor(const QFontMetrics& fm, const QString& text, int lines)
{
    int longestWord = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, fm.horizontalAdvance(word));
    int low = longestWord, high = std::max(longestWord, fm.horizontalAdvance(text));
    while (low < high) {
        const int middle = (low + high) / 2;
        if (fm.boundingRect(QRect(0, 0, middle, 100000), Qt::TextWordWrap, text).height() <= lines * fm.lineSpacing())
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

}  // namespace

void TMedicine::fitToContents()
{
    // Each column as wide as its heading (in two lines) and what it shows. Where that makes the grid wider than the
    // screen, the names, forms and prescribing rules take two lines in narrower columns, so that every column is in
    // sight without scrolling sideways. The prescribing rules, a text of up to 400 characters, are read whole in the
    // cell's tip; the names and forms the doctor looks for are shown whole.
    constexpr int kWidest = 320;
    constexpr int kOpeningRows = 18;  // rows the window shows at its opening
    constexpr int kLines = 2;
    constexpr int kSizingRows = 200;  // the first rows are enough to size a column
    QHeaderView* heading = DBGrid1->horizontalHeader();
    const QFontMetrics headingFont(heading->font()), cellFont(DBGrid1->font());
    const int headingMargins = 4 * heading->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, heading) + 4;
    const int cellMargins = 2 * (DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1) + 2;
    const int rows = std::min(model_->rowCount(), kSizingRows);
    const auto& cols = medicinelist::columns();
    std::vector<medicinelist::ColumnFit> fits;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QByteArray field = cols[size_t(c)].field;
        const bool rules = field == "PREDPIS";
        const bool wraps = rules || field == "SELL_NAME" || field == "MED_FORM" || field == "INTER_NAME";
        const int headingNeed =
            leastWidthFor(headingFont, model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), kLines) +
            headingMargins;
        int oneLine = 0, twoLines = 0;
        for (int r = 0; r < rows; ++r) {
            const QString text = model_->index(r, c).data().toString();
            oneLine = std::max(oneLine, cellFont.horizontalAdvance(text));
            if (wraps && !rules) twoLines = std::max(twoLines, leastWidthFor(cellFont, text, kLines));
        }
        // The width for one line: the largest of the designed width, the longest text measured and
        // the heading.
        int natural = std::max({cols[size_t(c)].width, oneLine + cellMargins, headingNeed});
        if (rules) natural = std::max(headingNeed, std::min(kWidest, natural));
        // A column that does not wrap has its natural width as its least and never gives any up.
        // The prescribing rules may shrink to their heading; the other wrapping columns only as
        // far as two lines still hold their longest text.
        const int least = !wraps ? natural : rules ? headingNeed : std::max(headingNeed, twoLines + cellMargins);
        // fitWidths needs a least no larger than the natural width, which the minimum ensures.
        fits.push_back({natural, std::min(least, natural)});
    }
    const int chrome = DBGrid1->verticalHeader()->sizeHint().width() + DBGrid1->verticalScrollBar()->sizeHint().width() +
                       2 * DBGrid1->frameWidth();
    // The grid takes the window's outer width less 8 (the layout rule); the window is at most the screen's width.
    const int screenWidth = screen() ? screen()->availableGeometry().width() : std::numeric_limits<int>::max() / 2;
    const std::vector<int> widths = medicinelist::fitWidths(fits, screenWidth - 8 - chrome);
    bool wrapped = false;
    int columns = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        DBGrid1->setColumnWidth(int(c), widths[c]);
        wrapped = wrapped || widths[c] < fits[c].natural;
        columns += widths[c];
    }
    // Wrapping and the taller rows are switched on only if some column was really narrowed;
    // otherwise the rows stay one line high and more of them fit.
    DBGrid1->setWordWrap(wrapped);
    if (wrapped) DBGrid1->verticalHeader()->setDefaultSectionSize(kLines * cellFont.lineSpacing() + 6);
    const int gridWidth = columns + chrome;
    const int gridHeight = heading->height() + kOpeningRows * DBGrid1->verticalHeader()->defaultSectionSize() +
                           DBGrid1->horizontalScrollBar()->sizeHint().height() + 2 * DBGrid1->frameWidth();
    // Adds back what layoutFor takes off, less the assumed frame, and never makes the window
    // smaller. A grid height of 400 asks for 400 + 119 - 31 = 488 inside; with the frame that is
    // 519, and layoutFor returns 400 again.
    resize(std::max(width(), gridWidth + 8 - kDesignFrame.width()),
           std::max(height(), gridHeight + 119 - kDesignFrame.height()));
}

// The model is a child object, deleted by the base class after the members, the table among them,
// are gone. Detaching the table first keeps the model and its views from reaching a destroyed one.
TMedicine::~TMedicine()
{
    model_->setTable(nullptr);
}

// Reads the list again and returns to the drug that was current. Without a connection, or when the
// pending row cannot be stored, it returns false before the list is touched. A failed read leaves
// the list empty and also returns false.
bool TMedicine::reload()
{
    // When no database was passed in, the main window's data module supplies it; this is tried at
    // each call until one is found.
    if (!db_) {
        TMainForm* main = mainmenu::mainWindow();
        TDataModule1* dm = main ? main->dataModule1() : nullptr;
        db_ = dm ? &dm->SanvoroDB : nullptr;
    }
    if (!db_ || !db_->isConnected()) return false;
    if (!model_->postPending()) return false;
    if (!table_) {
        // A lock another workstation holds is waited for briefly, then reported: the window never hangs on it.
        trans_ = std::make_unique<db::Transaction>(*db_, db::TransactionParams::writer(1));
        table_ = std::make_unique<db::Table>(*db_, *trans_, QStringLiteral("MEDLIST"), kKey);
        table_->setFilter(QStringLiteral("ACTIVE_MED = ?"), {QStringLiteral("Д")});
        table_->onPostError = [](db::Table&, const db::DbError& e) { ui::showMessage(kAttention, e.message()); };
        table_->onDeleteError = [](db::Table&, const db::DbError&) { ui::showMessage(kAttention, medicinelist::kInUseMessage); };
    }
    // The current drug is remembered by key, since its row number may differ after the new read.
    const QVariant current = currentRow() >= 0 ? model_->medId(currentRow()) : QVariant();
    bool ok = true;
    model_->reset([&] {
        try {
            table_->close();
            table_->open();
            if (trans_->isActive()) trans_->commit();  // the rows are read; nothing is held open
        } catch (const db::DbError& e) {
            table_->close();
            if (trans_->isActive()) trans_->rollback();
            ui::showMessage(kAttention, e.message());
            ok = false;
        }
    });
    model_->setTable(table_.get());
    // The box shows the field being searched: column 2 is SELL_NAME and column 1 NZOK_COD in
    // columns().
    DBLookupComboBox1->setModelColumn(findField_ == kSellName ? 2 : 1);
    DBLookupComboBox1->setCurrentIndex(-1);
    const int row = current.isValid() ? table_->findKey(current) : -1;
    // If the remembered drug is no longer listed, the first row becomes current; an empty list
    // selects nothing.
    selectRow(row >= 0 ? row : (model_->rowCount() > 0 ? 0 : -1));
    return ok;
}

int TMedicine::currentRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Looks the column up by field name and returns the text the grid shows, typed but unsaved values
// included. An unknown field gives an empty string.
QString TMedicine::cell(int row, const char* field) const
{
    const auto& cols = medicinelist::columns();
    for (size_t c = 0; c < cols.size(); ++c)
        if (qstrcmp(cols[c].field, field) == 0) return model_->index(row, int(c)).data().toString();
    return {};
}

// Makes a row current and scrolls to it; an index outside the list is ignored. Moving to another
// row fires the row-change handler, so this can store a pending edit and show its messages.
void TMedicine::selectRow(int row)
{
    if (row < 0 || row >= model_->rowCount()) return;
    // The current column is kept, so the grid does not jump sideways; with no current cell its -1
    // becomes column 0.
    const QModelIndex idx = model_->index(row, std::max(0, DBGrid1->currentIndex().column()));
    DBGrid1->setCurrentIndex(idx);
    DBGrid1->scrollTo(idx);
}

// Switches the search between name and code. Blue marks the field in use and red the other, and
// the box is emptied because text typed for one field means nothing for the other.
void TMedicine::Label2Click()
{
    const bool toCode = findField_ == kSellName;
    Label2->setStyleSheet(QLatin1String(toCode ? kRed : kBlue));
    Label3->setStyleSheet(QLatin1String(toCode ? kBlue : kRed));
    DBLookupComboBox1->setEnabled(false);
    findField_ = toCode ? kCode : kSellName;
    DBLookupComboBox1->setModelColumn(toCode ? 1 : 2);
    DBLookupComboBox1->setCurrentIndex(-1);
    DBLookupComboBox1->setEnabled(true);
}

// Moves the grid to the first match at each keystroke. With no match the current row stays where
// it is.
void TMedicine::findTyped(const QString& text)
{
    const int row = model_->locate(findField_, text.trimmed());
    if (row >= 0) selectRow(row);
}

void TMedicine::applyLayout()
{
    // The rule is stated for the outer size; where the platform reports no frame the usual one is assumed.
    QSize outer = frameGeometry().size();
    // Equal outer and inner sizes mean that no frame is reported, as before the window is first
    // shown.
    if (outer == size()) outer += kDesignFrame;
    const medicinelist::Layout l = medicinelist::layoutFor(outer);
    // The grid sits at the bottom edge. At the design size that is 337 - 249 = 88, just under the
    // search box, which ends at 84.
    const int gridTop = std::max(0, height() - l.grid.height());
    DBGrid1->setGeometry(0, gridTop, std::min(l.grid.width(), width()), l.grid.height());
    // The frame the platform reports may be one the window manager drew before the window took its size: the
    // button stays inside the window whatever it says.
    BitBtn3->move(std::max(0, std::min(l.exitLeft, width() - BitBtn3->width())), BitBtn3->y());
}

void TMedicine::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    applyLayout();
}

void TMedicine::closeEvent(QCloseEvent* e)
{
    // What was typed in the row still being edited goes in on the way out. A refused row keeps the window open
    // with it unless the user chooses to drop it (a row held elsewhere must not trap him in the window).
    if (!model_->postPending()) {
        if (!ui::ask(kAttention, QStringLiteral("Промяната на реда не е записана. Да се затвори ли прозорецът без нея?"))) {
            e->ignore();
            return;
        }
        // Dropping the edit lets the window close with nothing pending in the table.
        model_->cancelPending();
    }
    QWidget::closeEvent(e);
}

// Takes Insert, Ctrl+Delete and Escape from the grid; returning true keeps the grid from acting on
// the same key. Escape is taken only while a row is pending and otherwise goes on to the grid.
bool TMedicine::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == DBGrid1 && e->type() == QEvent::KeyPress) {  // an open cell editor gets its own keys
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Insert && k->modifiers() == Qt::NoModifier) {
            model_->insertDrug();
            // The new row is the last one, and selecting it does not post it, since the row-change
            // handler leaves the pending row itself alone.
            selectRow(model_->rowCount() - 1);
            return true;
        }
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier) {
            model_->removeDrug(currentRow());
            return true;
        }
        if (k->key() == Qt::Key_Escape && model_->editing()) {
            model_->cancelPending();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace quorvel
