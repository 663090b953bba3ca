/*
 * Shows the yearly report window: three tabs that each fill one appendix grid, and a fourth that
 * works out single counts. The constructor builds the tabs first, because the builders create the
 * widgets which it then dates and connects. A click collects the tab's inputs and calls RczCounter
 * directly; counts go through showCount into Edit1, appendices through runAppendix into their
 * grid. Both show a red label while they work, hide it afterwards and turn a std::exception into a
 * message.
 */
#include "reports/RCZForm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "platform/ui/GridFit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"

namespace quorvel::reports {

namespace {

const QString kWarning = QStringLiteral("Внимание!");
const QString kLongRun = QStringLiteral(
    "В зависимост от периода на справката и производителността на компютъра времето за изпълнение може да "
    "надхвърли 15 минути!");

QPushButton* boldButton(QWidget* parent, const char* name, const QString& caption)
{
    QPushButton* b = ui::button(parent, name, caption);
    QFont f = b->font();
    f.setBold(true);
    f.setItalic(true);
    b->setFont(f);
    return b;
}

// Starts hidden; showCount and runAppendix show it only for the length of a run.
QLabel* redLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: red;"));
    l->hide();
    return l;
}

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// The two captions get no parent here. The layout gives them one, at once if it already belongs to
// a widget, otherwise when it is added to a layout that does.
void addPickerPair(QGridLayout* grid, int row, const QString& fromText, QDateEdit* from, const QString& toText,
                   QDateEdit* to)
{
    grid->addWidget(new QLabel(fromText), row, 0);
    grid->addWidget(from, row, 1);
    grid->addWidget(new QLabel(toText), row, 2);
    grid->addWidget(to, row, 3);
}

// The number of texts has to equal appendixColumnCount for the same appendix, since the grid is
// created with that many columns and the headings are written into its row 0. The first text is
// empty because column 0 holds the row labels.
QStringList headings(Appendix which)
{
    switch (which) {
    case Appendix::Prophylactic:
        return {QString(), QStringLiteral("Шифър"), QStringLiteral("Всичко"), QStringLiteral("до 1 г."),
                QStringLiteral("1-2 г."), QStringLiteral("3-6 г."), QStringLiteral("7-17 г.")};
    case Appendix::Children:
        return {QString(), QStringLiteral("Шифър"), QStringLiteral("Всичко"), QStringLiteral("до 1 г."),
                QStringLiteral("Новооткрити")};
    case Appendix::Adults: break;
    }
    return {QString(), QStringLiteral("Шифър"), QStringLiteral("Всичко"), QStringLiteral("Новооткрити")};
}

// One width in pixels for each heading of the same appendix: seven, five and four. Adding a column
// means changing both functions.
QList<int> columnWidths(Appendix which)
{
    switch (which) {
    case Appendix::Prophylactic: return {200, 49, 52, 49, 38, 40, 42};
    case Appendix::Children: return {200, 53, 53, 57, 84};
    case Appendix::Adults: break;
    }
    return {200, 53, 59, 69};
}

void setCell(QTableWidget* grid, int row, int column, const QString& text, bool fixed)
{
    // The item is made once and then reused, so a repeated run only replaces the text. Flags and
    // background are set at creation alone, which means that fixed has no effect on a cell that
    // already has an item.
    auto* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (fixed) item->setBackground(grid->palette().button());
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

}  // namespace

TRCZ::TRCZ(db::Database& db, int workingYear, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), workingYear_(workingYear)
{
    setWindowTitle(QStringLiteral("Годишен отчет за РЦЗ"));
    setFixedSize(551, 540);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet4 = buildAppendixTab(Appendix::Prophylactic, QStringLiteral("Резултати от профилактичните прегледи на децата"),
                                 QStringLiteral("Приложение N: 4 "), DateTimePicker11, DateTimePicker12, BitBtn6,
                                 StringGrid3, Label21, "DateTimePicker11", "DateTimePicker12", "BitBtn6",
                                 "StringGrid3", "Label21");
    TabSheet4->setObjectName(QStringLiteral("TabSheet4"));
    TabSheet3 = buildAppendixTab(
        Appendix::Children,
        QStringLiteral("Отчет на лечебните заведения за извънболнична помощ лица до 18 г."),
        QStringLiteral("Приложение N: 5 "), DateTimePicker10, DateTimePicker9, BitBtn5, StringGrid2, Label16,
        "DateTimePicker10", "DateTimePicker9", "BitBtn5", "StringGrid2", "Label16");
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    TabSheet1 = buildAppendixTab(
        Appendix::Adults, QStringLiteral("Отчет на лечебните заведения за извънболнична помощ лица над 18 г."),
        QStringLiteral("Приложение N: 6 "), DateTimePicker7, DateTimePicker8, BitBtn4, StringGrid1, Label14,
        "DateTimePicker7", "DateTimePicker8", "BitBtn4", "StringGrid1", "Label14");
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = buildGeneralTab();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));

    PageControl1->addTab(TabSheet4, QStringLiteral("Приложение № 4"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Приложение № 5"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Отчет - приложение № 6"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Общи"));
    PageControl1->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PageControl1);
    // A heading the designed widths would cut widens its column, and the window with it.
    int grown = 0;
    // The largest growth of the three is taken, not the sum, because the grids lie on tabs of the
    // same width: growths of 0, 12 and 30 widen the window by 30 pixels.
    for (QTableWidget* g : {StringGrid1, StringGrid2, StringGrid3}) grown = std::max(grown, ui::widenColumnsToTexts(g));
    setFixedSize(width() + grown, height());

    // Start and end are both today, so an appendix covers a single day until the user chooses a
    // longer period.
    for (QDateEdit* p : {DateTimePicker11, DateTimePicker12, DateTimePicker10, DateTimePicker9, DateTimePicker7,
                         DateTimePicker8})
        p->setDate(today);
    // The general counts start on the whole working year, the usual period of the yearly form.
    const QDate first(workingYear_, 1, 1), last(workingYear_, 12, 31);
    // DateTimePicker5 and DateTimePicker6 get the year too, so it is already there when CheckBox4
    // enables them.
    for (QDateEdit* p : {DateTimePicker1, DateTimePicker3, DateTimePicker5}) p->setDate(first);
    for (QDateEdit* p : {DateTimePicker2, DateTimePicker4, DateTimePicker6}) p->setDate(last);

    connect(BitBtn1, &QPushButton::clicked, this, &TRCZ::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TRCZ::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn4, &QPushButton::clicked, this, &TRCZ::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TRCZ::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TRCZ::BitBtn6Click);
    // toggled also fires when the box is changed from code, so the birth date pickers follow it in
    // either case.
    connect(CheckBox4, &QCheckBox::toggled, this, &TRCZ::CheckBox4Click);
}

