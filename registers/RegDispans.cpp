/*
 * Shows the register as a read-only grid with one edit group beneath it, and stores, adds,
 * removes, finds and exports entries. FormShow prepares the transaction and the diagnosis codes,
 * then reload hands the entries to DispQuModel and selects a row; fillEditGroup copies that entry
 * into the fields and into asRead_. On the way back editedValues reads the fields,
 * hasUnsavedChange compares them with asRead_, and saveCurrent passes both to DispRegister.
 * shownRow_ is the row the fields belong to, and filling_ silences the grid's row signal while the
 * code itself changes rows or selection.
 */
#include "registers/RegDispans.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <functional>

#include "patients/FieldFilters.h"
#include "platform/db/Database.h"
#include "platform/text/Formats.h"
#include "platform/ui/LengthLimit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/office/WorkbookWriter.h"
#include "registers/DispExport.h"
#include "registers/DispInclusion.h"
#include "registers/RegisterExport.h"
#include "shell/BordMessage.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"
#include "shell/WizzForm.h"

namespace quorvel {

namespace {

const QString kAttention = QStringLiteral("Внимание!");
const QString kNote = QStringLiteral("Внимание");
// Ends both refusals in BitBtn7Click, where the doctor has to learn how a new patient enters the
// register.
const QString kAddExplained = QStringLiteral(
    "„Добави“ добавя нов запис за пациента на избрания ред, за още едно негово заболяване. Пациент, който още не е в "
    "регистъра, се включва в него от прегледа си, отбелязан като диспансерен, или от списъка на РЗОК („Служебни данни“ / "
    "„Поставяне на диспансерен регистър“).");
// fillEditGroup writes dates in this form and editedValues reads them back with
// text::parseShortDate, so the two have to agree; otherwise an untouched date would count as an
// error.
const QString kDate = QStringLiteral("dd.MM.yyyy");

// One grid column: its title in UTF-8 and the key under which DispEntry::value finds its value.
struct GridColumn {
    const char* title;
    const char* column;
};
// The order here is the order on screen. The widths in the constructor are matched by position, so
// a column added, removed or moved here needs the same change there.
const GridColumn kColumns[] = {
    {"№ на дисп. досие", "DISP_FAIL_NUM"},
    {"ЕГН / ЛНЧ", "EGN"},
    {"Име", "NAME"},
    {"Презиме", "SECOND_NAME"},
    {"Фамилия", "FAMILI_NAME"},
    {"МКБ", "MKB_CODE"},
    {"N на амб. лист", "DISP_AMB_LIST"},
    {"Дата на включване", "BEGDATE"},
    {"Дата на прекратяване", "ENDDATE"},
    {"Основание за прекратяване", "REASON"},
};

// Covers both a value that was never set, such as a key absent from a map, and a typed null.
bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The one text form of a value, shared by the grid, the edit fields and the comparison in
// hasUnsavedChange. Null gives an empty text, a date the form of kDate, and other values lose the
// spaces at both ends.
QString shownText(const QVariant& v)
{
    if (isNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(kDate);
    return v.toString().trimmed();
}

}  // namespace

// Replaces the whole list. The reset drops the grid's current row, so reload selects one
// afterwards, and pointers or references into the earlier entries end here.
void DispQuModel::setEntries(std::vector<DispEntry> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A flat table: a valid parent is a cell, and cells have no children.
int DispQuModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int DispQuModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(std::size(kColumns)); }

// Answers for the display text only. The column's key is looked up in kColumns, so the model needs
// no knowledge of single fields.
QVariant DispQuModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return shownText(rows_[size_t(index.row())].value(QString::fromLatin1(kColumns[index.column()].column)));
}

QVariant DispQuModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QString::fromUtf8(kColumns[section].title);
    return section + 1;
}

