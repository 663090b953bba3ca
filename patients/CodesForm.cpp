/*
 * Lets the user keep the practice's own list of procedures, with prices and two marks, and copy
 * entries into it from a catalogue. The grid shows rows_, the last reading of the database; the
 * editor shows one row, whose stored form stays in original_. A change is pending when the editor
 * differs from original_ or when inserting_ says that a new row is being typed. A successful save
 * or deletion reads the list again, which refills grid and editor together. Moving the focus from
 * the editor to another part of the window drops a pending change, while closing the window tries
 * to save it. filling_ keeps the window's own filling of the widgets from being taken for the
 * user's actions.
 */
#include "patients/CodesForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "patients/FieldFilters.h"
#include "platform/core/Settings.h"
#include "platform/db/DbError.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/MainMenu.h"

namespace quorvel {

namespace {

const QString kNote = QStringLiteral("Внимание");
const QString kWarn = QStringLiteral("Внимание!");
const QString kEditorCaption = QStringLiteral("Кодове на извършваните медицински процедури ");

const QString kEmptyName = QStringLiteral("Въведете наименование на програмата!");
const QString kEmptyCode = QStringLiteral("Въведете код на програмата!");
const QString kBadPrice =
    QStringLiteral("Въведете цената с число с най-много два знака след десетичната запетая, например 12,50!");
// The answer to a save that comes back as a duplicate; the next text belongs to the transfer from
// the catalogue, which looks for the code before it saves.
const QString kRepeated = QStringLiteral("Въведеният код се повтаря!");
const QString kAlreadyListed = QStringLiteral("Избраният код вече е въведен!");
const QString kInUse = QStringLiteral("Въведеният код е вече използван в документ. Не може да го изтриете!");
const QString kCannotDelete =
    QStringLiteral("Кодът не може да бъде изтрит! Вероятно вече е използван в издаден документ!");
const QString kChangedElsewhere = QStringLiteral(
    "Кодът е променен от друг потребител на програмата, след като сте го отворили! Промените ви не са записани; "
    "показани са данните, записани от другия потребител.");
const QString kVanished =
    QStringLiteral("Кодът е изтрит от друг потребител на програмата! Промените ви не са записани.");
const QString kLocked = QStringLiteral(
    "Кодът се редактира в момента от друг потребител на програмата! Опитайте отново след малко.");
const QString kRestart = QStringLiteral("Всички направени промени се активират след рестартиране на програмата!");

const QString kHelp = QStringLiteral(
    "Щракнете в списъка вдясно върху процедурата, за която практиката има договор с НЗОК, и натиснете бутона "
    "„<<Прехвърли“, за да се появи тя в списъка вляво. За високоспециализирана дейност (ВСД) проверете отметката "
    "„процедурата е ВСД“ и въведете цената ѝ, а за процедура от пакета Хирургия/Ортопедия - отметката на пакета; "
    "където е нужно, ги поставете на ръка.");

// A catalogue row drawn in two columns: the code, and the name (with its marker) after it. A name wider than the list
// goes on over the next lines under itself, never cut at the list's edge; a heading stands in the names' column.
class CatalogueRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The names' column begins after the widest code of the rows.
    void setCodes(const QStringList& rows, const QFont& font)
    {
        // Measures only the rows that parse() reads as entries. With a widest code of 40 pixels
        // and four blanks of 3 each, names begin at 52. It must run again whenever the rows or the
        // font change, since both paint() and sizeHint() use the result.
        const QFontMetrics fm(font);
        indent_ = 0;
        for (const QString& row : rows)
            if (const auto entry = ProcedureCatalogue::parse(row))
                indent_ = std::max(indent_, fm.horizontalAdvance(entry->code));
        indent_ += fm.horizontalAdvance(QStringLiteral("    "));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The option passed in is const and does not yet hold the item's text and font;
        // initStyleOption() fills the copy from the index.
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const auto [code, name] = parts(o.text);
        // With the text emptied, the style draws only the background and the selection; otherwise
        // the raw row would show beneath the two columns. The parts must be taken before this.
        o.text.clear();
        const QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
        // The painter is shared with the other rows of the list, so font and pen are put back
        // afterwards.
        painter->save();
        painter->setFont(o.font);
        painter->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, code);
        // The rectangle is narrowed from the left before wrapping, which is why the further lines
        // of a long name start under the name and not under the code.
        painter->drawText(text.adjusted(indent_, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // The width comes from the viewport, since the row's height depends on how much room the
        // name really has; without a view the option's own rectangle has to do.
        const auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
        const int width = view ? view->viewport()->width() : o.rect.width();
        // The names' room as the row is painted: the item's text rectangle less the codes' column.
        o.rect = QRect(0, 0, width, 100000);
        const QStyle* style = o.widget ? o.widget->style() : QApplication::style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &o, o.widget);
        const QFontMetrics fm(o.font);
        // The floor of ten average characters keeps the room positive when the list is narrower
        // than the codes' column.
        const int room = std::max(fm.averageCharWidth() * 10, text.width() - indent_);
        // Must wrap with the same flag and the same indent as paint(), or the row would be too low
        // for its name or leave a gap.
        const QRect name = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, parts(o.text).second);
        // A row without a name still gets the height of one line. A name 45 pixels high in a font
        // of 15 gives a row of 47.
        return {width, std::max(fm.height(), name.height()) + 2};
    }

private:
    // The code and what follows it; a heading has no code.
    static std::pair<QString, QString> parts(const QString& row)
    {
        // The empty code leaves the first column blank, so the heading lines up with the names.
        if (ProcedureCatalogue::isHeading(row)) return {QString(), row.trimmed()};
        // The code ends at the first blank: "A1 Name   Mark" gives "A1" and "Name — Mark". A row
        // without a blank is all code.
        const qsizetype blank = row.indexOf(QLatin1Char(' '));
        if (blank < 0) return {row, QString()};
        // The marker stands apart from the name, as the catalogue writes it, but without its run of blanks.
        return {row.left(blank), row.mid(blank).trimmed().replace(QRegularExpression(QStringLiteral(" {2,}")),
                                                                   QStringLiteral(" \u2014 "))};
    }

