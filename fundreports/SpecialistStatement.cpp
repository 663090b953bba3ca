/*
 * Runs the window in which a specialist's figures are counted, corrected, totalled and printed.
 * BitBtn1Click reads the counts and prices from the database into the grids, BitBtn2Click works
 * out products and totals, and the print buttons copy the grids and the conditions into a
 * SpecialistPaperData and hand it to SpecialistPapers. The grids' texts are the shared state: the
 * user may type over them between the steps, and printing takes them as they stand without
 * recalculating. Row numbers are therefore fixed across the captions, the price table,
 * writeCounts, calculate and the papers.
 */
#include "fundreports/SpecialistStatement.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "fundreports/StatementPeriod.h"
#include "fundreports/SpecialistFigures.h"
#include "fundreports/SpecialistPapers.h"
#include "fundreports/StandReg.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Formats.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel::fundreports {

namespace {

const QString kCaption = QStringLiteral("Внимание");

QLabel* label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

// An editable grid: the first row and column hold headings and captions on a grey ground, every other cell can be
// typed over.
QTableWidget* grid(QWidget* parent, const char* name, int columns, int rows, std::initializer_list<int> widths)
{
    auto* g = new QTableWidget(rows, columns, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->verticalHeader()->setMinimumSectionSize(18);
    int c = 0;
    // Widths are given column by column from the left. The first one has no lasting effect,
    // because column 0 is stretched in the next step.
    for (int w : widths) g->setColumnWidth(c++, w);
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);  // the captions take what is left
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            // Every cell gets an item at once, so the grey ground can be set here. The table takes
            // ownership of the item.
            auto* item = new QTableWidgetItem;
            if (r == 0 || k == 0) item->setBackground(QColor(0xe4, 0xe4, 0xe4));
            g->setItem(r, k, item);
        }
    return g;
}

// Takes the column before the row, the reverse of QTableWidget's own setItem(row, column). Swapped
// arguments would compile without a warning.
void setCell(QTableWidget* g, int column, int row, const QString& text) { TStandReg::setCell(g, column, row, text); }

// Writes captions downward in column 0, so a text's place in the list decides its grid row: entry
// i goes to firstRow + i.
void fill(QTableWidget* g, int firstRow, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i) setCell(g, 0, firstRow + i, texts[i]);
}

void headings(QTableWidget* g, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c) setCell(g, c, 0, texts[c]);
}

QDateEdit* picker(QWidget* parent, const char* name, const QDate& date)
{
    QDateEdit* d = ui::datePicker(parent, name);
    d->setDate(date);
    return d;
}

// Puts widgets side by side in a plain holder. Adding them to the layout makes them children of
// the holder, even those created with the group box as parent; the stretch at the end keeps them
// to the left.
QWidget* line(std::initializer_list<QWidget*> widgets)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) l->addWidget(x);
    l->addStretch(1);
    return w;
}

// The price columns of the practice settings and their rows in the payment-kinds grid, in the order written.
const struct {
    const char* column;
    // Total rows such as 7, 14 and 28 have no price. Rows 30 to 36 are left out as well, since
    // their prices come with the procedures in writeCounts.
    int row;
} kPrices[] = {{"PRICE_CONSULT", 2},        {"PRICE_DISPANS", 6},        {"PRICE_CHILDREN", 3},
               {"PRICE_SURGERY", 4},        {"PRICE_WOM_FIRST", 5},      {"PRICE_SECOND_CONSULT", 9},
               {"PRICE_SECOND_DISPANS", 13}, {"PRICE_CHILDE_SECOND", 10}, {"PRICE_SURG_SECOND", 11},
               {"PRICE_WOM_SECOND", 12},    {"PRICE_PROFILACT_CH", 15},  {"PRICE_RISKGR", 16},
               {"PRICE_LKK", 25},           {"PRICE_LKK_MEMBER", 26},    {"PRICE_LKK_PREPARE", 27},
               {"PRICE_PROCED_1", 41},      {"PRICE_PROCED_2", 42},      {"PRICE_PROCED_3", 43},
               {"PRICE_END_OBSERV", 45}};

}  // namespace