// Creates and arranges the widgets and connects them, without reading the database; the lists are
// filled in FormShow. The window starts disabled and is enabled by open().
TRegDispans::TRegDispans(QWidget* parent, db::Database* db)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint), db_(db)
{
    setObjectName(QStringLiteral("RegDispans"));
    setWindowTitle(QStringLiteral("Регистър на диспансеризираните"));
    setEnabled(false);

    // Top row: the export period, the search by personal number, help and the exports.
    DateTimePicker1 = ui::datePicker(this, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(this, "DateTimePicker2");
    Edit1 = ui::lineEdit(this, "Edit1", 10);
    Edit1->setToolTip(QStringLiteral("Търсене по ЕГН"));
    Edit1->setMaximumWidth(110);
    BitBtn9 = ui::button(this, "BitBtn9", QStringLiteral("^"), QStringLiteral("Търсене по ЕГН в регистъра"));
    BitBtn13 = ui::button(this, "BitBtn13", QStringLiteral("^^"), QStringLiteral("Следващо търсене по ЕГН в регистъра"));
    BitBtn14 = ui::button(this, "BitBtn14", QString(), QStringLiteral("Помощ"));
    BitBtn14->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    for (QPushButton* b : {BitBtn9, BitBtn13, BitBtn14}) b->setFixedWidth(34);
    BitBtn6 = ui::button(this, "BitBtn6", QStringLiteral("Експорт ОПЛ"));
    BitBtn8 = ui::button(this, "BitBtn8", QStringLiteral("Експорт СИМП"));
    ExportLabel = new QLabel(QStringLiteral("Внимание! Експорта не е приключил!"), this);
    ExportLabel->setObjectName(QStringLiteral("ExportLabel"));
    ExportLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    ExportLabel->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("От"), this));
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("До"), this));
    top->addWidget(DateTimePicker2);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("ЕГН"), this));
    top->addWidget(Edit1);
    top->addWidget(BitBtn9);
    top->addWidget(BitBtn13);
    top->addWidget(BitBtn14);
    top->addSpacing(12);
    top->addWidget(BitBtn6);
    top->addWidget(BitBtn8);
    top->addWidget(ExportLabel);
    top->addStretch(1);

    auto* group = ui::groupBox(this, "GroupBox1", QStringLiteral("Регистър на диспансеризираните"));
    DispQu = new DispQuModel(this);
    DispQu->setObjectName(QStringLiteral("DispQu"));
    DBGrid1 = new QTableView(group);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DispQu);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // Every title readable in full; the names and the reason take what the widest values need.
    const int widths[] = {0, 95, 100, 100, 110, 60, 0, 0, 0, 250};
    const QFontMetrics header(DBGrid1->horizontalHeader()->font());
    // A column gets the larger of its listed width and its title plus 18 pixels, so a 0 lets the
    // title decide alone. The loop runs over widths and indexes kColumns with the same number, so
    // widths may never be the longer of the two.
    for (int i = 0; i < int(std::size(widths)); ++i)
        DBGrid1->setColumnWidth(i, std::max(widths[i], header.horizontalAdvance(QString::fromUtf8(kColumns[i].title)) + 18));

    // The edit group of the current entry.
    codes_ = new QStandardItemModel(this);
    DBEdit1 = ui::lineEdit(group, "DBEdit1", 10);
    DBLookupComboBox1 = ui::comboBox(group, "DBLookupComboBox1", 8);
    DBLookupComboBox2 = ui::comboBox(group, "DBLookupComboBox2", 8);
    // Both boxes share one model, so the codes are loaded once; each box still keeps its own
    // current row.
    DBLookupComboBox1->setModel(codes_);
    DBLookupComboBox2->setModel(codes_);
    BitBtn12 = ui::button(group, "BitBtn12", QStringLiteral("x"));
    BitBtn12->setFixedWidth(24);
    DBEdit2 = ui::lineEdit(group, "DBEdit2", 10);
    DBEdit3 = ui::lineEdit(group, "DBEdit3", 10);
    for (QLineEdit* e : {DBEdit2, DBEdit3}) e->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    DBComboBox1 = ui::comboBox(group, "DBComboBox1", 34);
    // The listed reasons are suggestions: another text can be typed, up to 60 characters, and the
    // empty last item takes the reason away.
    DBComboBox1->setEditable(true);
    DBComboBox1->addItems(DispRegister::reasons());
    DBComboBox1->addItem(QString());
    ui::limitLength(DBComboBox1->lineEdit(), 60);
    DBEdit4 = ui::lineEdit(group, "DBEdit4", 10);
    for (QLineEdit* e : {DBEdit1, DBEdit4}) e->setMaximumWidth(90);
    for (QLineEdit* e : {DBEdit2, DBEdit3}) e->setMaximumWidth(100);

    auto* edits = new QGridLayout;
    auto label = [group](const char* text) { return new QLabel(QString::fromUtf8(text), group); };
    edits->addWidget(label("N досие"), 0, 0);
    edits->addWidget(DBEdit1, 1, 0);
    edits->addWidget(label("МКБ"), 0, 1);
    edits->addWidget(DBLookupComboBox1, 1, 1);
    edits->addWidget(label("МКБ"), 0, 2);
    auto* second = new QHBoxLayout;
    second->setSpacing(2);
    second->addWidget(DBLookupComboBox2);
    second->addWidget(BitBtn12);
    edits->addLayout(second, 1, 2);
    edits->addWidget(label("дата на включване"), 0, 3);
    edits->addWidget(DBEdit2, 1, 3);
    edits->addWidget(label("дата на прекратяване"), 0, 4);
    edits->addWidget(DBEdit3, 1, 4);
    edits->addWidget(label("основание"), 0, 5);
    edits->addWidget(DBComboBox1, 1, 5);
    edits->addWidget(label("N на амб. лист"), 0, 6);
    edits->addWidget(DBEdit4, 1, 6);
    edits->setColumnStretch(5, 1);

    BitBtn1 = ui::button(group, "BitBtn1", QStringLiteral("Обнови"));
    BitBtn2 = ui::button(group, "BitBtn2", QStringLiteral("Премахни"));
    BitBtn3 = ui::button(group, "BitBtn3", QStringLiteral("Запис"));
    BitBtn7 = ui::button(group, "BitBtn7", QStringLiteral("Добави"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn7);
    buttons->addWidget(BitBtn3);

    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(DBGrid1, 1);
    inGroup->addLayout(edits);
    inGroup->addLayout(buttons);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(group, 1);
    resize(1330, 580);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn12, &QPushButton::clicked, this, [this] { BitBtn12Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { BitBtn14Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    // The selection model is the one made by setModel above, so this connection has to come after
    // it. Rows moved by the code itself, under filling_, are ignored here, because selectRow fills
    // the edit group on its own.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (!filling_) DispQuAfterScroll(current.row());
            });
}