    // In pixels, the distance from the left edge of the text to the names.
    int indent_ = 0;
};

}  // namespace

// A negative lockTimeoutSeconds takes the waiting time from the settings; zero or more overrides
// them. The signals are connected after the widgets are built and the catalogue is filled, so none
// of that reaches the slots.
TCodesForm::TCodesForm(TDataModule1& dm, QWidget* parent, int lockTimeoutSeconds)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      dm_(dm),
      list_(dm.SanvoroDB,
            lockTimeoutSeconds >= 0 ? lockTimeoutSeconds : Settings::number(QString::fromLatin1(Settings::DbLockTimeout), 5))
{
    setObjectName(QStringLiteral("CodesForm"));
    setWindowTitle(QStringLiteral("Кодове"));
    // An accepted close deletes the window, so a pointer that open() returned must not be used
    // after it.
    setAttribute(Qt::WA_DeleteOnClose);

    GroupBox6 = new QGroupBox(this);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    GroupBox8 = new QGroupBox(this);
    GroupBox8->setObjectName(QStringLiteral("GroupBox8"));
    GroupBox8->setTitle(kEditorCaption);
    GroupBox6->setTitle(GroupBox8->title());

    DBGrid1 = new QTableWidget(0, 3, GroupBox6);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Код"), QStringLiteral("МКБ")});
    DBGrid1->setColumnHidden(2, true);  // the list keeps no diagnosis of its own
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    DBGrid1->setColumnWidth(1, 80);

    DBEdit14 = ui::lineEdit(GroupBox8, "DBEdit14", 200);
    DBEdit15 = ui::lineEdit(GroupBox8, "DBEdit15", 10);
    DBEdit16 = ui::lineEdit(GroupBox8, "DBEdit16", 17);
    DBEdit16->setAlignment(Qt::AlignRight);
    // Only the characters are limited here; whether they make up a price is decided by editedRow()
    // when the row is compared or saved.
    keepOnly(DBEdit16, [](QChar c) { return isPlainDigit(c) || c == QLatin1Char('.') || c == QLatin1Char(','); });
    switchToCyrillicOnEnter(DBEdit14);
    DBCheckBox1 = new QCheckBox(QStringLiteral("процедурата е ВСД"), GroupBox8);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox2 = new QCheckBox(QStringLiteral("процедура от пакета Хирургия/Ортопедия"), GroupBox8);
    DBCheckBox2->setObjectName(QStringLiteral("DBCheckBox2"));
    BitBtn14 = ui::button(GroupBox8, "BitBtn14", QStringLiteral("Нов"));
    BitBtn22 = ui::button(GroupBox8, "BitBtn22", QStringLiteral("Запис"));
    BitBtn13 = ui::button(GroupBox8, "BitBtn13", QStringLiteral("Отказ"));
    BitBtn20 = ui::button(GroupBox8, "BitBtn20", QStringLiteral("Изтрий"));

    BitBtn23 = ui::button(this, "BitBtn23", QStringLiteral("<<Прехвърли"));
    Label17 = new QLabel(QStringLiteral("Списък на всички позволени кодове на специализирани програми"), this);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setWordWrap(true);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A procedure's name longer than the list is wide goes on over the next line, never cut off at the edge.
    ListBox1->setWordWrap(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new CatalogueRows(ListBox1);
    // CatalogueRows is known only inside this file, so the member holds it under another type and
    // fillCatalogue() casts it back. The view does not own its delegate; ListBox1 does, as its
    // parent.
    catalogueRows_ = rows;
    ListBox1->setItemDelegate(rows);
    Memo1 = new QPlainTextEdit(kHelp, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);  // reading the help must not drop what is being typed in the editor

    buildLayout();
    // An error is only kept here; open() shows it once the window is on the screen.
    catalogue_ = ProcedureCatalogue::load(ProcedureCatalogue::defaultPath(), &catalogueError_);
    fillCatalogue();

    connect(BitBtn14, &QPushButton::clicked, this, &TCodesForm::BitBtn14Click);
    connect(BitBtn22, &QPushButton::clicked, this, &TCodesForm::BitBtn22Click);
    connect(BitBtn13, &QPushButton::clicked, this, &TCodesForm::BitBtn13Click);
    connect(BitBtn20, &QPushButton::clicked, this, &TCodesForm::BitBtn20Click);
    connect(BitBtn23, &QPushButton::clicked, this, &TCodesForm::BitBtn23Click);
    // textEdited and the check boxes' clicked come from the user alone. textChanged or toggled
    // would also fire when showRow() fills the editor.
    for (QLineEdit* e : {DBEdit14, DBEdit15, DBEdit16}) connect(e, &QLineEdit::textEdited, this, &TCodesForm::userEdited);
    for (QCheckBox* c : {DBCheckBox1, DBCheckBox2}) connect(c, &QCheckBox::clicked, this, &TCodesForm::userEdited);
    // The signal also comes when only the column changes; without the comparison of rows, a move
    // within the row would throw away what is typed. filling_ holds it back while refill()
    // rebuilds the grid.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!filling_ && row != previous) gridRowChosen(row);
    });
    // One of the two widgets is null when the focus leaves or enters the program, so switching to
    // another program and back drops nothing. A message box does not count as leaving the editor
    // either, because isAncestorOf() stays within one window. Only a move between the editor and
    // the rest of this window calls the two handlers.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && now && GroupBox8->isAncestorOf(old) && !GroupBox8->isAncestorOf(now) && isAncestorOf(now))
            GroupBox8Exit();
        if (old && now && isAncestorOf(old) && !GroupBox8->isAncestorOf(old) && GroupBox8->isAncestorOf(now))
            GroupBox8Enter();
    });
}