// Builds the widgets, lays them out, writes the fixed captions, sets the default dates and only
// then connects the buttons. No figures are read here; the count cells stay empty until a run or
// the user fills them. The object name set below is the one by which open finds an earlier window.
TSpecZaMed::TSpecZaMed(TDataModule1& dm, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dm_(dm)
{
    setObjectName(QStringLiteral("SpecZaMed"));
    setWindowTitle(QStringLiteral("Спецификация"));

    // "Условия"
    GroupBox1 = ui::groupBox(this, "GroupBox1", QStringLiteral("Условия"));
    // Today is only a starting value: the four period pickers get their real defaults at the end
    // of the constructor, and the delivery date is set again on showing.
    DateTimePicker1 = picker(GroupBox1, "DateTimePicker1", today);
    DateTimePicker2 = picker(GroupBox1, "DateTimePicker2", today);
    Edit1 = ui::lineEdit(GroupBox1, "Edit1", 30);
    DateTimePicker3 = picker(GroupBox1, "DateTimePicker3", today);
    DateTimePicker4 = picker(GroupBox1, "DateTimePicker4", today);
    DateTimePicker5 = picker(GroupBox1, "DateTimePicker5", today);
    CheckBox3 = ui::checkBox(GroupBox1, "CheckBox3", QStringLiteral("текуща"));
    CheckBox1 = ui::checkBox(GroupBox1, "CheckBox1", QStringLiteral("дебитно"));
    CheckBox2 = ui::checkBox(GroupBox1, "CheckBox2", QStringLiteral("кредитно"));
    Edit2 = ui::lineEdit(GroupBox1, "Edit2", 20);
    Edit3 = ui::lineEdit(GroupBox1, "Edit3", 20);
    BitBtn1 = ui::button(GroupBox1, "BitBtn1", QStringLiteral("Справка инд. практ."));
    BitBtn5 = ui::button(GroupBox1, "BitBtn5", QStringLiteral("Справка гр. практ."));
    BitBtn5->hide();  // the joint figures of a group practice are reached through the saved sums instead
    Label7 = new QLabel(QStringLiteral("Внимание! Обработката не е приключила!"), GroupBox1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    Label7->hide();
    {
        auto* g = new QGridLayout(GroupBox1);
        g->addWidget(label(GroupBox1, QStringLiteral("Период за който се генерира отчета")), 0, 0, 1, 4);
        g->addWidget(label(GroupBox1, QStringLiteral("Тримесечие (само за спецификацията)")), 0, 5, 1, 4);
        g->addWidget(label(GroupBox1, QStringLiteral("от:")), 1, 0);
        g->addWidget(DateTimePicker1, 1, 1);
        g->addWidget(label(GroupBox1, QStringLiteral("до:")), 1, 2);
        g->addWidget(DateTimePicker2, 1, 3);
        g->addWidget(label(GroupBox1, QStringLiteral("от:")), 1, 5);
        g->addWidget(DateTimePicker4, 1, 6);
        g->addWidget(label(GroupBox1, QStringLiteral("до:")), 1, 7);
        g->addWidget(DateTimePicker5, 1, 8);
        g->addWidget(label(GroupBox1, QStringLiteral("Към фактура N:")), 2, 0, 1, 2);
        g->addWidget(Edit1, 2, 2, 1, 2);
        g->addWidget(label(GroupBox1, QStringLiteral("Дата на предаване:")), 2, 5, 1, 2);
        g->addWidget(DateTimePicker3, 2, 7, 1, 2);
        g->addWidget(line({CheckBox3, CheckBox1, CheckBox2, label(GroupBox1, QStringLiteral("известие N:")), Edit2,
                           label(GroupBox1, QStringLiteral("дата на известие")), Edit3}),
                     3, 0, 1, 9);
        g->addWidget(line({BitBtn1, BitBtn5, Label7}), 4, 0, 1, 9);
        // Column 4 holds no widget of its own in the date rows, so the stretch opens a gap between
        // the period on the left and the quarter on the right.
        g->setColumnStretch(4, 1);
    }

    // The three tabs.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto* tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    // Row 0 holds the titles and rows 1 to 50 the lines. The highest row used on the statement is
    // 50, and calculate writes up to row 47 without checking each index, so the grid must not
    // become shorter.
    StringGrid1 = grid(tab1, "StringGrid1", 4, 51, {468, 70, 80, 100});
    (new QVBoxLayout(tab1))->addWidget(StringGrid1);
    PageControl1->addTab(tab1, QStringLiteral("Видове плащания"));
    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    // Rows up to 22 are needed; the form No. 6 line prints from the last one.
    StringGrid2 = grid(tab2, "StringGrid2", 3, 23, {468, 120, 120});
    (new QVBoxLayout(tab2))->addWidget(StringGrid2);
    PageControl1->addTab(tab2, QStringLiteral("Рег. стандарти за направл."));
    auto* tab3 = new QWidget;
    tab3->setObjectName(QStringLiteral("TabSheet3"));
    StringGrid3 = grid(tab3, "StringGrid3", 2, 13, {468, 120});
    StringGrid4 = grid(tab3, "StringGrid4", 4, 4, {468, 70, 80, 100});
    // Room for all 13 rows of 20 plus 4 for the frame, 264 in all, so that no scroll bar is
    // needed. The 20 is the section size set in grid() and has to change together with it.
    StringGrid3->setFixedHeight(13 * 20 + 4);
    StringGrid4->setFixedHeight(4 * 20 + 4);
    {
        auto* l = new QVBoxLayout(tab3);
        l->addWidget(StringGrid3);
        l->addWidget(StringGrid4);
        l->addStretch(1);
    }
    PageControl1->addTab(tab3, QStringLiteral("Финансов отчет"));

    // Buttons.
    BitBtn2 = ui::button(this, "BitBtn2", QStringLiteral("Изчисли"));
    BitBtn3 = ui::button(this, "BitBtn3", QStringLiteral("Печат - Спецификация"));
    BitBtn6 = ui::button(this, "BitBtn6", QStringLiteral("Печат - Опис"));
    BitBtn11 = ui::button(this, "BitBtn11", QStringLiteral("Печат Финансов отчет"));
    BitBtn8 = ui::button(this, "BitBtn8", QStringLiteral("Запис"));
    BitBtn4 = ui::button(this, "BitBtn4", QStringLiteral("Изход"));
    GroupBox2 = ui::groupBox(this, "GroupBox2", QStringLiteral("Обединяване на отчети"));
    ListBox1 = new QListWidget(GroupBox2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFixedHeight(60);
    BitBtn7 = ui::button(GroupBox2, "BitBtn7", QStringLiteral("Добавяне"));
    BitBtn10 = ui::button(GroupBox2, "BitBtn10", QStringLiteral("Премахване"));
    BitBtn9 = ui::button(GroupBox2, "BitBtn9", QStringLiteral("Обща сума"));
    {
        auto* l = new QHBoxLayout(GroupBox2);
        l->addWidget(ListBox1, 1);
        auto* b = new QVBoxLayout;
        b->addWidget(BitBtn7);
        b->addWidget(BitBtn10);
        b->addWidget(BitBtn9);
        l->addLayout(b);
    }

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BitBtn2, BitBtn3, BitBtn6, BitBtn11, BitBtn8}) buttons->addWidget(b);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(buttons);
    bottom->addWidget(GroupBox2, 1);
    auto* exit = new QVBoxLayout;
    exit->addStretch(1);
    exit->addWidget(BitBtn4);
    bottom->addLayout(exit);

    // The conditions and the tabs scroll on a small screen; the buttons and the joined reports stay below them.
    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(GroupBox1);
    inner->addWidget(PageControl1, 1);
    auto* box = new QVBoxLayout(this);
    // Only the content part takes the extra height; the bottom row is added to the outer layout
    // and so stays visible.
    box->addWidget(new ui::ScrollingContent(content, this), 1);
    box->addLayout(bottom);
    resize(860, 820);

    // The fixed vocabulary of the grids.
    headings(StringGrid1, {QStringLiteral("Видове плащания"), QStringLiteral("Брой"), QStringLiteral("Ед. цена"),
                           QStringLiteral("Сума")});
    // 29 captions for rows 1 to 29. Their order is relied on elsewhere: the seventh is the total
    // of section I, and calculate writes the sum of rows 2 to 6 into row 7. A caption added in the
    // middle would shift every later row away from its figures.
    fill(StringGrid1, 1,
         {QStringLiteral("Първични посещ."), QStringLiteral("Прегледи по чл.154 ал.(1) т.1 от НРД"),
          QStringLiteral("На  ЗЗОЛ от 0-14 г. при специалист \"Детски болести\""),
          QStringLiteral("За специалисти \"Хирургия\", \"Ортопедия и травматология\""),
          QStringLiteral("Профилактични прегледи по програма \"Майчино здравеопазване\" "),
          QStringLiteral("Специализиран преглед по диспансерно наблюдение "), QStringLiteral("Общо по I (1+2+3+4+5)"),
          QStringLiteral("Вторични посещения"), QStringLiteral("Прегледи по чл.154 ал.(1) т.1 от НРД"),
          QStringLiteral("На  ЗЗОЛ от 0-14 г. при специалист \"Детски болести\""),
          QStringLiteral("За специалисти \"Хирургия\", \"Ортопедия и травматология\""),
          QStringLiteral("Профилактични прегледи по програма \"Майчино здравеопазване\""),
          QStringLiteral("Специализиран преглед по диспансерно наблюдение "),
          QStringLiteral("Общо по II(1+2+3+4+5):"),
          QStringLiteral("Профилактични прегледи на ЗЗОЛ до 18г. при спец. \"Детски болести\""),
          QStringLiteral("Профилактични прегледи на ЗЗОЛ над 18г. от рискови групи"),
          QStringLiteral("Информация за броя на лицата по Наредба №39 от 16.11.2004 г. на МЗ"),
          QStringLiteral("Брой диспансеризирани ЗЗОЛ по заболявания към края на отчетния период"),
          QStringLiteral("Брой новозаписани ЗЗОЛ през отчетния период (диспансерни)"),
          QStringLiteral("Брой лица по програма \"Майчино здравеопазване\" към края на отчетния период"),
          QStringLiteral("Брой новозаписани ЗЗОЛ през отчетния период (Майчино здравеопазване)"),
          QStringLiteral("Брой лица по програма \"Детско здравеопазване\" към края на отчетния период"),
          QStringLiteral("Брой новозаписани ЗЗОЛ през отчетния период (Детски болести)."),
          QStringLiteral("Експертизна дейност, отчетена с отрязък от \" Талон за ЛКК\""),
          QStringLiteral("Брой прегледи извършени от ЛКК (председател на ЛКК)"),
          QStringLiteral("Брой прегледи извършени от ЛКК (член на ЛКК)"), QStringLiteral("Брой прегледи за подготовка за ЛКК"),
          QStringLiteral("Общо по VIII (1+2+3)"), QStringLiteral("Високоспециализирани медицински дейности")});
    // Rows 30 to 36 are the highly specialised procedures of the last run.
    fill(StringGrid1, 37,
         {QStringLiteral("Общо по ІX"), QStringLiteral("Дейност по специализиран пакет физиотерапия и рехабилитация"),
          QStringLiteral("Брой курсове (отчетени направления)"), QStringLiteral("Процедури"),
          QStringLiteral("Процедури по група 1"), QStringLiteral("Процедури по група 2"),
          QStringLiteral("Процедури по група 3"), QStringLiteral("Общо процедури (2.1.+2.2.+2.3.)"),
          QStringLiteral("Заключителен преглед"), QStringLiteral("Всичко по \"Физиотерапия и рехабилитация\""),
          QStringLiteral("Всичко по спецификация (I+II+III+ІV+VІ+VІІ+VІІІ+ІХ+Х):"),
          QStringLiteral("Прегледи по реда на чл.142, ал.3 от НРД 2012г"), QStringLiteral("Първични посещения"),
          QStringLiteral("Вторични посещения")});

    headings(StringGrid2, {QStringLiteral("Регулативни стандарти за направления"), QStringLiteral("За месец"),
                           QStringLiteral("тримесечие")});
    // Rows 1 to 22, in the order that the grid rows in the referral table of the papers refer to.
    fill(StringGrid2, 1,
         {QStringLiteral("Издадени направления бланка МЗ-НЗОК № 3 за :"),
          QStringLiteral("3 за ЗЗОЛ с остро заболяване (тип 1)"), QStringLiteral("3 за ЗЗОЛ с хронично заболяване (тип 2)"),
          QStringLiteral("3 за ЗЗОЛ за диспансерно наблюдение тип (4)"),
          QStringLiteral("Издадени направления бланка МЗ-НЗОК № 3А"), QStringLiteral("3А за ЗЗОЛ с остро заболяване (тип 1)"),
          QStringLiteral("3А за ЗЗОЛ с хронично заболяване (тип 2)"),
          QStringLiteral("3А за ЗЗОЛ за диспансерно наблюдение тип (4)"),
          QStringLiteral("3А за За медицинска експертиза (тип 6)"),
          QStringLiteral("3А за За профилактика на рискови групи  (тип 7)"), QStringLiteral("Подготовка за ТЕЛК (тип 13)"),
          QStringLiteral("Издадени направления бланка МЗ-НЗОК № 4 за :"),
          QStringLiteral("4 за ЗЗОЛ с остро заболявания (тип 1)"), QStringLiteral("4 за ЗЗОЛ с хронично заболяване (тип2)"),
          QStringLiteral("4 за ЗЗОЛ за диспансерно наблюдение (тип 4)"),
          QStringLiteral("4 за За медицинска експертиза (тип 6)"),
          QStringLiteral("4 за За профилактика на рискови групи (тип 7)"),
          QStringLiteral("4 По програма \"Майчино здравеопазване\"(тип 9)"),
          QStringLiteral("4 По програма \"Детско здравеопазване\" (тип 10)"), QStringLiteral("4 Подготовка за ТЕЛК (тип 13)"),
          QStringLiteral("Издадени направления извън регулативни стандарти"),
          QStringLiteral("Издадени талони  бланка МЗ-НЗОК № 6 за медицинска експертиза")});

    headings(StringGrid3, {QStringLiteral("Видове дейност"), QStringLiteral("Брой")});
    // The financial report numbers its lines by counting, so these 12 captions must keep the same
    // order as its own list.
    fill(StringGrid3, 1,
         {QStringLiteral("Първични посещения вкл. т.1 и т.3 от спецификацията"),
          QStringLiteral("Вторични посещения вкл. т.1 и т.3 от спецификацията"),
          QStringLiteral("Профилактични прегледи на ЗЗОЛ над 18г. от рискови групи"),
          QStringLiteral("Специализиран преглед по диспансерно наблюдение на ЗЗОЛ"),
          QStringLiteral("Дейност по медицинска експертиза"), QStringLiteral("Високоспециализирани медицински дейности"),
          QStringLiteral("Дейност по специализиран пакет физиотерапия и рехабилитация"),
          QStringLiteral("Всичко посещения на ЗЗОЛ (I+II+III+IV+V+VI+VII)"), QStringLiteral("в т.ч брой прегледани "),
          QStringLiteral("         жени над 60г."), QStringLiteral("         мъже над 63г."),
          QStringLiteral("От тях освободени от потребителска такса")});

    headings(StringGrid4, {QStringLiteral("Суми по чл. 37 от ЗЗО"), QStringLiteral("Брой"), QStringLiteral("Ед. цена"),
                           QStringLiteral("Сума")});
    fill(StringGrid4, 1,
         {QStringLiteral("Потребителска такса от ЗЗОЛ, 60г. за жените и 63г. за мъжете"),
          QStringLiteral("Стойност платена от ЗЗОЛ"), QStringLiteral("Стойност дължима от РЗОК")});
    // Fixed texts with a decimal comma, as the fund's form states them.
    setCell(StringGrid4, 2, 1, QStringLiteral("2,40"));
    setCell(StringGrid4, 2, 2, QStringLiteral("1,00"));
    // The first price is the sum of the other two: 1,00 + 1,40 = 2,40. With the same count in all
    // three rows, the first sum is therefore also the sum of the other two. With a count of 10
    // that is 24 = 10 + 14.
    setCell(StringGrid4, 2, 3, QStringLiteral("1,40"));

    const StatementPeriod period = StatementPeriod::byDefault(today);
    DateTimePicker1->setDate(period.from);
    DateTimePicker2->setDate(period.to);
    DateTimePicker4->setDate(period.quarterFrom);
    // The quarter ends with the reported period, not with the calendar quarter, so its column
    // accumulates from the quarter's start up to the period's last day.
    DateTimePicker5->setDate(period.to);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(false); });
    // Shares the handler of the statement; the argument true selects one doctor's report.
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn3Click(true); });
    connect(BitBtn11, &QPushButton::clicked, this, [this] { BitBtn11Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn9Click(); });
}