TRegDispans::~TRegDispans() = default;

// A database given to the constructor goes first; otherwise the one in the main window's data
// module is used. The result is null when neither is there, and callers check for that.
db::Database* TRegDispans::database() const
{
    if (db_) return db_;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    return dm ? &dm->SanvoroDB : nullptr;
}

// A window already on screen is only brought to the front: FormShow does not run again, so the
// chosen row and any text being typed stay as they are.
void TRegDispans::open()
{
    setEnabled(true);
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    centreOnMainWindow(this);
    show();
    raise();
    activateWindow();
}

void TRegDispans::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Reading the register again then would overwrite an edit in progress.
    if (!e->spontaneous()) FormShow();
}

void TRegDispans::closeEvent(QCloseEvent* e)
{
    QWidget::closeEvent(e);
    // The window is disabled rather than destroyed here; open() enables it again and showing it
    // runs FormShow anew.
    setEnabled(false);
}

// Runs each time the window is shown by the program: it sets the period to today, loads the codes
// and then the entries. The codes have to come first, because fillEditGroup looks up an entry's
// diagnoses among them.
void TRegDispans::FormShow()
{
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
    db::Database* db = database();
    if (!db || !db->isConnected()) return;
    // The transaction is kept from one opening to the next and made anew only at the first opening
    // or when the database is a different one. The handlers reach the register through it.
    if (!DispTabTrans || &DispTabTrans->database() != db)
        DispTabTrans = std::make_unique<db::Transaction>(*db, db::TransactionParams::writer());
    try {
        const auto codes = DispRegister(*DispTabTrans).activeCodes();
        filling_ = true;
        codes_->clear();
        // Row 0 is the blank choice and carries no key. fillEditGroup falls back on index 0 for a
        // missing code, and editedValues turns the blank row, once chosen, into null.
        codes_->appendRow(new QStandardItem(QString()));
        for (const auto& [id, code] : codes) {
            auto* item = new QStandardItem(code);
            item->setData(id, Qt::UserRole);
            codes_->appendRow(item);
        }
        filling_ = false;
    } catch (const db::DbError& e) {
        // The flag has to be cleared on the failure path too; left set, it would keep later row
        // changes from reaching the edit group. The entries are still read below, even when the
        // codes could not be.
        filling_ = false;
        showFailure(e.message());
    }
    reload(0);
}