TCodesForm::~TCodesForm() = default;

void TCodesForm::buildLayout()
{
    auto* grid = new QVBoxLayout(GroupBox6);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->addWidget(DBGrid1);

    auto* editor = new QGridLayout(GroupBox8);
    editor->setContentsMargins(8, 6, 8, 8);
    editor->setHorizontalSpacing(6);
    editor->addWidget(new QLabel(QStringLiteral("Име"), GroupBox8), 0, 0);
    editor->addWidget(DBEdit14, 0, 1, 1, 5);
    editor->addWidget(new QLabel(QStringLiteral("Код"), GroupBox8), 1, 0);
    DBEdit15->setFixedWidth(100);
    editor->addWidget(DBEdit15, 1, 1);
    auto* priceLabel = new QLabel(QStringLiteral("Цена"), GroupBox8);
    priceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->addWidget(priceLabel, 1, 2);
    DBEdit16->setFixedWidth(90);
    editor->addWidget(DBEdit16, 1, 3);
    editor->addWidget(new QLabel(QStringLiteral("лв."), GroupBox8), 1, 4);
    // The empty last column takes the spare width, so code, price and currency stay together at
    // the left.
    editor->setColumnStretch(5, 1);
    editor->addWidget(DBCheckBox1, 2, 1, 1, 5);
    editor->addWidget(DBCheckBox2, 3, 1, 1, 5);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn14, BitBtn22, BitBtn13, BitBtn20}) {
        b->setMinimumWidth(84);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    editor->addLayout(buttons, 4, 0, 1, 6);

    auto* left = new QVBoxLayout;
    left->addWidget(GroupBox6, 1);
    left->addWidget(GroupBox8);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    BitBtn23->setMinimumWidth(104);
    middle->addWidget(BitBtn23);
    middle->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(Label17);
    right->addWidget(ListBox1, 1);

    auto* top = new QHBoxLayout;
    // The spare width is shared 11 to 9 between the practice's list and the catalogue; the middle
    // column keeps the width of its button.
    top->addLayout(left, 11);
    top->addLayout(middle);
    top->addLayout(right, 9);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 8, 8, 8);
    box->addLayout(top, 1);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for three lines of help. With a line spacing of 16, a frame of 1 and a document margin
    // of 4, this is 48 + 2 + 8 + 4 = 62 pixels; without the frame and margins the third line would
    // be cut.
    Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * 3 + 2 * Memo1->frameWidth() +
                          2 * int(Memo1->document()->documentMargin()) + 4);
    box->addWidget(Memo1);
    setFixedSize(935, 501);
}

