/*
 * Turns the ticked conditions and columns into a search statement, runs it and keeps the rows in a
 * table model that the grid, the printout and the reopening of a sheet share. The window's own
 * search and the lists handed in by other windows meet in showResult(), which loads the model and
 * leaves title and row count in CommonVar. printForm() reads them back from there, so a printout
 * describes the list loaded last. Check boxes are addressed by position, and the same position
 * selects the entry in Conditions, so captions, boxes and conditions must keep one order.
 */
#include "examination/RecordSearchWindow.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "examination/ExamWindow.h"
#include "examination/RecordSearchPrint.h"
#include "examination/WordSearchWindow.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"
#include "shell/MainForm.h"
#include "shell/MainMenu.h"

namespace quorvel {

using namespace recordsearch;

// The grid's rows: a list read into memory, shown column by column as the search chose.
class SearchResultModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Swaps rows and columns in one step and looks up the position of each column's field once, so
    // that data() needs no search by name for a cell. index_ runs parallel to columns_; a field
    // the list lacks gets a negative position. The work stays between beginResetModel() and
    // endResetModel(), because views drop their old indexes there.
    void reset(ResultList list, std::vector<GridColumn> columns)
    {
        beginResetModel();
        list_ = std::move(list);
        columns_ = std::move(columns);
        index_.clear();
        for (const GridColumn& c : columns_) index_.push_back(list_.fieldIndex(c.field));
        endResetModel();
    }
    // A valid parent means a cell, and cells of a flat table have no children, hence 0 here and in
    // columnCount().
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(list_.rows.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(columns_.size()); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        const int k = index_[size_t(i.column())];
        // A column whose field is absent from the list stays blank instead of reading a row at a
        // negative position.
        if (k < 0) return {};
        const QVariant v = list_.rows[size_t(i.row())].value(k);
        // The stored type decides the format, not the column: a date of 5 March 2024 shows as
        // "05.03.2024", a time of five past nine as "09:05". Other values become text with the
        // blanks around them cut, and NULL gives an empty cell.
        if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        if (v.typeId() == QMetaType::QTime) return v.toTime().toString(QStringLiteral("HH:mm"));
        return v.isNull() ? QVariant() : QVariant(v.toString().trimmed());
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole && o == Qt::Horizontal && s < int(columns_.size())) return columns_[size_t(s)].title;
        return QAbstractTableModel::headerData(s, o, role);
    }
    const ResultList& list() const { return list_; }
    const std::vector<GridColumn>& columns() const { return columns_; }

private:
    ResultList list_;
    std::vector<GridColumn> columns_;
    std::vector<int> index_;
};

namespace {

// The position here is also the index into kinds_ and Conditions::kinds, so moving a caption
// without its kind would make the box search for something else.
const char* const kKindCaptions[KindCount] = {"Диспансерни",        "Недиспансерни",       "Профилактични",
                                              "Майчино здравеопазв.", "Детско здравеопазв.", "Първичен преглед",
                                              "Вторичен преглед",   "Консултативни",       "Посещение за ВСД"};
// Same rule as for the kinds: the position is the index into columns_ and Conditions::columns, and
// the constructor picks two of the boxes through SheetNumber and Date.
const char* const kColumnCaptions[ColumnCount] = {
    "Лист N:",           "Дата",          "Час",           "Вид на прегледа", "Пациент - Име", "Пациент - Презиме",
    "Пациент - Фамилия", "Пациент - ЕГН", "Пациент Адрес", "Диагноза",        "Изпращащ лекар"};

// The registry is asked at the time of use, so a window made with a null data module, as the
// registered factory does, needs none while it is being constructed.
TDataModule1& resolveData(TDataModule1* dm)
{
    return dm ? *dm : *FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
}

}  // namespace

// buildUi() has to come first, since the lines after it use the widgets it creates. The two column
// ticks are set here and not in BitBtn4Click(), which resets conditions and leaves the columns
// alone.
TSpravki::TSpravki(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), dm_(dm), model_(new SearchResultModel(this))
{
    setObjectName(QStringLiteral("Spravki"));
    setWindowTitle(QStringLiteral("Амбулаторни листи"));
    buildUi();
    columns_[SheetNumber]->setChecked(true);
    columns_[Date]->setChecked(true);
    BitBtn4Click();
}

TSpravki::~TSpravki() = default;

