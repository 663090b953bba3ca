/*
 * Runs two small windows over the coupon register: one enters or edits a single coupon, the other
 * lists a date range and opens the current row in the first. The entry window moves between
 * browsing, inserting and editing, and keeps beside the shown coupon a copy as it was read, which
 * the save needs to notice a change made elsewhere. The list window owns the rows and its grid
 * model only points at them, so the rows may be replaced only while the model is detached.
 * Database errors end here as messages, and what was shown before stays.
 */
#include "referrals/CutTalonForms.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/text/Formats.h"
#include "platform/ui/GridFit.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

namespace {

const QString kCaution = QStringLiteral("Внимание!");

// Takes the given module, or else the program's registered one. With neither it throws, so callers
// get a reference they need not test; the handlers below catch only database errors and let this
// one through.
TDataModule1& moduleOf(TDataModule1* dm)
{
    TDataModule1* d = dm ? dm : FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    if (!d) throw std::logic_error("no data module");
    return *d;
}

}  // namespace

// The listed coupons as the grid's rows, read straight from the list: a year of coupons shows without building
// an item for every cell.
class CutTalonModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The vector is borrowed, not copied: it must stay alive and unchanged until the next call.
    // The reset around the assignment makes the view drop its old row count; null shows an empty
    // grid.
    void setRows(const std::vector<CutTalon>* rows)
    {
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent means a question about a cell's children. A flat table has none, so the
        // answer must be 0 there.
        return parent.isValid() || !rows_ ? 0 : static_cast<int>(rows_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only the display text is supplied; other roles get an empty value and the view's
        // defaults.
        if (role != Qt::DisplayRole || !rows_ || index.row() >= rowCount()) return {};
        const CutTalon& t = (*rows_)[static_cast<size_t>(index.row())];
        return index.column() == 0 ? QVariant(t.number) : QVariant(text::shortDate(t.date));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
        return section == 0 ? QStringLiteral("Номер на талона") : QStringLiteral("Дата");
    }

private:
    const std::vector<CutTalon>* rows_ = nullptr;
};