void TCodesForm::fillCatalogue()
{
    ListBox1->clear();
    // The codes are measured in the list's plain font, which the entries keep; only headings
    // become bold, and they have no code. It comes before the items because their heights depend
    // on the indent.
    static_cast<CatalogueRows*>(catalogueRows_)->setCodes(catalogue_, ListBox1->font());
    QFont heading = ListBox1->font();
    heading.setBold(true);
    for (const QString& row : catalogue_) {
        auto* item = new QListWidgetItem(row, ListBox1);
        if (ProcedureCatalogue::isHeading(row)) item->setFont(heading);
    }
}

TCodesForm* TCodesForm::open(QWidget* mainWindow, TDataModule1& dm)
{
    // The name must be the one the constructor sets, or an earlier window would not be found and
    // would stay beside the new one.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("CodesForm"));
    auto* form = new TCodesForm(dm, mainWindow);
    form->show();
    centreOnMainWindow(form);
    // Shown after the window, so that the user sees which list the message is about.
    if (!form->catalogueError().isEmpty()) ui::showMessage(kNote, form->catalogueError());
    return form;
}

// Changes the look only: a field with the inactive colour can still be typed in.
void TCodesForm::setActiveLook(QLineEdit* field, bool active)
{
    // Active: the colour of an editable window; inactive: the colour of the window's face.
    QPalette p = field->palette();
    p.setColor(QPalette::Base, palette().color(active ? QPalette::Base : QPalette::Button));
    field->setPalette(p);
}

// No flag is kept; the answer is read back from the colour that setActiveLook() gave the field.
bool TCodesForm::hasActiveLook(const QLineEdit* field) const
{
    return field->palette().color(QPalette::Base) == palette().color(QPalette::Base);
}

void TCodesForm::GroupBox8Enter()
{
    GroupBox6->setTitle(GroupBox8->title());
    for (QLineEdit* e : {DBEdit14, DBEdit15, DBEdit16}) setActiveLook(e, true);
}

// Can run more than once in the life of a window. The list is read again only when nothing is
// pending, so a row being typed outlives hiding and showing.
void TCodesForm::showEvent(QShowEvent* e)
{
    if (!hasPendingChange()) refill(currentId());
    GroupBox6->setTitle(GroupBox8->title());
    setActiveLook(DBEdit14, true);
    setActiveLook(DBEdit16, true);
    // The code field starts with the inactive look, until GroupBox8Enter() gives all three fields
    // the active one.
    setActiveLook(DBEdit15, false);
    DBEdit14->setFocus();
    QWidget::showEvent(e);
}

// 0 stands for no stored row: a new one is being typed, or the editor is empty.
int TCodesForm::currentId() const { return original_ ? original_->id : 0; }