void TSpravki::buildUi()
{
    auto* top = new QHBoxLayout;
    conditionsGroup_ = new QGroupBox(QStringLiteral("Условия"), this);
    conditionsGroup_->setObjectName(QStringLiteral("GroupBox1"));
    auto* cg = new QGridLayout(conditionsGroup_);
    const auto edit = [&](const char* name, const char* label, int row) {
        auto* e = new QLineEdit(conditionsGroup_);
        e->setObjectName(QLatin1String(name));
        cg->addWidget(new QLabel(QString::fromUtf8(label), conditionsGroup_), row, 0);
        cg->addWidget(e, row, 1, 1, 3);
        return e;
    };
    cg->addWidget(new QLabel(QStringLiteral("Пациент "), conditionsGroup_), 0, 0, 1, 4);
    Edit1 = edit("Edit1", "Име", 1);
    Edit2 = edit("Edit2", "Презиме", 2);
    Edit3 = edit("Edit3", "Фамилия", 3);
    Edit4 = edit("Edit4", "ЕГН", 4);
    Edit5 = edit("Edit5", "N: на АЛ. лист", 5);
    // Only a whole number stays in the sheet-number edit.
    connect(Edit5, &QLineEdit::textChanged, this, [this](const QString& t) {
        bool ok = false;
        t.trimmed().toInt(&ok);
        // The whole entry goes, not just the last character: "12a" empties the edit, and so does a
        // number too large for an int. clear() fires textChanged again with an empty text, which
        // the isEmpty() test lets pass, so the handler does not loop.
        if (!t.isEmpty() && !ok) Edit5->clear();
    });
    RadioButton1 = new QRadioButton(QStringLiteral("За дата"), conditionsGroup_);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("За период"), conditionsGroup_);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // With auto-exclusion on, Qt refuses to uncheck the checked button of a group, and
    // BitBtn4Click() could not return to "no date condition". The two click handlers below
    // therefore uncheck the other button themselves.
    RadioButton1->setAutoExclusive(false);
    RadioButton2->setAutoExclusive(false);
    const auto picker = [&](const char* name) {
        auto* d = new QDateEdit(conditionsGroup_);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        return d;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    DateTimePicker3 = picker("DateTimePicker3");
    cg->addWidget(RadioButton1, 6, 0);
    cg->addWidget(DateTimePicker1, 6, 1);
    cg->addWidget(RadioButton2, 7, 0);
    cg->addWidget(new QLabel(QStringLiteral("От"), conditionsGroup_), 7, 1);
    cg->addWidget(DateTimePicker2, 7, 2);
    cg->addWidget(new QLabel(QStringLiteral("До"), conditionsGroup_), 8, 1);
    cg->addWidget(DateTimePicker3, 8, 2);
    // clicked comes from the user and not from setChecked(), so resetting the conditions does not
    // run this. A second click on the same button unchecks it and arrives with false; no date mode
    // is then chosen.
    connect(RadioButton1, &QRadioButton::clicked, this, [this](bool on) {
        if (!on) return;
        RadioButton2->setChecked(false);
        DateTimePicker1->setEnabled(true);
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setEnabled(false);
        DateTimePicker3->setEnabled(false);
    });
    // Both ends of the period start at today, so choosing it again discards the dates picked
    // before.
    connect(RadioButton2, &QRadioButton::clicked, this, [this](bool on) {
        if (!on) return;
        RadioButton1->setChecked(false);
        DateTimePicker1->setEnabled(false);
        DateTimePicker2->setEnabled(true);
        DateTimePicker3->setEnabled(true);
        DateTimePicker2->setDate(QDate::currentDate());
        DateTimePicker3->setDate(QDate::currentDate());
    });
    for (int k = 0; k < KindCount; ++k) {
        kinds_[k] = new QCheckBox(QString::fromUtf8(kKindCaptions[k]), conditionsGroup_);
        kinds_[k]->setObjectName(QStringLiteral("CheckBox%1").arg(k + 1));
        // Two boxes a row, each spanning two of the four grid columns: k = 5 lands in row 9 + 5 /
        // 2 = 11 at column 2, k = 8 in row 13 at column 0.
        cg->addWidget(kinds_[k], 9 + k / 2, (k % 2) * 2, 1, 2);
    }
    cg->setRowStretch(9 + KindCount / 2 + 1, 1);  // the rows keep their height; the room left goes below
    columnsGroup_ = new QGroupBox(QStringLiteral("Извеждани Колони"), this);
    columnsGroup_->setObjectName(QStringLiteral("GroupBox2"));
    auto* og = new QVBoxLayout(columnsGroup_);
    for (int c = 0; c < ColumnCount; ++c) {
        columns_[c] = new QCheckBox(QString::fromUtf8(kColumnCaptions[c]), columnsGroup_);
        // The numbering goes on after the kinds: with nine kinds the first column box is
        // "CheckBox10".
        columns_[c]->setObjectName(QStringLiteral("CheckBox%1").arg(KindCount + c + 1));
        og->addWidget(columns_[c]);
    }
    og->addStretch();

    resultGroup_ = new QGroupBox(QStringLiteral("Резултат"), this);
    resultGroup_->setObjectName(QStringLiteral("GroupBox3"));
    auto* rg = new QVBoxLayout(resultGroup_);
    DBGrid1 = new QTableView(resultGroup_);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { reopenRow(i.row()); });
    ui::openRowsByReturn(DBGrid1);
    rg->addWidget(DBGrid1);

    buttonGroup_ = new QGroupBox(this);
    buttonGroup_->setObjectName(QStringLiteral("GroupBox4"));
    auto* bl = new QHBoxLayout(buttonGroup_);
    const auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), buttonGroup_);
        b->setObjectName(QLatin1String(name));
        bl->addWidget(b);
    };
    // The order of these calls is the order on screen from left to right; it does not follow the
    // numbers in the names.
    button(BitBtn4, "BitBtn4", "Нулиране Условия>>");
    button(BitBtn5, "BitBtn5", "Нулиране Изход >>");
    button(BitBtn1, "BitBtn1", "Справка >>");
    button(BitBtn2, "BitBtn2", "Печат");
    button(BitBtn3, "BitBtn3", "Изход");
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { searchClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { printClick(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);

    auto* right = new QVBoxLayout;
    right->addWidget(resultGroup_, 1);
    right->addWidget(buttonGroup_);
    top->addWidget(conditionsGroup_);
    top->addWidget(columnsGroup_);
    top->addLayout(right, 1);
    setLayout(top);
    resize(1180, 640);
}

// Clears the patient fields, the date choice and the kinds, but keeps the chosen columns and the
// rows shown. The period's pickers are merely disabled, because choosing the period sets their
// dates anew.
void TSpravki::BitBtn4Click()
{
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5}) e->clear();
    DateTimePicker1->setDate(QDate::currentDate());
    RadioButton1->setChecked(false);
    RadioButton2->setChecked(false);
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2, DateTimePicker3}) d->setEnabled(false);
    for (QCheckBox* k : kinds_) k->setChecked(false);
}