TCutLKKForm::TCutLKKForm(QWidget* parent, TDataModule1* dm)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), dm_(dm)
{
    setObjectName(QStringLiteral("CutLKKForm"));
    setWindowTitle(QStringLiteral("Отрязък от талон ЛКК"));
    DBEdit1 = new QLineEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    ui::limitLength(DBEdit1, 20);
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Запис"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Талон за ЛКК N:"), this), 0, 0);
    grid->addWidget(DBEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дата"), this), 1, 0);
    grid->addWidget(DateTimePicker1, 1, 1);
    grid->addWidget(BitBtn1, 2, 0, 1, 2, Qt::AlignRight);
    // Typing into the number or changing the date of a shown coupon puts it into editing, as a new one stays new.
    const auto edited = [this] {
        // Three conditions keep a coupon from turning into an edited one by mistake: the window is
        // not filling its own fields, the state is Browse so that Insert stays Insert, and a
        // stored coupon is shown. Before the first coupon is opened the id is null and a change
        // here leaves the save idle.
        if (!showing_ && state_ == State::Browse && !talon_.id.isNull()) state_ = State::Edit;
    };
    connect(DBEdit1, &QLineEdit::textEdited, this, edited);
    // Unlike textEdited, dateChanged also fires when the program sets the date. That is why
    // showTalon() raises showing_ while it fills the fields.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, edited);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

TDataModule1& TCutLKKForm::dm() const { return moduleOf(dm_); }

void TCutLKKForm::showTalon()
{
    showing_ = true;
    DBEdit1->setText(talon_.number);
    // The picker ignores an invalid date and would keep the previous coupon's, so an undated
    // coupon shows today. Its state stays Browse, and nothing is written unless the user changes
    // something.
    DateTimePicker1->setDate(talon_.date.isValid() ? talon_.date : QDate::currentDate());
    showing_ = false;
}

void TCutLKKForm::startNew()
{
    // Clearing the coupon also clears its id, and the null id is what makes CutTalons::save()
    // insert instead of update.
    talon_ = {};
    talon_.date = QDate::currentDate();
    asRead_ = talon_;
    state_ = State::Insert;
    showTalon();
    centreOnMainWindow(this);
    show();
    raise();
    activateWindow();
}

bool TCutLKKForm::openTalon(const QVariant& id)
{
    // Read into a local first: when the read fails or the coupon is gone, the window keeps the
    // coupon and the state it had.
    CutTalon t;
    try {
        t = CutTalons(dm().SanvoroDB).read(id);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Отрязъкът не може да бъде прочетен!\n%1").arg(e.message()));
        return false;
    }
    if (t.id.isNull()) {
        ui::showMessage(kCaution, QStringLiteral("Отрязъкът вече не съществува!"));
        return false;
    }
    talon_ = t;
    // The values as read, kept apart from the edited ones. The update is allowed only while the
    // stored row still equals them.
    asRead_ = t;
    state_ = State::Browse;
    showTalon();
    centreOnMainWindow(this);
    show();
    raise();
    activateWindow();
    return true;
}

bool TCutLKKForm::BitBtn1Click()
{
    // Without a new or changed coupon there is nothing to store, so a second press after a save
    // writes nothing.
    if (state_ == State::Browse) return false;
    talon_.number = DBEdit1->text();
    talon_.date = DateTimePicker1->date();
    CutTalons::Outcome outcome;
    // save() writes the new key into its argument, so it gets a copy. After a failure talon_ still
    // has its old id and the state is still Insert or Edit, so the button can be pressed again.
    CutTalon saving = talon_;
    try {
        outcome = CutTalons(dm().SanvoroDB).save(saving, asRead_);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Отрязъкът не може да бъде записан!\n%1").arg(e.message()));
        return false;
    }
    // asRead_ is left as it was, so pressing again is refused too for as long as the stored row
    // differs from it. Opening the coupon again reads the current values.
    if (outcome == CutTalons::Outcome::ChangedElsewhere) {
        ui::showMessage(kCaution, QStringLiteral("Отрязъкът е променен от друго работно място, след като е отворен. "
                                                 "Отворете го отново от справката!"));
        return false;
    }
    if (outcome == CutTalons::Outcome::Gone) {
        ui::showMessage(kCaution, QStringLiteral("Отрязъкът вече не съществува!"));
        return false;
    }
    talon_ = saving;
    // The next edit has to compare with what was just stored. With 12 read and 15 saved, keeping
    // 12 here would make the next update find no matching row and report a change made elsewhere.
    asRead_ = saving;
    state_ = State::Browse;
    return true;
}

TSprTalLKK::TSprTalLKK(QWidget* parent, TDataModule1* dm)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm)
{
    setObjectName(QStringLiteral("SprTalLKK"));
    setWindowTitle(QStringLiteral("Справка отрязъци талон ЛКК / член на комисия"));
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    DateTimePicker1->setDate(QDate::currentDate());
    // Both ends start at today, so the first listing covers a single day.
    DateTimePicker2->setDate(QDate::currentDate());
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Справка"));
    BitBtn1 = ui::button(this, "BitBtn1", QStringLiteral("Изход"));
    model_ = new CutTalonModel(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("От дата:"), this), 0, 0);
    top->addWidget(DateTimePicker1, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("До дата / (вкл.):"), this), 0, 2);
    top->addWidget(DateTimePicker2, 0, 3);
    top->addWidget(BitBtn2, 0, 4);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(DBGrid1, 1);
    v->addWidget(BitBtn1, 0, Qt::AlignRight);
    // Measured after the model is set, as the grid has no columns to widen before that. The width
    // gained by the columns is added to the window's.
    resize(460 + ui::widenColumnsToTexts(DBGrid1), 420);
    connect(BitBtn2, &QPushButton::clicked, this, &TSprTalLKK::BitBtn2Click);
    // Leaving only hides the window, so its range and rows are still there when it is shown again.
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::hide);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    ui::openRowsByReturn(DBGrid1);
}

TDataModule1& TSprTalLKK::dm() const { return moduleOf(dm_); }

void TSprTalLKK::BitBtn2Click()
{
    // Filled apart from rows_, so that a failed query leaves the earlier list on the screen.
    std::vector<CutTalon> rows;
    try {
        rows = CutTalons(dm().SanvoroDB).list(DateTimePicker1->date(), DateTimePicker2->date());
    } catch (const db::DbError& e) {
        ui::showMessage(kCaution, QStringLiteral("Справката не може да бъде изпълнена!\n%1").arg(e.message()));
        return;
    }
    // The model points at rows_, so it is detached before the move replaces the elements and
    // attached again afterwards. The second call also makes the grid take the new row count.
    model_->setRows(nullptr);
    rows_ = std::move(rows);
    model_->setRows(&rows_);
    if (!rows_.empty()) DBGrid1->selectRow(0);
}

int TSprTalLKK::rowCount() const { return static_cast<int>(rows_.size()); }
// at() throws std::out_of_range for an index outside the list; a negative one becomes a huge
// unsigned number and throws too.
CutTalon TSprTalLKK::row(int i) const { return rows_.at(static_cast<size_t>(i)); }

void TSprTalLKK::DBGrid1DblClick()
{
    const QModelIndex current = DBGrid1->currentIndex();
    // The grid shows rows_ in its own order, without sorting, so the grid's row number can be used
    // as the index. With no current row there is nothing to open.
    if (!current.isValid() || current.row() >= rowCount()) return;
    // entry_ is a QPointer and turns null if the window set there is destroyed; the registered
    // window is used then.
    TCutLKKForm* entry = entry_ ? entry_.data() : FormRegistry::instance().get<TCutLKKForm>(QStringLiteral("CutLKKForm"));
    // Only the key is passed on. The entry window reads the coupon again and so edits what is
    // stored now, not what was listed earlier.
    if (entry) entry->openTalon(rows_[static_cast<size_t>(current.row())].id);
}

}  // namespace quorvel