// Reads the list again and puts the row with keepId in grid and editor, replacing whatever was
// typed. With ids 4, 7 and 9, keepId 7 selects the second row; 0, or an id that is gone, selects
// the first. An empty list leaves an empty editor.
void TCodesForm::refill(int keepId)
{
    try {
        rows_ = list_.readAll();
    } catch (const db::DbError& e) {
        // After a failed reading the window shows no rows rather than old ones that may no longer
        // be true.
        rows_.clear();
        ui::showMessage(kNote, QStringLiteral("Грешка при четене на кодовете: ") + e.message());
    }
    // Emptying the grid and setting the current cell both report a changed cell. With filling_ set
    // these are ignored, and the editor is filled once, at the end.
    filling_ = true;
    DBGrid1->setRowCount(0);
    DBGrid1->setRowCount(int(rows_.size()));
    int current = rows_.empty() ? -1 : 0;
    for (int r = 0; r < int(rows_.size()); ++r) {
        auto* name = new QTableWidgetItem(rows_[r].name);
        name->setData(Qt::UserRole, rows_[r].id);
        DBGrid1->setItem(r, 0, name);
        DBGrid1->setItem(r, 1, new QTableWidgetItem(rows_[r].code));
        if (rows_[r].id == keepId) current = r;
    }
    if (current >= 0) DBGrid1->setCurrentCell(current, 0);
    filling_ = false;
    showRow(current >= 0 ? std::optional<ProcedureRow>(rows_[current]) : std::nullopt);
}

// Puts a stored row, or none, in the editor and ends whatever was going on there: a new row, typed
// changes and a remembered version reset are all forgotten.
void TCodesForm::showRow(const std::optional<ProcedureRow>& row)
{
    filling_ = true;
    DBEdit14->setText(row ? row->name : QString());
    DBEdit15->setText(row ? row->code : QString());
    // hasPendingChange() reads this text back through parsePrice(). The two must agree on every
    // stored price, or a row nobody touched would count as changed.
    DBEdit16->setText(row ? ProcedureList::formatPrice(row->price) : QString());
    for (QLineEdit* e : {DBEdit14, DBEdit15, DBEdit16}) e->setCursorPosition(0);  // a long name shows its start
    DBCheckBox1->setChecked(row && row->highlySpecialised);
    DBCheckBox2->setChecked(row && row->surgeryPackage);
    filling_ = false;
    original_ = row;
    inserting_ = false;
    resetVsdVersion_ = false;
}

void TCodesForm::startNewRow(const ProcedureRow& row)
{
    // showRow() takes the row as stored and clears inserting_, so both have to be corrected after
    // the call, not before.
    showRow(row);
    original_.reset();
    inserting_ = true;
}

// Fills *row from the editor, with id 0 for a new row. False means only that the price could not
// be read; the other fields are set all the same, and savePending() relies on that.
bool TCodesForm::editedRow(ProcedureRow* row) const
{
    row->id = original_ ? original_->id : 0;
    row->name = DBEdit14->text();
    row->code = DBEdit15->text();
    row->highlySpecialised = DBCheckBox1->isChecked();
    row->surgeryPackage = DBCheckBox2->isChecked();
    return ProcedureList::parsePrice(DBEdit16->text(), &row->price);
}

bool TCodesForm::hasPendingChange() const
{
    // A new row is pending even while it is blank; callers that want to let a blank one go ask
    // untouchedNewRow() first.
    if (inserting_) return true;
    if (!original_) return false;
    ProcedureRow row;
    // A price that cannot be read is a change too; otherwise it would be dropped without a word
    // instead of being refused.
    if (!editedRow(&row)) return true;
    // Values are compared, not keystrokes: a name changed and typed back is no change.
    return row != *original_;
}

void TCodesForm::userEdited()
{
    if (filling_) return;
    // Typing into an editor that shows no row starts a new one.
    if (!original_ && !inserting_) inserting_ = true;
}