// Clears the column ticks, including the two set by the constructor; the conditions and the rows
// already shown stay.
void TSpravki::BitBtn5Click()
{
    for (QCheckBox* c : columns_) c->setChecked(false);
}

// Takes a snapshot of the controls. The three dates are copied whatever the mode, so dateMode has
// to be looked at before any of them; with neither radio button checked it keeps the default of
// Conditions.
Conditions TSpravki::conditions() const
{
    Conditions c;
    c.name = Edit1->text();
    c.secondName = Edit2->text();
    c.familyName = Edit3->text();
    c.egn = Edit4->text();
    c.sheetNumber = Edit5->text();
    if (RadioButton1->isChecked()) c.dateMode = DateMode::Day;
    else if (RadioButton2->isChecked()) c.dateMode = DateMode::Period;
    c.day = DateTimePicker1->date();
    c.from = DateTimePicker2->date();
    c.to = DateTimePicker3->date();
    for (int k = 0; k < KindCount; ++k) c.kinds[size_t(k)] = kinds_[k]->isChecked();
    for (int i = 0; i < ColumnCount; ++i) c.columns[size_t(i)] = columns_[i]->isChecked();
    return c;
}

// Refers to the model's own list: the next search or showList() changes what the caller sees
// through it, so copy it to keep it.
const ResultList& TSpravki::result() const
{
    return model_->list();
}

// The statement is built with the doctor and the period found in CommonVar at the moment of the
// click. When build() gives none, the user is told so, and the grid is emptied so that the rows of
// an earlier search are not taken for the answer.
void TSpravki::searchClick()
{
    const auto s = build(conditions(), CommonVar.DoctorId, CommonVar.ActivePeriodId);
    CommonVar.GenReportTitle = kReportTitle;
    ConditionsText = QStringLiteral("Условия: ");
    if (!s) {
        ui::showMessage(QStringLiteral("Внимание"), kNoColumnsText);
        model_->reset({}, {});
        return;
    }
    showResult(*s);
}