QWidget* TRCZ::buildGeneralTab()
{
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);

    QGroupBox* visits = ui::groupBox(tab, "GroupBox1", QStringLiteral("Амбулаторни/Домашни посещения"));
    auto* vg = new QGridLayout(visits);
    DateTimePicker1 = ui::datePicker(visits, "DateTimePicker1");
    DateTimePicker2 = ui::datePicker(visits, "DateTimePicker2");
    addPickerPair(vg, 0, QStringLiteral("От"), DateTimePicker1, QStringLiteral("До"), DateTimePicker2);
    CheckBox1 = ui::checkBox(visits, "CheckBox1", QStringLiteral("амбулаторни"));
    CheckBox2 = ui::checkBox(visits, "CheckBox2", QStringLiteral("домашни"));
    CheckBox3 = ui::checkBox(visits, "CheckBox3", QStringLiteral("деца до 17"));
    BitBtn1 = boldButton(visits, "BitBtn1", QStringLiteral("Справка"));
    vg->addWidget(CheckBox1, 1, 0, 1, 2);
    vg->addWidget(CheckBox2, 1, 2, 1, 2);
    vg->addWidget(CheckBox3, 2, 0, 1, 2);
    vg->addWidget(BitBtn1, 2, 3);
    outer->addWidget(visits);

    QGroupBox* patients = ui::groupBox(tab, "GroupBox3", QStringLiteral("Регистрирани пациенти със заболявания"));
    auto* pg = new QGridLayout(patients);
    DateTimePicker3 = ui::datePicker(patients, "DateTimePicker3");
    DateTimePicker4 = ui::datePicker(patients, "DateTimePicker4");
    addPickerPair(pg, 0, QStringLiteral("От"), DateTimePicker3, QStringLiteral("До"), DateTimePicker4);
    Edit2 = ui::lineEdit(patients, "Edit2", 255);
    Edit3 = ui::lineEdit(patients, "Edit3", 255);
    pg->addWidget(new QLabel(QStringLiteral("От МКБ")), 1, 0);
    pg->addWidget(Edit2, 1, 1);
    pg->addWidget(new QLabel(QStringLiteral("До МКБ")), 1, 2);
    pg->addWidget(Edit3, 1, 3);
    CheckBox10 = ui::checkBox(patients, "CheckBox10", QStringLiteral("новооткрити забол."));
    CheckBox5 = ui::checkBox(patients, "CheckBox5", QStringLiteral("диспансеризирани"));
    CheckBox6 = ui::checkBox(patients, "CheckBox6", QStringLiteral("умрели"));
    CheckBox7 = ui::checkBox(patients, "CheckBox7", QStringLiteral("отписани от практиката"));
    CheckBox11 = ui::checkBox(patients, "CheckBox11", QStringLiteral("профилактични"));
    CheckBox4 = ui::checkBox(patients, "CheckBox4", QStringLiteral("Родени в периода"));
    pg->addWidget(CheckBox10, 2, 0, 1, 2);
    pg->addWidget(CheckBox5, 2, 2, 1, 2);
    pg->addWidget(CheckBox6, 3, 0, 1, 2);
    pg->addWidget(CheckBox7, 3, 2, 1, 2);
    pg->addWidget(CheckBox11, 4, 0, 1, 2);
    pg->addWidget(CheckBox4, 4, 2, 1, 2);
    DateTimePicker5 = ui::datePicker(patients, "DateTimePicker5");
    DateTimePicker6 = ui::datePicker(patients, "DateTimePicker6");
    addPickerPair(pg, 5, QStringLiteral("От:"), DateTimePicker5, QStringLiteral("До:"), DateTimePicker6);
    // CheckBox4Click runs only on a change of the box, so the starting state of both pickers has
    // to be set here.
    DateTimePicker5->setEnabled(false);
    DateTimePicker6->setEnabled(false);
    BitBtn3 = boldButton(patients, "BitBtn3", QStringLiteral("Справка"));
    pg->addWidget(BitBtn3, 6, 3);
    outer->addWidget(patients);

    QGroupBox* result = ui::groupBox(tab, "GroupBox2", QStringLiteral("Резултат"));
    auto* rg = new QHBoxLayout(result);
    Edit1 = ui::lineEdit(result, "Edit1", 32);
    Edit1->setReadOnly(true);
    Label9 = redLabel(result, "Label9", QStringLiteral("Обработката не е приключила!"));
    rg->addWidget(Edit1);
    rg->addWidget(Label9);
    outer->addWidget(result);

    BitBtn2 = boldButton(tab, "BitBtn2", QStringLiteral("Изход"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn2);
    outer->addLayout(bottom);
    outer->addStretch();
    return tab;
}