// Each show event puts the delivery date back to today and returns to the first tab. The periods
// and the grids are left alone.
void TSpecZaMed::showEvent(QShowEvent* e)
{
    DateTimePicker3->setDate(QDate::currentDate());
    PageControl1->setCurrentIndex(0);
    QWidget::showEvent(e);
}

// Reads the practice's unit prices into column 2 of the payment grid. It touches only the rows
// named in kPrices and raises a DbError to the caller, which reports it.
void TSpecZaMed::SetPriceSimp()
{
    // Prices are money: read exactly, never through a double.
    db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
    db::Query q(dm_.SanvoroDB, tra);
    // Set before the query is opened, so the values are already fetched in exact form.
    q.setExactDecimals(true);
    QStringList columns;
    // The column list comes from the same table as the loop that reads the fields, so a new price
    // needs only one new entry there.
    for (const auto& p : kPrices) columns << QString::fromLatin1(p.column);
    q.setSql(QStringLiteral("SELECT FIRST 1 %1 FROM COMMONDATA").arg(columns.join(QStringLiteral(", "))));
    q.open();
    // Without a settings row nothing is written. A column that yields no number is skipped in the
    // same way, and its cell keeps the text it had.
    if (!q.eof())
        for (const auto& p : kPrices)
            if (const auto price = StatementNumber::fromDatabase(q.field(QString::fromLatin1(p.column))))
                setCell(StringGrid1, 2, p.row, numbers_.money(*price));
    q.close();
    tra.commit();
}