// The common end of searchClick() and showList(). Conditions text, title, rows and count are
// replaced together, because printForm() combines them on one printout.
void TSpravki::showResult(const Statement& s)
{
    ConditionsText = s.conditionsText;
    CommonVar.GenReportTitle = s.title;
    model_->reset(run(resolveData(dm_).SanvoroDB, s.sql, s.params), s.columns);
    // Has to follow the reset, as rowCount() counts the rows the model holds now.
    CommonVar.GenReportCount = model_->rowCount();
    DBGrid1->resizeColumnsToContents();
}

// Print, exit and the grid are left out, so a list shown for another window can still be printed,
// reopened from and closed. The casts give the braced list the single element type it needs.
void TSpravki::setSearchControlsEnabled(bool on)
{
    for (QWidget* w : {static_cast<QWidget*>(BitBtn4), static_cast<QWidget*>(BitBtn5),
                       static_cast<QWidget*>(BitBtn1), static_cast<QWidget*>(conditionsGroup_),
                       static_cast<QWidget*>(columnsGroup_)})
        w->setEnabled(on);
}

// The search controls stay off until openForSearch() turns them on again, since they do not
// describe the list shown here.
void TSpravki::showList(const Statement& list)
{
    setSearchControlsEnabled(false);
    showResult(list);
    if (isMinimized()) showNormal();
    show();
    raise();
}

// Undoes what showList() switched off and starts with empty conditions. Column ticks and the rows
// of the last result are not touched.
void TSpravki::openForSearch()
{
    setSearchControlsEnabled(true);
    // Restoring comes before closing, so that the show() further down does not bring back a
    // minimised window.
    if (isMinimized()) showNormal();
    if (isVisible()) close();
    BitBtn4Click();
    ui::centreOver(this, parentWidget());
    show();
    raise();
    activateWindow();
}

// Does nothing when the list carries no AMBULLIST_ID, the row is outside the list or the key is
// NULL, so lists without sheets can share the same double click. After handing the sheet over, the
// window closes itself.
void TSpravki::reopenRow(int row)
{
    const ResultList& list = model_->list();
    const int k = list.fieldIndex(QStringLiteral("AMBULLIST_ID"));
    if (k < 0 || row < 0 || row >= int(list.rows.size())) return;
    const QVariant id = list.rows[size_t(row)].value(k);
    if (id.isNull()) return;
    auto* main = mainmenu::mainWindow();
    // Without a main window the sheet is opened with a null workspace.
    TMDIChild::OpenSavedSheet(id.toInt(), main ? main->workspace() : nullptr, dm_);
    close();
}

// Follows the grid as the user sized it: a column 200 pixels wide in a grid of 800 gets the share
// 0.25. The lower bound of 1 keeps the divisor from being zero when no columns are shown. Title
// and count are those showResult() left in CommonVar.
report::ReportForm TSpravki::printForm() const
{
    std::vector<PrintColumn> cols;
    const int gridWidth = std::max(1, DBGrid1->horizontalHeader()->length());
    for (int i = 0; i < int(model_->columns().size()); ++i)
        cols.push_back({model_->columns()[size_t(i)], double(DBGrid1->columnWidth(i)) / gridWidth});
    return listReport(CommonVar.GenReportTitle, ConditionsText, cols, model_->list(), CommonVar.GenReportCount);
}

// The form is put together before the window changes. Minimising then clears the way for the
// preview, which this stay-on-top window could otherwise cover.
void TSpravki::printClick()
{
    const report::ReportForm form = printForm();
    showMinimized();
    report::ReportPainter::preview(form, QString(), false, nullptr);
}

// The names are the contract here: "Spravki" is the key under which the factory is registered and
// the menu command asks for the window. That command works on the registry's window, while the
// word search passes openReplace() a function making a new one.
void registerRecordSearch()
{
    auto& r = FormRegistry::instance();
    r.registerFactory(QStringLiteral("Spravki"), [] {
        return new TSpravki(nullptr, FormRegistry::instance().get<QWidget>(QStringLiteral("MainForm")));
    });
    mainmenu::registerOpener(QStringLiteral("N13"), [] {
        if (auto* w = FormRegistry::instance().get<TSpravki>(QStringLiteral("Spravki"))) w->openForSearch();
    });
    mainmenu::registerOpener(QStringLiteral("WordSprav"), [] {
        mainmenu::openReplace(QStringLiteral("WordSpravFormWind"),
                              [](QWidget* owner) { return new TWordSpravForm(nullptr, owner); });
    });
}

}  // namespace quorvel