// Reads the register again and shows the entry at the given row. When the reading fails, the
// earlier rows and the edit group stay, since setEntries is not reached.
void TRegDispans::reload(int row)
{
    if (!DispTabTrans) return;
    try {
        std::vector<DispEntry> rows = DispRegister(*DispTabTrans).entries();
        filling_ = true;
        DispQu->setEntries(std::move(rows));
        filling_ = false;
    } catch (const db::DbError& e) {
        filling_ = false;
        showFailure(e.message());
        return;
    }
    shownRow_ = -1;
    // The row is brought into the new list: with 5 entries, 7 becomes 4. An empty list gives -1,
    // and the check has to come first because std::clamp needs an upper bound not below the lower
    // one.
    selectRow(DispQu->rowCount() > 0 ? std::clamp(row, 0, DispQu->rowCount() - 1) : -1);
}

// Moves the grid and the edit group together, without asking about unsaved changes; whoever calls
// it has dealt with them already. A row of -1 clears the selection and leaves the fields empty and
// disabled.
void TRegDispans::selectRow(int row)
{
    filling_ = true;
    if (row >= 0) {
        DBGrid1->setCurrentIndex(DispQu->index(row, 0));
        DBGrid1->scrollTo(DispQu->index(row, 0));
    } else {
        DBGrid1->selectionModel()->clearCurrentIndex();
    }
    filling_ = false;
    shownRow_ = row;
    fillEditGroup(row >= 0 ? &DispQu->entries()[size_t(row)] : nullptr);
}

int TRegDispans::currentRow() const { return shownRow_; }

// Called when the grid's current row changes by mouse, keyboard or search. The fields still hold
// the entry of shownRow_ at this point, so its changes can be stored before the new entry replaces
// them.
void TRegDispans::DispQuAfterScroll(int row)
{
    if (row == shownRow_) return;
    if (hasUnsavedChange() &&
        ui::ask(kNote, QStringLiteral("Промените по избрания запис не са записани. Да бъдат ли записани?"))) {
        // The target is remembered by its DISP_ID, because after the reload the same entry may
        // stand in another row.
        const QVariant wanted = row >= 0 ? DispQu->entries()[size_t(row)].value(QStringLiteral("DISP_ID")) : QVariant();
        if (!saveCurrent()) {
            selectRow(shownRow_);  // the change stays in front of the doctor
            return;
        }
        // If the wanted entry is no longer in the list, the loop finds nothing and the first row
        // chosen here stays selected.
        reload(0);
        for (int i = 0; i < DispQu->rowCount(); ++i)
            if (DispQu->entries()[size_t(i)].value(QStringLiteral("DISP_ID")) == wanted) {
                selectRow(i);
                break;
            }
        return;
    }
    // Reached when nothing was changed or the doctor declined to store it; in the second case the
    // typed values are overwritten by the new entry.
    shownRow_ = row;
    fillEditGroup(row >= 0 ? &DispQu->entries()[size_t(row)] : nullptr);
}