// Counts first, then prices, each with its own message on failure. The warning label is shown
// before the work and hidden only after both succeeded, so after an error it stays as a sign that
// the grids are not complete.
void TSpecZaMed::BitBtn1Click()
{
    Label7->show();
    // The count runs in this same handler, so the event loop cannot paint in the meantime. Without
    // the immediate repaint the label would appear only after the work was done.
    Label7->repaint();
    SpecialistPeriod period{DateTimePicker1->date(), DateTimePicker2->date(), DateTimePicker4->date(),
                            DateTimePicker5->date()};
    SpecialistCounts counts;
    try {
        counts = SpecialistFigures(dm_.SanvoroDB).count(period, CommonVar.DoctorId, CommonVar.SpecialtyCode);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Справката не е изчислена!\n%1").arg(QString::fromUtf8(e.what())));
        // Leaves before writeCounts, so the grids keep their earlier contents while the label
        // stays visible.
        return;
    }
    // Written before the prices are read, so the counts remain usable when the prices fail. The
    // two do not disturb each other: writeCounts sets prices only in the procedure rows,
    // SetPriceSimp only in the others.
    writeCounts(counts);
    try {
        SetPriceSimp();
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Цените не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    Label7->hide();
    // Procedures that found no row would be missing from the totals as well, so they are named to
    // the user. This comes last, when the run itself is complete.
    if (!counts.beyondRows.isEmpty())
        ui::showMessage(kCaption, QStringLiteral("Високоспециализираните дейности са повече от редовете на спецификацията."
                                                 " Не са включени:\n%1")
                                      .arg(counts.beyondRows.join(QLatin1Char('\n'))));
}

// Puts the result of a count into the grids. With group set, procedures are shown by code alone
// and the financial report's grids are left untouched.
void TSpecZaMed::writeCounts(const SpecialistCounts& c, bool group)
{
    // Nought goes into rows 1 to 47 first, so a row that has no entry in c.grid1 shows 0 and not
    // the count of an earlier run.
    for (int r = 1; r <= 47; ++r) setCell(StringGrid1, 1, r, numbers_.count(0));
    for (const auto& [row, n] : c.grid1) setCell(StringGrid1, 1, row, numbers_.count(n));
    // Rows of this run's procedures; a row left over keeps nothing of a procedure of an earlier run.
    for (int i = 0; i < SpecialistCounts::kHighlySpecialisedRows; ++i) {
        const int row = 30 + i;
        if (i < c.highlySpecialised.size()) {
            const HighlySpecialised& h = c.highlySpecialised[i];
            // This caption also decides the print: a row with an empty caption prints as crosses.
            setCell(StringGrid1, 0, row, group ? h.code : h.code + QLatin1Char(' ') + h.name);
            setCell(StringGrid1, 1, row, numbers_.count(h.sheets));
            // A procedure without a price gets an empty cell, not a nought. calculate then finds
            // no price and forms no product for the row.
            setCell(StringGrid1, 2, row, h.price ? numbers_.money(*h.price) : QString());
        } else {
            setCell(StringGrid1, 0, row, QString());
            setCell(StringGrid1, 2, row, QString());
        }
        // Has to be emptied in every run, because calculate keeps the old sum of a row that lacks
        // a price. Without this, the amount of an earlier procedure would stay and enter the total
        // in row 37.
        setCell(StringGrid1, 3, row, QString());
    }
    // Fills one column of StringGrid2 from two maps keyed by row. Money is written after the
    // counts, so a row found in both shows the money. Rows found in neither keep their text.
    auto standards = [&](int column, const std::map<int, qint64>& counts, const std::map<int, Decimal>& money) {
        for (const auto& [row, n] : counts) setCell(StringGrid2, column, row, numbers_.count(n));
        for (const auto& [row, s] : money) setCell(StringGrid2, column, row, numbers_.money(s));
    };
    standards(1, c.standardsMonth, c.moneyMonth);
    standards(2, c.standardsQuarter, c.moneyQuarter);
    if (group) return;
    for (const auto& [row, n] : c.grid3) setCell(StringGrid3, 1, row, numbers_.count(n));
    // The same count goes into all three fee rows; only their fixed prices differ.
    for (int r = 1; r <= 3; ++r) setCell(StringGrid4, 1, r, numbers_.count(c.feeCount));
}

// Works on text copies of the two grids, not on the widgets, and needs all the rows up to 47 with
// four columns each. The order is products, section totals, then overall totals, since each step
// reads the sums that the one before wrote.
void TSpecZaMed::calculate(const StatementNumber& n, TextGrid& g, TextGrid& g4)
{
    // Products, exact; a row without a count or a price keeps its sum.
    for (int r = 1; r <= 47 && r < g.size(); ++r) {
        const auto count = n.value(g[r].value(1));
        const auto price = n.value(g[r].value(2));
        // This lets the user type a sum by hand for a row that has no count or no price. An empty
        // cell is skipped, whereas a count of 0 is a number and gives the product 0.
        if (!count || !price) continue;
        // With a count of 12 and a price of 20.50 the sum becomes 246.00. If no product can be
        // formed, the old sum stays.
        if (const auto product = StatementNumber::product(*count, *price)) g[r][3] = n.money(*product);
    }
    // For adding up, an empty or unreadable cell counts as nought and does not stop the total.
    auto valueOr0 = [&](const QString& cell) { return n.value(cell).value_or(Decimal()); };
    // Adds the counts and sums of the rows first to last, both included, into another row. The
    // price cell is not touched, and the row for the result must lie outside the range or it would
    // add itself.
    auto subtotal = [&](int row, int first, int last) {
        Decimal counts, money;
        for (int r = first; r <= last; ++r) {
            counts += valueOr0(g[r].value(1));
            money += valueOr0(g[r].value(3));
        }
        // Typed counts of 2.5 and 1.4 add up to 3.9 and show as 3. The cut is made once, on the
        // total, not on each row.
        g[row][1] = n.count(counts.truncated());  // whole visits: the fraction is cut off toward nought
        g[row][3] = n.money(money);
    };
    // Row 7 is the total of the first visits in rows 2 to 6. These calls must come before rows 46
    // and 47 are formed, which read the totals back from the cells.
    subtotal(7, 2, 6);
    subtotal(14, 9, 13);
    subtotal(28, 25, 27);
    subtotal(37, 30, 36);
    subtotal(44, 41, 43);
    // Adds the sums of single rows chosen by number, where subtotal needs an unbroken range.
    auto money = [&](std::initializer_list<int> rows) {
        Decimal s;
        for (int r : rows) s += valueOr0(g[r].value(3));
        return s;
    };
    // Physiotherapy in all: the procedures' total in row 44 plus the final examination in row 45.
    // Row 47 needs this result, so it comes first.
    g[46][3] = n.money(money({44, 45}));
    // Takes the section totals and the two single-line sections 15 and 16. Rows 44 and 45 are not
    // listed, because they are already contained in row 46 and would count twice.
    g[47][3] = n.money(money({7, 14, 15, 16, 28, 37, 46}));

    for (int r = 1; r <= 3 && r < g4.size(); ++r) {
        // Unlike the payment rows, a missing count or price gives 0 here, so all three sums are
        // rewritten each time.
        const auto product = StatementNumber::product(valueOr0(g4[r].value(1)), valueOr0(g4[r].value(2)));
        g4[r][3] = n.money(product.value_or(Decimal()));
    }
}

// Reads the grids, calculates on the copies and writes both back. If no counts are present it
// stops before anything is changed.
void TSpecZaMed::BitBtn2Click()
{
    TextGrid g1 = TStandReg::texts(StringGrid1);
    // Sums over a grid without a single count would print as a statement of nothing at all.
    const bool counted = std::any_of(g1.begin() + std::min<qsizetype>(1, g1.size()), g1.end(),
                                     [](const QStringList& row) { return !row.value(1).trimmed().isEmpty(); });
    // Any text that is not blank in column 1 below the titles is enough. A grid full of noughts
    // from a run passes; only one that was never filled is refused.
    if (!counted) {
        ui::showMessage(kCaption, QStringLiteral("Бройките не са изчислени! Натиснете първо „Справка инд. практ.“ "
                                                 "или въведете бройките в таблицата."));
        return;
    }
    TextGrid g4 = TStandReg::texts(StringGrid4);
    calculate(numbers_, g1, g4);
    // The results go back only now, after both grids have been worked out.
    TStandReg::setTexts(StringGrid1, g1);
    TStandReg::setTexts(StringGrid4, g4);
}

// Collects everything a paper needs: conditions from the widgets, figures from the grids, practice
// data from the database. On false the user has already seen the message and d is only partly
// filled, so the callers print nothing.
bool TSpecZaMed::gatherPaper(SpecialistPaperData& d)
{
    const auto date = [](const QDateEdit* p) { return text::shortDate(p->date()); };
    StatementPaperData& c = d.common;
    c.invoice = Edit1->text();
    c.periodFrom = date(DateTimePicker1);
    c.periodTo = date(DateTimePicker2);
    // The numbers of the boxes do not follow the order on the form: CheckBox3 is the current one,
    // CheckBox1 debit and CheckBox2 credit.
    c.current = CheckBox3->isChecked();
    c.debit = CheckBox1->isChecked();
    c.credit = CheckBox2->isChecked();
    c.noticeNumber = Edit2->text();
    c.noticeDate = Edit3->text();
    d.delivery = date(DateTimePicker3);
    // The main window's caption names the active doctor.
    d.doctorCaption = parentWidget() ? parentWidget()->window()->windowTitle() : QString();
    // The grids are copied as they stand. Counts changed since the last calculation therefore
    // print beside the older sums until BitBtn2Click runs again.
    d.grid1 = TStandReg::texts(StringGrid1);
    d.grid2 = TStandReg::texts(StringGrid2);
    d.grid3 = TStandReg::texts(StringGrid3);
    d.grid4 = TStandReg::texts(StringGrid4);
    try {
        d.readPractice(dm_.SanvoroDB, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Данните за отчетите не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

// Prints the statement or, with oneDoctor, the report of one doctor; both come from the same
// gathered data.
void TSpecZaMed::BitBtn3Click(bool oneDoctor)
{
    SpecialistPaperData d;
    if (!gatherPaper(d)) return;
    // The message does not stop the print: specialityText returns an empty text for such a code,
    // so the paper comes out with that field blank. A code that is missing altogether gives no
    // message.
    if (SpecialistPapers::speciality(d) == SpecialistPapers::Speciality::Invalid)
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Грешно въведен код на специалност в меню 'Служебни данни'/'Данни за отчетите'!"));
    present(SpecialistPapers::statement(d, oneDoctor), true);
}

// Makes no check of the speciality, because the financial report does not print it. The window is
// not minimised for this paper.
void TSpecZaMed::BitBtn11Click()
{
    SpecialistPaperData d;
    if (!gatherPaper(d)) return;
    present(SpecialistPapers::financial(d), false);
}

// Shows a finished form. When showPaper is set, it receives the form in place of the preview;
// minimising and restoring happen in both cases.
void TSpecZaMed::present(const report::ReportForm& form, bool minimise)
{
    // Done before the preview opens, as this window is set to stay on top and would otherwise
    // cover it.
    if (minimise) showMinimized();
    if (showPaper) {
        showPaper(form);
    } else {
        // The default printer: these papers ignore the workstation's printer choices and direct printing.
        previewOpen_ = true;
        // previewOpen_ is true only while this call runs. closeEvent reads it, so it must be reset
        // as soon as the call returns.
        report::ReportPainter::preview(form, QString(), true, this);
        previewOpen_ = false;
    }
    // Restored when the preview closes, so the window is not lost behind the main window.
    if (minimise) showNormal();
}

void TSpecZaMed::closeEvent(QCloseEvent* e)
{
    // Only the preview this window opened, never another window that happens to share its title.
    if (previewOpen_) report::ReportPainter::closePreview();
    // The base class still decides about the close; this override only takes the preview down
    // first.
    QWidget::closeEvent(e);
}

// Opens a new window, with empty counts and default dates, in place of an earlier one. The main
// window is its parent and so owns it; callers must not delete the returned pointer.
TSpecZaMed* TSpecZaMed::open(QWidget* mainWindow, TDataModule1& dm)
{
    // The name has to equal the object name set in the constructor, or an earlier window would not
    // be found and two could be open together.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("SpecZaMed"));
    // The parent also matters for printing: gatherPaper takes the doctor's name from the caption
    // of the parent's window.
    auto* window = new TSpecZaMed(dm, mainWindow);
    window->show();
    centreOnMainWindow(window);
    return window;
}

}  // namespace quorvel::fundreports