// The three appendix tabs differ only in what comes in as arguments and in the size, widths and
// headings chosen by which. The five reference parameters are the window's own members: they are
// set here, so nothing may use them before this call.
QWidget* TRCZ::buildAppendixTab(Appendix which, const QString& title, const QString& number, QDateEdit*& from,
                                QDateEdit*& to, QPushButton*& run, QTableWidget*& grid, QLabel*& wait,
                                const char* fromName, const char* toName, const char* runName,
                                const char* gridName, const char* waitName)
{
    auto* tab = new QWidget;
    auto* outer = new QVBoxLayout(tab);
    outer->addWidget(boldLabel(title, tab));

    auto* head = new QGridLayout;
    head->addWidget(boldLabel(number, tab), 0, 0, 1, 2);
    from = ui::datePicker(tab, fromName);
    to = ui::datePicker(tab, toName);
    addPickerPair(head, 1, QStringLiteral("От"), from, QStringLiteral("До"), to);
    run = boldButton(tab, runName, QStringLiteral("Справка"));
    head->addWidget(run, 1, 4);
    outer->addLayout(head);

    auto* line = new QFrame(tab);
    line->setFrameShape(QFrame::HLine);
    outer->addWidget(line);

    wait = redLabel(tab, waitName, QStringLiteral("Изчакайте генерирането на отчета да приключи!"));
    outer->addWidget(wait);

    // Row 0 holds the headings and column 0 the row labels, as cells of the grid itself, so that the rows
    // carry the numbers of the printed form.
    grid = new QTableWidget(appendixRowCount(which), appendixColumnCount(which), tab);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(16);
    // setCell leaves its items without the editable flag, but a cell with no item yet would still
    // open an editor on a double click. This stops that.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QList<int> widths = columnWidths(which);
    for (int c = 0; c < widths.size(); ++c) grid->setColumnWidth(c, widths[c]);
    const QStringList heads = headings(which);
    // Row 0 is written here once and shaded as a heading; runAppendix starts at row 1 and leaves
    // it alone.
    for (int c = 0; c < heads.size(); ++c) setCell(grid, 0, c, heads[c], true);
    outer->addWidget(grid, 1);
    return tab;
}