// Loads an entry into the fields and keeps the values as read in asRead_, the base for finding
// changes and for storing them. A null entry empties and disables the fields.
void TRegDispans::fillEditGroup(const DispEntry* entry)
{
    filling_ = true;
    asRead_.clear();
    if (entry)
        for (const QString& c : DispRegister::editedColumns()) asRead_.insert(c, entry->value(c));
    auto code = [this](QComboBox* box, const QVariant& key) {
        const int i = isNull(key) ? -1 : box->findData(key.toInt(), Qt::UserRole);
        box->setCurrentIndex(i >= 0 ? i : 0);  // a deactivated code shows an empty box
        // Clearing the mark tells editedValues that the doctor has not chosen here. A code that is
        // no longer active shows a blank box, yet its stored key is kept on saving as long as the
        // box is not touched.
        box->setProperty("touched", false);
    };
    DBEdit1->setText(shownText(asRead_.value(QStringLiteral("DISP_FAIL_NUM"))));
    code(DBLookupComboBox1, asRead_.value(QStringLiteral("MKB_ID")));
    code(DBLookupComboBox2, asRead_.value(QStringLiteral("MKB_ID2")));
    DBEdit2->setText(shownText(asRead_.value(QStringLiteral("BEGDATE"))));
    DBEdit3->setText(shownText(asRead_.value(QStringLiteral("ENDDATE"))));
    DBComboBox1->setEditText(shownText(asRead_.value(QStringLiteral("REASON"))));
    DBEdit4->setText(shownText(asRead_.value(QStringLiteral("DISP_AMB_LIST"))));
    for (QWidget* w : std::initializer_list<QWidget*>{DBEdit1, DBLookupComboBox1, DBLookupComboBox2, BitBtn12, DBEdit2,
                                                     DBEdit3, DBComboBox1, DBEdit4})
        w->setEnabled(entry != nullptr);
    // This method runs for every row shown, so the property makes sure the boxes are connected
    // only once. The signal activated is sent for a choice by the user and not for
    // setCurrentIndex, which is why filling the boxes does not mark them.
    if (!property("lookupsConnected").toBool()) {
        setProperty("lookupsConnected", true);
        for (QComboBox* box : {DBLookupComboBox1, DBLookupComboBox2})
            connect(box, &QComboBox::activated, this, [box] { box->setProperty("touched", true); });
    }
    filling_ = false;
}

// The edit group's values for the edited columns; false with the reason in error when a text is no date or no
// whole number.
bool TRegDispans::editedValues(QVariantMap& out) const
{
    out.clear();
    QStringList bad;
    // Empty text means null and is no error. A text that cannot be read also yields null, but adds
    // a line to bad, so all faulty fields are reported together.
    auto number = [&bad](const QString& text, const QString& column, const char* label) -> QVariant {
        if (text.trimmed().isEmpty()) return {};
        if (auto n = DispInclusion::sheetNumber(text)) return *n;
        bad << QStringLiteral("„%1“ не е цяло число (%2).").arg(text, QString::fromUtf8(label));
        (void)column;
        return {};
    };
    auto date = [&bad](const QString& text, const char* label) -> QVariant {
        if (text.trimmed().isEmpty()) return {};
        const QDate d = text::parseShortDate(text);
        if (d.isValid()) return d;
        bad << QStringLiteral("„%1“ не е дата във вида дд.мм.гггг (%2).").arg(text, QString::fromUtf8(label));
        return {};
    };
    // An untouched box gives back the key as read instead of what it shows; only a box the doctor
    // used is asked for its current item, where the blank row means null.
    auto code = [this](QComboBox* box, const QString& column) -> QVariant {
        if (!box->property("touched").toBool()) return asRead_.value(column);
        const QVariant key = box->currentData(Qt::UserRole);
        return key.isValid() ? key : QVariant();
    };
    out.insert(QStringLiteral("DISP_FAIL_NUM"), number(DBEdit1->text(), QStringLiteral("DISP_FAIL_NUM"), "N досие"));
    out.insert(QStringLiteral("MKB_ID"), code(DBLookupComboBox1, QStringLiteral("MKB_ID")));
    out.insert(QStringLiteral("MKB_ID2"), code(DBLookupComboBox2, QStringLiteral("MKB_ID2")));
    out.insert(QStringLiteral("BEGDATE"), date(DBEdit2->text(), "дата на включване"));
    out.insert(QStringLiteral("ENDDATE"), date(DBEdit3->text(), "дата на прекратяване"));
    const QString reason = DBComboBox1->currentText();
    out.insert(QStringLiteral("REASON"), reason.isEmpty() ? QVariant() : QVariant(reason));
    out.insert(QStringLiteral("DISP_AMB_LIST"), number(DBEdit4->text(), QStringLiteral("DISP_AMB_LIST"), "N на амб. лист"));
    if (!bad.isEmpty()) {
        // The reasons travel in the same map under a key that is no column name; saveCurrent takes
        // them from there for its message. After false the map is fit for nothing else.
        out.insert(QStringLiteral("#error"), bad.join(QLatin1Char('\n')));
        return false;
    }
    return true;
}