// What another user caused is told as a warning, the user's own slips as a note. Any result
// without a case here, such as a database error, is shown with the text of the outcome.
void TCodesForm::tellSaveRefusal(const ProcedureOutcome& outcome)
{
    switch (outcome.result) {
    case ProcedureOutcome::Result::EmptyName: ui::showMessage(kNote, kEmptyName); break;
    case ProcedureOutcome::Result::EmptyCode: ui::showMessage(kNote, kEmptyCode); break;
    case ProcedureOutcome::Result::Duplicate: ui::showMessage(kNote, kRepeated); break;
    case ProcedureOutcome::Result::ChangedElsewhere: ui::showMessage(kWarn, kChangedElsewhere); break;
    case ProcedureOutcome::Result::Vanished: ui::showMessage(kWarn, kVanished); break;
    case ProcedureOutcome::Result::Locked: ui::showMessage(kWarn, kLocked); break;
    default: ui::showMessage(kNote, QStringLiteral("Грешка при запис: ") + outcome.error); break;
    }
}

// True when nothing was pending or the row is saved, so the caller may go on. False means the user
// has been told why and the caller must stop.
bool TCodesForm::savePending()
{
    if (!hasPendingChange()) return true;
    ProcedureRow row;
    const bool priceOk = editedRow(&row);
    // The price is complained about only when check() passes the rest of the row. If check()
    // refuses, the row goes on to save() even with an unread price, so save() has to refuse it as
    // well.
    if (ProcedureList::check(row) == ProcedureOutcome::Result::Done && !priceOk) {
        ui::showMessage(kNote, kBadPrice);
        DBEdit16->setFocus();
        return false;
    }
    // original_ goes along as the row was last read, which is what a change by another user can be
    // told from; it is empty for a new row.
    const ProcedureOutcome outcome = list_.save(row, original_, resetVsdVersion_);
    if (outcome.done()) {
        changed_ = true;
        // The id comes from the outcome, because a new row has none until it is saved.
        refill(outcome.id);
        return true;
    }
    tellSaveRefusal(outcome);
    // What another workstation did is shown at once; the editor's own refusals keep the row as typed.
    if (outcome.result == ProcedureOutcome::Result::ChangedElsewhere || outcome.result == ProcedureOutcome::Result::Vanished)
        refill(row.id);
    return false;
}

void TCodesForm::BitBtn14Click()
{
    // With a change pending, the press only saves it; the blank row comes with the next press.
    if (hasPendingChange()) {
        savePending();
        return;
    }
    startNewRow(ProcedureRow{});
    // Takes away the highlight but not the grid's current row, which BitBtn13Click() uses to go
    // back if the new row is given up.
    DBGrid1->clearSelection();
    DBEdit14->setFocus();
}

void TCodesForm::BitBtn22Click()
{
    if (hasPendingChange()) savePending();
}

// Goes back to the grid's current row as rows_ holds it, without reading the database. Without a
// current row the editor is emptied.
void TCodesForm::BitBtn13Click()
{
    const int row = DBGrid1->currentRow();
    showRow(row >= 0 && row < int(rows_.size()) ? std::optional<ProcedureRow>(rows_[row]) : std::nullopt);
}

// Leaving the editor cancels and does not save. The save button therefore has to stay inside
// GroupBox8: outside it, taking the focus would drop the row before the click arrived.
void TCodesForm::GroupBox8Exit()
{
    if (hasPendingChange()) BitBtn13Click();
}

void TCodesForm::gridRowChosen(int row)
{
    // A pending change of the row that was shown is dropped, as when the focus leaves the editor.
    showRow(row >= 0 && row < int(rows_.size()) ? std::optional<ProcedureRow>(rows_[row]) : std::nullopt);
}

void TCodesForm::BitBtn20Click()
{
    if (inserting_) {
        BitBtn13Click();  // a new row that is being typed is only discarded
        return;
    }
    if (!original_) {
        ui::showMessage(kWarn, kCannotDelete);
        return;
    }
    // A copy, because original_ may change while the question is open and is replaced by refill()
    // after the deletion.
    const ProcedureRow victim = *original_;
    if (!ui::ask(kWarn, QStringLiteral("Желаете ли да изтриете процедурата с код %1?").arg(victim.code))) return;

    // The neighbour takes the place of the deleted row in the editor.
    int neighbour = 0;
    // Worked out before the deletion, while rows_ still holds the victim. With ids 4, 7 and 9,
    // deleting 7 leads to 9 and deleting 9 leads to 7; after the only row it stays 0.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == victim.id) {
            if (i + 1 < rows_.size()) neighbour = rows_[i + 1].id;
            else if (i > 0) neighbour = rows_[i - 1].id;
        }

    const ProcedureOutcome outcome = list_.remove(victim.id);
    if (outcome.done()) {
        changed_ = true;
        refill(neighbour);
        return;
    }
    if (outcome.result == ProcedureOutcome::Result::InUse)
        ui::showMessage(kNote, kInUse);
    else if (outcome.result == ProcedureOutcome::Result::Locked)
        ui::showMessage(kWarn, kLocked);
    else
        ui::showMessage(kNote, QStringLiteral("Грешка при изтриване: ") + outcome.error);
    // Follows whichever message came above, so a failed deletion brings two.
    ui::showMessage(kWarn, kCannotDelete);
}