// The work comes in as a function so that clearing the old figure, the label and the error
// handling are the same for both counts.
void TRCZ::showCount(const std::function<int()>& count)
{
    Label9->show();
    // Cleared first so that a count that fails leaves an empty field and not the figure of an
    // earlier run.
    Edit1->clear();
    // count() is called directly from here, so an ordinary paint event would wait until it had
    // returned. repaint() draws the label now.
    Label9->repaint();
    try {
        Edit1->setText(QString::number(count()));
    } catch (const std::exception& e) {
        ui::showMessage(QStringLiteral("Грешка"), QString::fromUtf8(e.what()));
    }
    Label9->hide();
}

void TRCZ::BitBtn1Click()
{
    VisitsFilter f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.surgery = CheckBox1->isChecked();
    f.home = CheckBox2->isChecked();
    f.children = CheckBox3->isChecked();
    f.workingYear = workingYear_;
    // f may be captured by reference because showCount calls the function before it returns and
    // does not keep it.
    showCount([&] { return RczCounter(db_).countVisits(f); });
}

void TRCZ::BitBtn3Click()
{
    PatientsFilter f;
    f.from = DateTimePicker3->date();
    f.to = DateTimePicker4->date();
    // With Edit2 empty, codeFrom and codeTo keep their initial values whatever Edit3 holds, and no
    // message is shown.
    if (!Edit2->text().isEmpty()) {
        if (Edit3->text().isEmpty()) {
            ui::showMessage(QStringLiteral("Внимание"), QStringLiteral("Въведете обхвата от МКБ-та!"));
        } else {
            f.codeFrom = Edit2->text();
            f.codeTo = Edit3->text();
        }
    }
    f.newlyFound = CheckBox10->isChecked();
    f.dispensary = CheckBox5->isChecked();
    f.died = CheckBox6->isChecked();
    f.removed = CheckBox7->isChecked();
    f.prophylactic = CheckBox11->isChecked();
    f.bornInPeriod = CheckBox4->isChecked();
    // The birth dates are passed even when their pickers are disabled; bornInPeriod tells whether
    // the box was ticked.
    f.bornFrom = DateTimePicker5->date();
    f.bornTo = DateTimePicker6->date();
    showCount([&] { return RczCounter(db_).countPatients(f); });
}

void TRCZ::CheckBox4Click()
{
    const bool on = CheckBox4->isChecked();
    // Disabling a picker does not change its date, so ticking the box again brings back the period
    // chosen before.
    DateTimePicker5->setEnabled(on);
    DateTimePicker6->setEnabled(on);
}

void TRCZ::BitBtn6Click()
{
    runAppendix(Appendix::Prophylactic, DateTimePicker11, DateTimePicker12, StringGrid3, Label21);
}

void TRCZ::BitBtn5Click()
{
    // DateTimePicker10 is the start and DateTimePicker9 the end of the period, as the constructor
    // passed them to buildAppendixTab; the order of the numbers is no guide here.
    runAppendix(Appendix::Children, DateTimePicker10, DateTimePicker9, StringGrid2, Label16);
}

void TRCZ::BitBtn4Click()
{
    runAppendix(Appendix::Adults, DateTimePicker7, DateTimePicker8, StringGrid1, Label14);
}

void TRCZ::runAppendix(Appendix which, QDateEdit* from, QDateEdit* to, QTableWidget* grid, QLabel* wait)
{
    wait->show();
    // The notice comes before the work because appendix() is called directly from this slot and
    // the window may not react until it returns.
    ui::showMessage(kWarning, kLongRun);
    wait->repaint();
    try {
        // The whole appendix is worked out before the grid changes, so a failure leaves the grid as it was.
        const AppendixGrid result = RczCounter(db_).appendix(which, from->date(), to->date());
        // Grid row 0 keeps the headings, so result row i goes to grid row i + 1: rows[4] fills
        // grid row 5. The grid is not resized here, so the result has to fit the size set in
        // buildAppendixTab.
        for (size_t i = 0; i < result.rows.size(); ++i) {
            const QStringList& row = result.rows[i];
            // Column 0 carries the row labels and gets the same shade as the headings.
            for (int c = 0; c < row.size(); ++c) setCell(grid, int(i) + 1, c, row.at(c), c == 0);
        }
    } catch (const std::exception& e) {
        ui::showMessage(QStringLiteral("Грешка"), QString::fromUtf8(e.what()));
    }
    // Reached after success and after a caught failure alike, so the label does not stay on.
    wait->hide();
}

}  // namespace quorvel::reports