bool TRegDispans::hasUnsavedChange() const
{
    if (shownRow_ < 0) return false;
    QVariantMap now;
    // Text that cannot be read counts as a change, so leaving the row brings the question and
    // saveCurrent can name the faulty field.
    if (!editedValues(now)) return true;
    for (const QString& c : DispRegister::editedColumns()) {
        const QVariant a = now.value(c), b = asRead_.value(c);
        // Null against a value is a change in either direction. Two values are compared by their
        // shown text, so a number typed as 15 equals a stored 15 whatever types the two variants
        // have.
        if (isNull(a) != isNull(b)) return true;
        if (!isNull(a) && shownText(a) != shownText(b)) return true;
    }
    return false;
}

// Stores the edit group into the shown entry; false (with its message shown) when nothing was stored.
bool TRegDispans::saveCurrent()
{
    // True means that the caller may read the register again and lose the contents of the fields;
    // false means that they have to stay. An entry deleted elsewhere therefore also gives true.
    if (shownRow_ < 0 || !DispTabTrans) return false;
    QVariantMap edited;
    if (!editedValues(edited)) {
        ui::showMessage(kAttention, QStringLiteral("Записът не е съхранен:\n") + edited.value(QStringLiteral("#error")).toString());
        return false;
    }
    // The entry is addressed by its DISP_ID; asRead_ goes along so that the register can tell
    // whether the row was changed in the meantime.
    const int dispId = DispQu->entries()[size_t(shownRow_)].value(QStringLiteral("DISP_ID")).toInt();
    try {
        QVariantMap stored;
        switch (DispRegister(*DispTabTrans).save(dispId, asRead_, edited, &stored)) {
        case DispRegister::SaveResult::Saved:
            return true;
        case DispRegister::SaveResult::Gone:
            ui::showMessage(kAttention, QStringLiteral("Записът е изтрит от друга работна станция!"));
            return true;  // nothing left to keep: the refresh shows the register as it is
        // From here on untouched diagnosis boxes also follow the row now stored, as editedValues
        // takes their keys from asRead_.
        case DispRegister::SaveResult::ChangedElsewhere:
            // The doctor's change stays in the edit group; the next "Запис" goes over the row now stored.
            asRead_ = stored;
            ui::showMessage(kAttention,
                            QStringLiteral("Записът е променен от друга работна станция, след като е прочетен. Промените "
                                           "ви не са записани. Натиснете „Обнови“, за да видите записа, или отново "
                                           "„Запис“, за да запишете вашите промени върху него."));
            return false;
        }
    } catch (const db::DbError& e) {
        showFailure(e.message());
    }
    return false;
}

