/*
 * Shows the patient register in a grid backed by one continuous run of rows, and reads more of
 * that run from the database as scrolling, keys and searches require. The model only holds the run
 * and two flags telling whether it touches the register's start or end; the window does the
 * reading through PatientPages and hands the rows over. showAround, showFirst and showLast restart
 * the transaction and replace the run, while readAfter and readBefore extend it within the
 * transaction already open. A page shorter than asked for is the sign that an end of the register
 * was reached. The flag readFailed_ is shared by these paths: a failed read sets it and scrolling
 * stops reading until a whole run is shown again.
 */
#include "patients/PatientSelect.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "patients/PatientForm.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/ConnectionNotice.h"
#include "shell/DataModule1.h"
#include "shell/ErrorLog.h"
#include "shell/FormRegistry.h"
#include "shell/MainMenu.h"

namespace quorvel {

PatientSelectModel::PatientSelectModel(QObject* parent) : QAbstractTableModel(parent) {}

void PatientSelectModel::replace(std::vector<Entry> rows, bool atStart, bool atEnd)
{
    beginResetModel();
    rows_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // The flags change inside the reset, so whatever reacts to the end of the reset sees flags
    // that match the new rows.
    atStart_ = atStart;
    atEnd_ = atEnd;
    endResetModel();
}

void PatientSelectModel::append(std::vector<Entry> rows, bool atEnd)
{
    // Set even when no rows came. With exactly 200 patients the second page is full, 100 rows, and
    // leaves the flag false; only the third read, which is empty, shows that the run has reached
    // the end. An empty page must also not get as far as beginInsertRows, whose last row would
    // then lie before its first.
    atEnd_ = atEnd;
    if (rows.empty()) return;
    // The last row is inclusive: 100 rows added to a run of 100 are announced as rows 100 to 199.
    beginInsertRows({}, rowCount(), rowCount() + int(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void PatientSelectModel::prepend(std::vector<Entry> rows, bool atStart)
{
    // As in append, an empty page still records that the register begins here.
    atStart_ = atStart;
    if (rows.empty()) return;
    beginInsertRows({}, 0, int(rows.size()) - 1);
    rows_.insert(rows_.begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void PatientSelectModel::dropFront(int rows)
{
    rows = std::min(rows, rowCount());
    if (rows <= 0) return;
    beginRemoveRows({}, 0, rows - 1);
    rows_.erase(rows_.begin(), rows_.begin() + rows);
    // The rows let go still exist in the register, so the run no longer begins where it does. Left
    // true, the flag would keep readBefore from ever fetching them again.
    atStart_ = false;
    endRemoveRows();
}

void PatientSelectModel::dropBack(int rows)
{
    rows = std::min(rows, rowCount());
    if (rows <= 0) return;
    beginRemoveRows({}, rowCount() - rows, rowCount() - 1);
    rows_.erase(rows_.end() - rows, rows_.end());
    // The counterpart of dropFront: once false, scrolling down reads the dropped rows back in.
    atEnd_ = false;
    endRemoveRows();
}

int PatientSelectModel::rowOf(int patientId) const
{
    // A plain search from the front is enough, because the window trims the run to kKeptRows after
    // each page it adds.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == patientId) return int(i);
    return -1;
}

// A table has no child rows, so a valid parent gives 0 here and in columnCount.
int PatientSelectModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int PatientSelectModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PatientSelectModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const Entry& e = rows_[size_t(index.row())];
    switch (index.column()) {
    case 0: return e.name;
    case 1: return e.secondName;
    case 2: return e.familyName;
    // The last column shows shownNumber, not egn, the field findByEgn fills to find a place in the
    // order.
    default: return e.shownNumber;
    }
}

QVariant PatientSelectModel::headerData(int section, Qt::Orientation o, int role) const
{
    static const QString headers[] = {QStringLiteral("Име"), QStringLiteral("Презиме"), QStringLiteral("Фамилия"),
                                      QStringLiteral("ЕГН")};
    if (role != Qt::DisplayRole || o != Qt::Horizontal || section < 0 || section > 3) return {};
    return headers[section];
}

// ---------------------------------------------------------------------------------------------------------

TPatientSelect::TPatientSelect(TDataModule1& dm, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint),
      dm_(dm),
      tra_(std::make_unique<db::Transaction>(dm.SanvoroDB, db::TransactionParams::report()))
{
    setObjectName(QStringLiteral("PatientSelect"));
    setWindowTitle(QStringLiteral("Пациенти"));
    // Closing destroys the window, so a pointer to it must not be used after close; the destructor
    // then ends the transaction.
    setAttribute(Qt::WA_DeleteOnClose);
    model_ = new PatientSelectModel(this);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setModel(model_);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // The window sees the grid's keys before the grid does, which eventFilter needs in order to
    // read rows ahead of a move.
    Grid->installEventFilter(this);

    EgnEdit = new QLineEdit(this);
    EgnEdit->setObjectName(QStringLiteral("EgnEdit"));
    // Ten characters is also the only length findByEgn searches for.
    ui::limitLength(EgnEdit, 10);
    NameEdit = new QLineEdit(this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    FamilyEdit = new QLineEdit(this);
    FamilyEdit->setObjectName(QStringLiteral("FamilyEdit"));
    EgnButton = new QPushButton(QStringLiteral("Да"), this);
    EgnButton->setObjectName(QStringLiteral("EgnButton"));
    NameButton = new QPushButton(QStringLiteral("Да"), this);
    NameButton->setObjectName(QStringLiteral("NameButton"));
    ExitButton = new QPushButton(QStringLiteral("Изход"), this);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(Grid, 0, 0, 1, 6);
    layout->addWidget(new QLabel(QStringLiteral("ЕГН"), this), 1, 0);
    layout->addWidget(EgnEdit, 1, 1);
    layout->addWidget(EgnButton, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Име"), this), 2, 0);
    layout->addWidget(NameEdit, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Фамилия"), this), 2, 2);
    layout->addWidget(FamilyEdit, 2, 3);
    layout->addWidget(NameButton, 2, 4);
    layout->addWidget(ExitButton, 2, 5);
    layout->setRowStretch(0, 1);
    resize(640, 480);

    // A page is read after the scroll that needs it, in a call of its own: never from inside the grid's paint.
    fetchTimer_.setSingleShot(true);
    // Starting a pending timer again only restarts it, so a burst of scroll signals ends in one
    // read once control is back in the event loop.
    fetchTimer_.setInterval(0);
    connect(&fetchTimer_, &QTimer::timeout, this, &TPatientSelect::fetchAsNeeded);
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &TPatientSelect::scheduleFetch);
    // A change of range counts as well as a scroll: after a page is appended the range grows, and
    // fetchAsNeeded checks again whether the reserve below the shown rows is large enough.
    connect(Grid->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TPatientSelect::scheduleFetch);

    connect(EgnButton, &QPushButton::clicked, this, &TPatientSelect::findByEgn);
    connect(NameButton, &QPushButton::clicked, this, &TPatientSelect::findByName);
    connect(ExitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(Grid, &QTableView::doubleClicked, this, &TPatientSelect::openCurrent);
    // By keys: Return in a box finds as its "Да" does, and on a row opens the card as a double click does.
    connect(EgnEdit, &QLineEdit::returnPressed, EgnButton, &QPushButton::click);
    connect(NameEdit, &QLineEdit::returnPressed, NameButton, &QPushButton::click);
    connect(FamilyEdit, &QLineEdit::returnPressed, NameButton, &QPushButton::click);
    ui::openRowsByReturn(Grid);
}

TPatientSelect::~TPatientSelect()
{
    // An exception leaving a destructor would end the program, so a failing commit is caught here.
    try {
        if (tra_->isActive()) tra_->commit();
    } catch (const db::DbError&) {
        // a read-only transaction: nothing is lost with it
    }
}

TPatientSelect* TPatientSelect::open(QWidget* mainWindow, TDataModule1& dm)
{
    return qobject_cast<TPatientSelect*>(mainmenu::openKeep(
        QStringLiteral("PatientSelect"), [&dm](QWidget* owner) -> QWidget* { return new TPatientSelect(dm, owner); }));
}

TPatientForm* TPatientSelect::card() const
{
    // A card set with setCard goes before the registered one. The result can be null, which
    // openCurrent checks.
    return card_ ? card_ : FormRegistry::instance().get<TPatientForm>(QStringLiteral("PatientForm"));
}

int TPatientSelect::currentPatientId() const
{
    const QModelIndex i = Grid->currentIndex();
    // 0 stands for no current patient; openCurrent then does nothing.
    if (!i.isValid() || i.row() >= model_->rowCount()) return 0;
    return model_->entry(i.row()).id;
}

void TPatientSelect::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    reload();
}

db::Transaction& TPatientSelect::freshRead()
{
    // Ending the old transaction before starting the next is what brings newer commits into view.
    // Either call can throw, so callers use this inside their try block. Pages read later by
    // scrolling stay in the transaction started here, so that they join the run on the same state
    // of the register.
    if (tra_->isActive()) tra_->commit();
    tra_->start();
    return *tra_;
}

void TPatientSelect::readFailed(const db::DbError& e)
{
    // Set before the user is told, so that a fetch that comes due while a message is open finds it
    // and does not read again.
    readFailed_ = true;
    if (e.isConnectionLost()) {
        tellConnectionLost(e);
        return;
    }
    appendErrorEntry(QStringLiteral("Пациенти: ") + e.message());
    ui::showMessage(QStringLiteral("Внимание!"), QStringLiteral("Списъкът с пациенти не може да бъде прочетен!\n") + e.message());
}

void TPatientSelect::selectRow(int row)
{
    // An empty list gives callers a row of -1 (rowCount() - 1), which is ignored here.
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex i = model_->index(row, 0);
    Grid->setCurrentIndex(i);
    Grid->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

void TPatientSelect::reload()
{
    readFailed_ = false;
    const QModelIndex current = Grid->currentIndex();
    if (current.isValid() && current.row() < model_->rowCount()) {
        // The entry is passed by reference into the model's own rows. That holds only because
        // showAround finishes with it before showRun replaces them; the key is passed by value and
        // stays usable afterwards.
        showAround(model_->entry(current.row()), model_->entry(current.row()).id);
        return;
    }
    // No patient chosen: the rows from the first one shown on.
    const int top = Grid->rowAt(0);
    // A grid standing at the very start of the register goes to showFirst instead, so that a
    // patient added before the first row appears. An empty grid, where rowAt gives -1, goes there
    // too.
    if (top >= 0 && top < model_->rowCount() && !(top == 0 && model_->atStart())) {
        // A copy, because the anchor's id is needed after showAround has replaced the model's
        // rows.
        const Entry anchor = model_->entry(top);
        if (showAround(anchor, 0)) {
            const int row = model_->rowOf(anchor.id);
            if (row >= 0) Grid->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
        }
        return;
    }
    showFirst();
}

bool TPatientSelect::showAround(const Entry& row, int patientId)
{
    try {
        patients::PatientPages pages(freshRead());
        // This page begins with the row itself if it is still there, otherwise with the one that
        // follows its place. Both reads share one fresh transaction, so the two halves fit
        // together.
        std::vector<Entry> from = pages.from(row, kPageRows);
        // Normally 50 rows before and up to 100 from the row on. When nothing is left from that
        // place on, a whole page before it is read so that the grid still fills.
        const int wanted = from.empty() ? kPageRows : kPageRows / 2;
        std::vector<Entry> rows = pages.before(row, wanted);
        const bool atStart = int(rows.size()) < wanted;
        // The index of the first row at or after the wanted place, taken before the halves are
        // joined.
        const int firstFrom = int(rows.size());
        const bool atEnd = int(from.size()) < kPageRows;
        rows.insert(rows.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
        showRun(std::move(rows), atStart, atEnd);
        if (patientId) {
            // The patient himself, or where he stood when he is gone.
            const int at = model_->rowOf(patientId);
            // Example: 50 rows came before and the patient is gone, so row 50, his successor,
            // becomes current. If nothing followed and 100 rows came before, min(100, 99) picks
            // the last row.
            selectRow(at >= 0 ? at : std::min(firstFrom, model_->rowCount() - 1));
        }
    } catch (const db::DbError& e) {
        readFailed(e);
        return false;
    }
    return true;
}

void TPatientSelect::showFirst()
{
    try {
        std::vector<Entry> rows = patients::PatientPages(freshRead()).first(kPageRows);
        const bool atEnd = int(rows.size()) < kPageRows;
        showRun(std::move(rows), true, atEnd);
    } catch (const db::DbError& e) {
        readFailed(e);
    }
}

void TPatientSelect::showLast()
{
    try {
        std::vector<Entry> rows = patients::PatientPages(freshRead()).last(kPageRows);
        // Read from the far end, so a short page here means that the register's start was reached;
        // the end is known without asking.
        const bool atStart = int(rows.size()) < kPageRows;
        showRun(std::move(rows), atStart, true);
    } catch (const db::DbError& e) {
        readFailed(e);
    }
}

void TPatientSelect::showRun(std::vector<Entry> rows, bool atStart, bool atEnd)
{
    // A run read whole: the connection works again, so scrolling reads its pages again after a failed read.
    readFailed_ = false;
    model_->replace(std::move(rows), atStart, atEnd);
}

void TPatientSelect::scheduleFetch()
{
    if (!readFailed_) fetchTimer_.start();
}

template <class Change>
void TPatientSelect::keepingView(Change&& change)
{
    const int top = Grid->rowAt(0);
    // The top row is remembered by its patient, since its number shifts: after 100 rows are
    // dropped from the front, the patient of row 1950 stands in row 1850.
    const int topId = top >= 0 ? model_->entry(top).id : 0;
    change();
    if (!topId) return;
    Grid->doItemsLayout();  // the scroll range of the changed run, before the grid is put back on its row
    const int row = model_->rowOf(topId);
    if (row >= 0) Grid->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
}

void TPatientSelect::readAfter(patients::PatientPages& pages)
{
    // Needs a run that is not empty, which both callers check. The last entry is the key the next
    // page continues from.
    std::vector<Entry> more = pages.after(model_->entry(model_->rowCount() - 1), kPageRows);
    const bool atEnd = int(more.size()) < kPageRows;
    model_->append(std::move(more), atEnd);
    const int excess = model_->rowCount() - kKeptRows;
    // At 2000 rows a further page makes 2100, and the 100 at the front go. Appending leaves the
    // rows above in place, but dropping the front moves them, so only that step is wrapped in
    // keepingView.
    if (excess > 0) keepingView([&] { model_->dropFront(excess); });
}

void TPatientSelect::readBefore(patients::PatientPages& pages)
{
    std::vector<Entry> more = pages.before(model_->entry(0), kPageRows);
    const bool atStart = int(more.size()) < kPageRows;
    // Rows put in front push the shown ones down, so the view is held here; trimming the back
    // below does not move them.
    keepingView([&] { model_->prepend(std::move(more), atStart); });
    const int excess = model_->rowCount() - kKeptRows;
    if (excess > 0) model_->dropBack(excess);
}

void TPatientSelect::fetchAsNeeded()
{
    const int rows = model_->rowCount();
    const int height = Grid->viewport()->height();
    // Without rows there is no entry to continue from, and a hidden or flat grid has no shown rows
    // to measure the reserve by.
    if (readFailed_ || rows == 0 || !Grid->isVisible() || height <= 0) return;
    const int top = Grid->rowAt(0);
    int bottom = Grid->rowAt(height - 1);
    if (bottom < 0) bottom = rows - 1;  // the rows end above the grid's bottom
    try {
        patients::PatientPages pages(*tra_);
        // With 100 rows and a reserve of 25, the next page is read once row 75 is shown. One call
        // reads one page at most, with the end before the start.
        if (!model_->atEnd() && bottom >= rows - kReserveRows) readAfter(pages);
        else if (!model_->atStart() && top >= 0 && top < kReserveRows) readBefore(pages);
    } catch (const db::DbError& e) {
        readFailed(e);
    }
}

void TPatientSelect::readAheadOfKey(int key)
{
    // Keys that come together (a held key, a burst typed ahead) are handled one after another before any queued
    // read could run: each key reads first the rows it moves to, so that it lands where it leads.
    const int rows = model_->rowCount();
    const QModelIndex current = Grid->currentIndex();
    if (readFailed_ || rows == 0 || !current.isValid()) return;
    const QRect at = Grid->visualRect(current);
    const int page = Grid->viewport()->height();
    int target = current.row();
    switch (key) {
    case Qt::Key_Down: ++target; break;
    case Qt::Key_Up: --target; break;
    // Looks one grid height below the current row, outside the visible area, to find the row the
    // key will lead to.
    case Qt::Key_PageDown: target = Grid->rowAt(at.bottom() + page); break;
    case Qt::Key_PageUp: target = Grid->rowAt(at.top() - page); break;
    default: return;
    }
    const bool forward = key == Qt::Key_Down || key == Qt::Key_PageDown;
    try {
        patients::PatientPages pages(*tra_);
        // Beyond the rows read (rowAt gives -1 there) or within the reserve of their end.
        if (forward && !model_->atEnd() && (target < 0 || target >= rows - kReserveRows)) readAfter(pages);
        else if (!forward && !model_->atStart() && target < kReserveRows) readBefore(pages);
    } catch (const db::DbError& e) {
        readFailed(e);
    }
}

bool TPatientSelect::eventFilter(QObject* watched, QEvent* e)
{
    // Ctrl+Home and Ctrl+End go to the register's first and last patient, not only to the rows read.
    if (watched == Grid && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & Qt::ControlModifier) {
            // If the run already begins at the register's start, the key is left to the grid,
            // whose own Ctrl+Home goes to the first row.
            if (k->key() == Qt::Key_Home && !model_->atStart()) {
                showFirst();
                selectRow(0);
                // Consumed, so that the grid does not move the selection a second time.
                return true;
            }
            if (k->key() == Qt::Key_End && !model_->atEnd()) {
                showLast();
                selectRow(model_->rowCount() - 1);
                return true;
            }
        }
        // The key is not consumed: the grid handles it next, with the rows it moves to already in
        // the model.
        readAheadOfKey(k->key());
    }
    return QWidget::eventFilter(watched, e);
}

void TPatientSelect::findByEgn()
{
    const QString egn = EgnEdit->text();
    // An incomplete number is ignored without a message or a query.
    if (egn.size() != 10) return;
    QVariant id;
    try {
        id = db::scalar(*tra_, QStringLiteral("SELECT PATIENT_ID FROM PATIENT WHERE EGN = ?"), {egn});
    } catch (const db::DbError& e) {
        readFailed(e);
        return;
    }
    // Nobody has that number: the rows shown are read again, the list stays where it was, and the doctor is told.
    if (!id.isValid()) {
        reload();
        ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Няма пациент с ЕГН %1.").arg(egn));
        return;
    }
    // Only a place in the order, built from the key and the number; the rows shown, names
    // included, are read by showAround.
    Entry at;
    at.id = id.toInt();
    at.egn = egn;
    at.hasEgn = true;
    // The focus moves only if the rows could be read; after a failure it stays where the search
    // was started.
    if (showAround(at, at.id)) foundOnRow();
}

void TPatientSelect::findByName()
{
    // Names are stored in capitals, so what is typed is looked up in capitals.
    const QString name = NameEdit->text().trimmed().toUpper();
    const QString family = FamilyEdit->text().trimmed().toUpper();
    // One of the two names is enough to search by; with both empty nothing happens.
    if (name.isEmpty() && family.isEmpty()) return;
    std::optional<Entry> found;
    try {
        found = patients::PatientPages(*tra_).firstByNames(name, family);
    } catch (const db::DbError& e) {
        readFailed(e);
        return;
    }
    if (found) {
        if (showAround(*found, found->id)) foundOnRow();
        return;
    }
    const QString nameText = QStringLiteral("име, което започва с „%1“").arg(name);
    const QString familyText = QStringLiteral("фамилия, която започва с „%1“").arg(family);
    ui::showMessage(QStringLiteral("Внимание"),
                    QStringLiteral("Няма пациент с %1.")
                        .arg(name.isEmpty()     ? familyText
                             : family.isEmpty() ? nameText
                                                : nameText + QStringLiteral(" и ") + familyText));
}

void TPatientSelect::foundOnRow()
{
    // The keyboard goes on from the patient found: Return opens the card, the arrows go to his neighbours.
    Grid->setFocus(Qt::OtherFocusReason);
}

void TPatientSelect::openCurrent()
{
    const int id = currentPatientId();
    TPatientForm* form = card();
    if (!id || !form) return;
    // The list follows what the card stores.
    connect(form, &TPatientForm::patientStored, this, &TPatientSelect::reload, Qt::UniqueConnection);
    form->setEnabled(true);
    form->openPatient(id);
}

}  // namespace quorvel