// Copies the chosen catalogue entry into the practice's list and saves it at once, before a price
// is typed. The tests that can end it come first, so an entry already listed leaves the editor as
// it was.
void TCodesForm::BitBtn23Click()
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    if (selected.isEmpty()) return;
    // The item still holds the catalogue's raw row; the two columns exist only in the drawing, so
    // the text can be parsed again.
    const std::optional<CatalogueEntry> entry = ProcedureCatalogue::parse(selected.first()->text());
    if (!entry) return;

    try {
        if (list_.codeExists(entry->code)) {
            ui::showMessage(kWarn, kAlreadyListed);
            return;
        }
    } catch (const db::DbError& e) {
        ui::showMessage(kNote, QStringLiteral("Грешка при четене на кодовете: ") + e.message());
        return;
    }
    // A blank new row has to go first, or it would be pending and its refused save would stop the
    // transfer.
    if (untouchedNewRow()) BitBtn13Click();
    // Any other pending row is saved before the editor is taken over; if that fails, nothing is
    // transferred and the row stays for the user to mend.
    if (hasPendingChange() && !savePending()) return;

    ProcedureRow row;
    row.code = entry->code;
    row.name = entry->name;
    row.highlySpecialised = entry->kind == ProcedureKind::HighlySpecialised;
    row.surgeryPackage = entry->kind == ProcedureKind::SurgeryPackage;
    // No earlier row, so this is an insertion; the last argument asks for the reset of the price
    // list's version, for a highly specialised activity only.
    const ProcedureOutcome outcome = list_.save(row, std::nullopt, row.highlySpecialised);
    if (outcome.done()) {
        changed_ = true;
        refill(outcome.id);
        DBEdit16->setFocus();  // the price is typed by hand
        return;
    }
    // The row stays in the editor as a new row; saved later, it still resets the version of the price list.
    startNewRow(row);
    // Must follow startNewRow(), which clears this flag through showRow().
    resetVsdVersion_ = row.highlySpecialised;
    tellSaveRefusal(outcome);
}

// True for a new row whose fields all equal those of an empty ProcedureRow. A transferred row that
// could not be saved has a code, so it does not count as untouched.
bool TCodesForm::untouchedNewRow() const
{
    ProcedureRow row;
    return inserting_ && editedRow(&row) && row == ProcedureRow{};
}

// Saves what is pending, refreshes the local codes and only then lets the window go. A refused
// save is the one case that keeps it open.
void TCodesForm::closeEvent(QCloseEvent* e)
{
    if (untouchedNewRow()) BitBtn13Click();  // "Нов" pressed and nothing typed: there is nothing to keep
    if (hasPendingChange() && !savePending()) {
        e->ignore();  // the window stays open with the row as typed, for the user to mend or cancel
        return;
    }
    try {
        // Runs at each close that gets this far, whether or not a code was changed.
        if (!dm_.LoadLokalDB()) {
            // The cache could not be opened: it was repaired and the main window is closing the program.
            e->accept();
            return;
        }
    } catch (const std::exception& ex) {
        // A failed refresh is reported but does not hold the window open, as the codes themselves
        // are already saved.
        ui::showMessage(kNote, QStringLiteral("Грешка при опресняване на локалните кодове: ") +
                                   QString::fromLocal8Bit(ex.what()));
    }
    // A window closed without a change has nothing to be put into effect.
    if (changed_) ui::showMessage(kNote, kRestart);
    // With FirstSetup set, closing leads on to the menu item N31. A refused close and the early
    // return above do not get here.
    if (CommonVar.FirstSetup) mainmenu::run(QStringLiteral("N31"));
    e->accept();
}

}  // namespace quorvel