void TRegDispans::showFailure(const QString& text)
{
    ui::showMessage(kAttention, QStringLiteral("Грешка в базата данни:\n") + text);
}

void TRegDispans::BitBtn1Click() { reload(0); }

// Exports the period between the two pickers for the current user. It reads from the database and
// not from the grid, so typed changes that are not stored yet are not part of it.
void TRegDispans::BitBtn6Click()
{
    db::Database* db = database();
    if (!db) return;
    TMainForm* main = mainmenu::mainWindow();
    TDataModule1* dm = main ? main->dataModule1() : nullptr;
    // Stays empty without a data module, as there is then no ExcelRun to call; the export itself
    // can still be started.
    std::function<bool()> excelRun;
    if (dm) excelRun = [dm] { return dm->ExcelRun(); };
    RegisterExportFrame frame(TBordMessage::shared(), ExportLabel, excelRun);
    DispRegisterExport run(*db, frame);
    try {
        // Refused ends without a message here, a written workbook is opened on the desktop, and
        // any other outcome shows the text that the export prepared.
        switch (run.run(DateTimePicker1->date(), DateTimePicker2->date(), CommonVar.UserId)) {
        case DispRegisterExport::Outcome::Refused: return;
        case DispRegisterExport::Outcome::Written:
            office::WorkbookWriter::openInDesktop(run.path());  // says where the file is when it cannot open it
            return;
        default: ui::showMessage(kAttention, run.message()); return;
        }
    } catch (const db::DbError& e) {
        showFailure(e.message());
    }
}

void TRegDispans::BitBtn2Click()
{
    if (shownRow_ < 0) {
        ui::showMessage(kNote, QStringLiteral("Няма избран пациент!"));
        return;
    }
    // A reference into the model's list, valid only until the entries are replaced, so the reload
    // has to stay the last step. The question names patient, number and diagnosis because one
    // patient may have several entries.
    const DispEntry& e = DispQu->entries()[size_t(shownRow_)];
    if (!ui::ask(kNote, QStringLiteral("Да бъде ли премахнат от регистъра записът на %1 %2 (ЕГН %3) по %4?")
                            .arg(shownText(e.value(QStringLiteral("NAME"))), shownText(e.value(QStringLiteral("FAMILI_NAME"))),
                                 shownText(e.value(QStringLiteral("EGN"))), shownText(e.value(QStringLiteral("MKB_CODE"))))))
        return;
    try {
        DispRegister(*DispTabTrans).remove(e.value(QStringLiteral("DISP_ID")).toInt());
    } catch (const db::DbError& err) {
        showFailure(err.message());
        return;
    }
    reload(0);
}

// The end date and its reason belong together. A missing half brings a message, but the entry is
// stored all the same.
void TRegDispans::BitBtn3Click()
{
    const bool endDate = !DBEdit3->text().trimmed().isEmpty();
    const bool reason = !DBComboBox1->currentText().isEmpty();
    if (endDate && !reason) ui::showMessage(kAttention, QStringLiteral("Липсва причина за прекратяване на диспансеризацията!"));
    if (!endDate && reason) ui::showMessage(kAttention, QStringLiteral("Липсва дата на прекратяване на диспансеризацията!"));
    // Without a change neither a write nor a reading takes place. After a failed save there is no
    // reload, which leaves the typed values in the fields for another attempt.
    if (!hasUnsavedChange()) return;
    if (saveCurrent()) reload(0);
}

void TRegDispans::BitBtn7Click()
{
    if (!DispTabTrans) return;
    // "Добави" adds an entry for the patient of the chosen row; a patient not in the register yet comes in from his
    // examination or the fund's list. A number typed in "ЕГН" that is not that patient's is another patient: nothing
    // is added for the wrong one.
    const QString typed = Edit1->text().trimmed();
    const DispEntry* chosen = shownRow_ >= 0 ? &DispQu->entries()[size_t(shownRow_)] : nullptr;
    if (!chosen || isNull(chosen->value(QStringLiteral("DISP_ID")))) {
        ui::showMessage(kNote, QStringLiteral("Няма избран запис в регистъра. ") + kAddExplained);
        return;
    }
    // Copied out now, because the reload below replaces the entries that chosen points into, and
    // the closing message still needs the number.
    const QString egn = shownText(chosen->value(QStringLiteral("EGN")));
    // The start of the number is enough: "80" passes for a chosen number beginning with 80, while
    // "81" stops the adding. An empty search field passes too.
    if (!typed.isEmpty() && !egn.startsWith(typed)) {
        ui::showMessage(kNote, QStringLiteral("В полето „ЕГН“ е въведено %1, а избраният запис е на пациент с ЕГН %2. "
                                              "Изберете записа на пациента (с бутона „^“). ")
                                   .arg(typed, egn) +
                                   kAddExplained);
        return;
    }
    int added = 0;
    try {
        // The result is the DISP_ID of the new entry, by which the loop after the reload finds its
        // row.
        added = DispRegister(*DispTabTrans).addCopy(*chosen);
    } catch (const db::DbError& err) {
        showFailure(err.message());
        return;
    }
    reload(0);
    // The new entry in front of the doctor, who gives it its disease.
    for (int i = 0; i < DispQu->rowCount(); ++i)
        if (DispQu->entries()[size_t(i)].value(QStringLiteral("DISP_ID")).toInt() == added) selectRow(i);
    ui::showMessage(kNote, QStringLiteral("Добавен е нов запис за пациента с ЕГН %1 със същото досие и дата на "
                                          "включване. Изберете заболяването му в „МКБ“ и натиснете „Запис“.")
                               .arg(egn));
}

// Removes the second diagnosis from the edit group only; the entry changes once it is stored.
void TRegDispans::BitBtn12Click()
{
    if (shownRow_ < 0) return;
    DBLookupComboBox2->setCurrentIndex(0);
    // Set by hand, because setCurrentIndex does not send activated. Without the mark editedValues
    // would return the old key and the diagnosis would stay.
    DBLookupComboBox2->setProperty("touched", true);
}

// Searches from the first row, whichever row is chosen. Moving the grid goes through
// DispQuAfterScroll, so an unsaved change is asked about as with a click.
void TRegDispans::BitBtn9Click()
{
    const int found = DispRegister::findEgn(DispQu->entries(), Edit1->text().trimmed(), 0);
    if (found < 0) {
        ui::showMessage(kNote, QStringLiteral("Избраното ЕГН не се среща!"));
        return;
    }
    DBGrid1->setCurrentIndex(DispQu->index(found, 0));
    DBGrid1->scrollTo(DispQu->index(found, 0));
}

// Goes on below the shown row: with row 4 shown, the search starts at 5. When the last row is
// shown there is nothing below, and the message comes without a search.
void TRegDispans::BitBtn13Click()
{
    const int below = shownRow_ + 1;
    const int found = below < DispQu->rowCount() ? DispRegister::findEgn(DispQu->entries(), Edit1->text().trimmed(), below) : -1;
    // The grid moves down by one row even when nothing is found, so after a miss the next press
    // starts one row further on.
    if (below < DispQu->rowCount()) DBGrid1->setCurrentIndex(DispQu->index(below, 0));
    if (found < 0) {
        ui::showMessage(kNote, QStringLiteral("Избраното ЕГН не се среща повече!"));
        return;
    }
    DBGrid1->setCurrentIndex(DispQu->index(found, 0));
    DBGrid1->scrollTo(DispQu->index(found, 0));
}

void TRegDispans::BitBtn14Click()
{
    // Both windows are looked up at each click and each is used only if it is registered, so the
    // help button does nothing when neither is there.
    auto& r = FormRegistry::instance();
    if (auto* movie = r.get<QWidget>(QStringLiteral("MovieForm"))) movie->setEnabled(true);
    if (auto* panel = r.get<TWizzForm>(QStringLiteral("WizzForm"))) panel->TakeMeHelp(1014);
}

}  // namespace quorvel
