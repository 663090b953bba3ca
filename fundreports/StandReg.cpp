/*
 * Builds and runs a tabbed statement window whose grids hold captions, counts, prices and sums as
 * plain cell texts. The constructor lays out the tabs, writes the captions, reads the prices and
 * sets the default period. After that the user drives separate steps: counting fills the count
 * columns, calculating works out the sums from the cells, and printing copies the cells into a
 * paper. The cells are the shared state, so text typed over a figure goes into the next
 * calculation and print, and the sums follow new counts only after another calculation.
 */
#include "fundreports/StandReg.h"

#include "fundreports/CommonPatientForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "fundreports/StatementFigures.h"
#include "fundreports/StatementPapers.h"
#include "fundreports/StatementPeriod.h"
#include "patients/FieldFilters.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportPainter.h"
#include "platform/text/Formats.h"
#include "platform/ui/GridFit.h"
#include "platform/ui/Messages.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/ui/Windows.h"
#include "shell/CommonVar.h"
#include "shell/DataModule1.h"

namespace quorvel::fundreports {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kBusy = QStringLiteral("Внимание обработката не е завършила!");
// The leading spaces push the word to the right within the caption column. Two grids use it for
// their closing row.
const QString kTotal = QStringLiteral("                 Общо:  ");

// A null name is for plain captions that no code looks up by object name.
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Starts without text and so takes no notice until the code writes a message into it.
QLabel* redLine(QWidget* parent, const char* name)
{
    QLabel* l = label(parent, name, QString());
    l->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    return l;
}

// An editable grid of the window: the first row and column hold headings and captions on a grey ground, every
// cell can be typed over.
QTableWidget* grid(QWidget* parent, const char* name, int columns, int rows, std::initializer_list<int> widths,
                   bool smallFont = false)
{
    // QTableWidget takes rows before columns, while this helper takes columns first, in the order
    // of cell() and setCell().
    auto* g = new QTableWidget(rows, columns, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    // The constructor repeats this height of 18 in the fixed heights of StringGrid6 and
    // StringGrid7, so the numbers have to change together.
    g->verticalHeader()->setDefaultSectionSize(18);
    g->verticalHeader()->setMinimumSectionSize(18);
    if (smallFont) {
        QFont f = g->font();
        f.setPointSizeF(f.pointSizeF() * 0.85);
        g->setFont(f);
    }
    int c = 0;
    for (int w : widths) g->setColumnWidth(c++, w);
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) {
            // Every cell gets its item at once, which gives row 0 and column 0 their grey ground.
            // The table owns the items from setItem() on.
            auto* item = new QTableWidgetItem;
            if (r == 0 || k == 0) item->setBackground(QColor(0xe4, 0xe4, 0xe4));
            g->setItem(r, k, item);
        }
    return g;
}

// Writes downwards from firstRow: with firstRow 1 the first text lands just under the headings and
// the n-th text in row n, which is how the row numbers elsewhere in this code match the captions.
void fill(QTableWidget* g, int column, int firstRow, const QStringList& texts)
{
    for (int i = 0; i < texts.size(); ++i) TStandReg::setCell(g, column, firstRow + i, texts[i]);
}

void headings(QTableWidget* g, const QStringList& texts)
{
    for (int c = 0; c < texts.size(); ++c) TStandReg::setCell(g, c, 0, texts[c]);
}

QDateEdit* picker(QWidget* parent, const char* name, const QDate& date)
{
    QDateEdit* d = ui::datePicker(parent, name);
    d->setDate(date);
    return d;
}

// The widgets come in with the tab as their parent. Adding them to this layout moves them under
// the new widget, which has no parent itself until the caller adds it to the tab's layout. The
// stretch at the end keeps them together on the left.
QWidget* row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) l->addWidget(x);
    if (stretch) l->addStretch(1);
    return w;
}

}  // namespace

// Column comes before row here, the reverse of QTableWidget::item(). A cell without an item counts
// as empty.
QString TStandReg::cell(const QTableWidget* grid, int column, int row)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Makes the item when the cell has none, so callers need not prepare the grid. An item made here
// has the default ground, without the grey of the caption cells.
void TStandReg::setCell(QTableWidget* grid, int column, int row, const QString& text)
{
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

// Headings and captions are copied too, so a row and column number means the same in the copy,
// read as out[row][column], as in the grid.
TextGrid TStandReg::texts(const QTableWidget* grid)
{
    TextGrid out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList line;
        for (int c = 0; c < grid->columnCount(); ++c) line << cell(grid, c, r);
        out << line;
    }
    return out;
}

// Stops at the smaller of the two sizes: surplus texts are dropped and grid cells without a
// counterpart keep theirs. Cells that already show the right text are not touched.
void TStandReg::setTexts(QTableWidget* grid, const TextGrid& texts)
{
    for (int r = 0; r < texts.size() && r < grid->rowCount(); ++r)
        for (int c = 0; c < texts[r].size() && c < grid->columnCount(); ++c)
            if (cell(grid, c, r) != texts[r][c]) setCell(grid, c, r, texts[r][c]);
}

// The order of the steps matters. The grids must exist before they are captioned, the captions
// must be in before the columns are widened to them, and the widening must be done before the
// window gets its fixed size. Prices and dates only need their widgets.
TStandReg::TStandReg(TDataModule1& dm, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dm_(dm)
{
    setObjectName(QStringLiteral("StandReg"));
    setWindowTitle(QStringLiteral("Спецификация"));
    // The window destroys itself once closed, so a pointer got from open() must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);

    // Above the tabs.
    DateTimePicker2 = picker(this, "DateTimePicker2", today);
    DateTimePicker3 = picker(this, "DateTimePicker3", today);
    Label9 = label(this, "Label9", QStringLiteral("Период за който се генерира отчета"));
    Edit1 = ui::lineEdit(this, "Edit1", 30);
    Label3 = redLine(this, "Label3");
    Button1 = ui::button(this, "Button1", QStringLiteral("Изход"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // "Спецификация"
    auto* tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    // One heading row and 33 captions make the 34 rows. A longer list of captions needs a larger
    // number here as well, or the last ones fall outside the grid.
    StringGrid1 = grid(tab1, "StringGrid1", 4, 34, {220, 136, 141, 69});
    BitBtn3 = ui::button(tab1, "BitBtn3", QStringLiteral("Спецификация"));
    BitBtn4 = ui::button(tab1, "BitBtn4", QStringLiteral("Изчисли"));
    BitBtn2 = ui::button(tab1, "BitBtn2", QStringLiteral("Печат Спецификация"));
    BitBtn1 = ui::button(tab1, "BitBtn1", QStringLiteral("Печат Опис"));
    CheckBox3 = ui::checkBox(tab1, "CheckBox3", QStringLiteral("текуща"));
    CheckBox1 = ui::checkBox(tab1, "CheckBox1", QStringLiteral("дебитно"));
    CheckBox2 = ui::checkBox(tab1, "CheckBox2", QStringLiteral("кредитно"));
    Edit3 = ui::lineEdit(tab1, "Edit3", 20);
    Edit4 = ui::lineEdit(tab1, "Edit4", 20);
    Label27 = redLine(tab1, "Label27");
    {
        auto* l = new QVBoxLayout(tab1);
        l->addWidget(StringGrid1, 1);
        l->addWidget(Label27);
        l->addWidget(row({CheckBox3, CheckBox1, CheckBox2, label(tab1, nullptr, QStringLiteral("известие N:")), Edit3,
                          label(tab1, nullptr, QStringLiteral("дата на известие")), Edit4}));
        l->addWidget(row({BitBtn3, BitBtn4, BitBtn2, BitBtn1}));
    }
    PageControl1->addTab(tab1, QStringLiteral("Спецификация"));

    // "Корекция"
    auto* tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    DateTimePicker4 = picker(tab2, "DateTimePicker4", today);
    DateTimePicker5 = picker(tab2, "DateTimePicker5", today);
    DateTimePicker6 = picker(tab2, "DateTimePicker6", today);
    DateTimePicker7 = picker(tab2, "DateTimePicker7", today);
    StringGrid2 = grid(tab2, "StringGrid2", 7, 14, {240, 119, 124, 131, 134, 153, 100});
    StringGrid3 = grid(tab2, "StringGrid3", 3, 28, {240, 186, 149});
    BitBtn6 = ui::button(tab2, "BitBtn6", QStringLiteral("Справка"));
    BitBtn5 = ui::button(tab2, "BitBtn5", QStringLiteral("Печат корекция към спецификация"));
    BitBtn9 = ui::button(tab2, "BitBtn9", QStringLiteral("Печат корекция към опис"));
    Label28 = redLine(tab2, "Label28");
    {
        auto* l = new QVBoxLayout(tab2);
        l->addWidget(row({label(tab2, nullptr, QStringLiteral("Месец:")), label(tab2, nullptr, QStringLiteral("От")),
                          DateTimePicker4, label(tab2, nullptr, QStringLiteral("До")), DateTimePicker5}));
        l->addWidget(row({label(tab2, nullptr, QStringLiteral("Тримесечие:")), label(tab2, nullptr, QStringLiteral("От")),
                          DateTimePicker6, label(tab2, nullptr, QStringLiteral("До")), DateTimePicker7}));
        l->addWidget(StringGrid2, 2);
        l->addWidget(StringGrid3, 3);
        l->addWidget(Label28);
        l->addWidget(row({BitBtn6, BitBtn5, BitBtn9}));
    }
    PageControl1->addTab(tab2, QStringLiteral("Корекция"));

    // "Финансов отчет"
    auto* tab3 = new QWidget;
    tab3->setObjectName(QStringLiteral("TabSheet3"));
    Label1 = label(tab3, "Label1", QStringLiteral("Финансов отчет"));
    QFont big = Label1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Label1->setFont(big);
    StringGrid6 = grid(tab3, "StringGrid6", 2, 11, {220, 136});
    StringGrid7 = grid(tab3, "StringGrid7", 4, 4, {220, 92, 67, 73});
    Button2 = ui::button(tab3, "Button2", QStringLiteral("Финансов отчет"));
    BitBtn10 = ui::button(tab3, "BitBtn10", QStringLiteral("Печат финансов отчет"));
    // Rows times 18 pixels plus 4, so that the grid stands whole without scrolling: 11 rows give
    // 202 and the 4 rows of StringGrid7 give 76.
    StringGrid6->setFixedHeight(11 * 18 + 4);
    StringGrid7->setFixedHeight(4 * 18 + 4);
    {
        auto* l = new QVBoxLayout(tab3);
        l->addWidget(Label1);
        l->addWidget(StringGrid6);
        l->addWidget(StringGrid7);
        l->addStretch(1);
        l->addWidget(row({Button2, BitBtn10}));
    }
    PageControl1->addTab(tab3, QStringLiteral("Финансов отчет"));

    // "Имунизации"
    auto* tab4 = new QWidget;
    tab4->setObjectName(QStringLiteral("TabSheet4"));
    Edit2 = ui::lineEdit(tab4, "Edit2", 30);
    DateTimePicker8 = picker(tab4, "DateTimePicker8", today);
    DateTimePicker9 = picker(tab4, "DateTimePicker9", today);
    StringGrid4 = grid(tab4, "StringGrid4", 6, 12, {180, 84, 118, 104, 152, 132}, true);
    StringGrid5 = grid(tab4, "StringGrid5", 5, 8, {180, 84, 154, 136, 168}, true);
    BitBtn7 = ui::button(tab4, "BitBtn7", QStringLiteral("Справка"));
    BitBtn8 = ui::button(tab4, "BitBtn8", QStringLiteral("Печат"));
    Label29 = redLine(tab4, "Label29");
    {
        auto* l = new QVBoxLayout(tab4);
        l->addWidget(row({label(tab4, nullptr, QStringLiteral("Фактура")), Edit2, label(tab4, nullptr, QStringLiteral("От")),
                          DateTimePicker8, label(tab4, nullptr, QStringLiteral("До")), DateTimePicker9}));
        l->addWidget(StringGrid4, 3);
        l->addWidget(StringGrid5, 2);
        l->addWidget(Label29);
        l->addWidget(row({BitBtn7, BitBtn8}));
    }
    PageControl1->addTab(tab4, QStringLiteral("Имунизации"));

    auto* top = new QGridLayout;
    top->addWidget(label(this, nullptr, QStringLiteral("От")), 0, 0);
    top->addWidget(DateTimePicker2, 0, 1);
    top->addWidget(label(this, nullptr, QStringLiteral("До")), 0, 2);
    top->addWidget(DateTimePicker3, 0, 3);
    top->addWidget(label(this, nullptr, QStringLiteral("Фактура")), 0, 5);
    top->addWidget(Edit1, 0, 6);
    top->addWidget(Label9, 1, 0, 1, 4);
    // Column 4 holds nothing and takes the spare width, which pushes the invoice number to the
    // right edge.
    top->setColumnStretch(4, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label3, 1);
    bottom->addWidget(Button1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(PageControl1, 1);
    box->addLayout(bottom);

    // The fixed vocabulary of the grids.
    headings(StringGrid1, {QStringLiteral("Видове плащания"), QStringLiteral("Брой"), QStringLiteral("Ед.Цена"),
                           QStringLiteral("Сума")});
    // The order is binding: counts and prices are written by row number. The ninth caption, for
    // round-the-clock access, is row 9, where readPrices() puts OPL_NIGHT_PRICE; a caption
    // inserted above it would shift each later price against its text. The empty text keeps row 31
    // blank and the closing lines in place.
    fill(StringGrid1, 0, 1,
         {QStringLiteral("Капитационно заплащане"), QStringLiteral("ЗЗОЛ от 0 до 18г."), QStringLiteral("Лица от 0 до 1г."),
          QStringLiteral("Лица от 1 до 2г."), QStringLiteral("Лица от 2 до 7г."), QStringLiteral("Лица от 7 до 18г."),
          QStringLiteral("ЗЗОЛ от 18 до 65г."), QStringLiteral("ЗЗОЛ над 65г."),
          QStringLiteral("За постоянен денонощен достъп"), QStringLiteral("Общо"), QStringLiteral("Детско здравеопазване"),
          QStringLiteral("Брой ЗЗОЛ включени в програмата 0-1г."), QStringLiteral("Профилакт. прег.на лица 0-1г."),
          QStringLiteral("Брой ЗЗОЛ включени в програмата 1-2г."), QStringLiteral("Профилакт. прег.на лица 1-2г."),
          QStringLiteral("Профилакт. прег.на лица 2-7г."), QStringLiteral("Профилакт. прег.на лица 7-18г."),
          QStringLiteral("Имунизаций на лица 0-18г."), QStringLiteral("Общо"), QStringLiteral("Майчино здравеопазване"),
          QStringLiteral("Лица обхванати от програмата"), QStringLiteral("Профилактични прегледи"),
          QStringLiteral("Диспансерно наблюдение"), QStringLiteral("Диспансеризирани при ОПЛ"),
          QStringLiteral("Посещ. на диспансеризирани"), QStringLiteral("Профилакт. прег. на недиспанс. над 18г."),
          QStringLiteral("Имунизаций на лица над 18г."), QStringLiteral("Посещ на ЗЗОЛ от други здрав. райони"),
          QStringLiteral("Неблагоприятни условия"), QStringLiteral("Еднокр. плащ. за неблагоп. условия"), QString(),
          QStringLiteral("Бр. прегледи извън вкл. поII,III,IV,V,VI и VII"), QStringLiteral("Обща сума")});

    // The captions of the six age bands open the list of the persons behind their figure.
    new FigurePersons(*this, dm_.SanvoroDB);

    headings(StringGrid2, {QStringLiteral("Капитационно заплащане"), QStringLiteral("Брой ЗЗОЛ"),
                           QStringLiteral("Брой ЗЗОЛ след корекцията"), QStringLiteral("Новозаписани"),
                           QStringLiteral("Отписани"), QStringLiteral("Ед.цена"), QStringLiteral("Сума по корекцията")});
    // Rows 1, 6, 7 and 8 receive prices from readPrices(), so these captions must keep their
    // places. The grid has 14 rows and the captions end at row 9.
    fill(StringGrid2, 0, 1,
         {QStringLiteral("ЗЗОЛ на възраст 0-18г."), QStringLiteral("Лица от 0 до 1г."), QStringLiteral("Лица от 1 до 2г."),
          QStringLiteral("Лица от 2 до 7г."), QStringLiteral("Лица от 7 до 18г."), QStringLiteral("ЗЗОЛ от 18 до 65г."),
          QStringLiteral("ЗЗОЛ над 65г."), QStringLiteral("За денонощен достъп до медицинска помощ"), QStringLiteral("Общо")});

    headings(StringGrid3, {QStringLiteral("Регулативни стандарти за направления"), QStringLiteral("Направления за месец"),
                           QStringLiteral("Направления за тримесечие")});
    fill(StringGrid3, 0, 1,
         {QStringLiteral("Назначени направл. бл. N:3 за"), QStringLiteral("ЗЗОЛ с остро заболяване (тип 1)"),
          QStringLiteral("ЗЗОЛ с хронично заболяване (тип 2)"), QStringLiteral("ЗЗОЛ за диспансерно наб. тип (4)"),
          QStringLiteral("Профилак. на ЗЗОЛ над 18 г.(тип 7)"), QStringLiteral("Избор на спец. водещ дисп. наб. (тип 3)"),
          QStringLiteral("Преизбор на специалист по АГ (тип 11)"), QStringLiteral("Преизбор на специалист педиатър(тип 12)"),
          QStringLiteral("направления бланка  № 4 за :"), QStringLiteral("ЗЗОЛ с остро заболявания (тип 1)"),
          QStringLiteral("ЗЗОЛ с хронично заболяване(тип2)"), QStringLiteral("ЗЗОЛ за диспансерно наблюдение(тип 4)"),
          QStringLiteral("За медицинска експертиза (тип 6)"), QStringLiteral("За профилак. на ЗЗОЛ над 18 г.(тип 7)"),
          QStringLiteral("За ВСМДИ по искане на ТЕЛК,НЕЛК(тип 8)"),
          QStringLiteral("По програма \"Майчино здравеопазване\"(тип 9)"),
          QStringLiteral("По програма \"Детско здравеопазване\"(тип 10)"), QStringLiteral("Подготовка за ТЕЛК (тип 13)"),
          QStringLiteral("Издадени направления извън регулативни стандарти"),
          QStringLiteral("направления бланка МЗ-НЗОК № 3 към :"), QStringLiteral("ЗЗОЛ до 14 г. със спец. педиатър,(тип 1)"),
          QStringLiteral("Специалист АГ (тип 9)"), QStringLiteral("Спец.,\"Детско здравеопазване\"-18 г.(тип 10)"),
          QStringLiteral("Издадени талони  бланка МЗ-НЗОК № 6 за МЕ"),
          QStringLiteral("Издадени направления бланка МЗ-НЗОК № 3А за :"), QStringLiteral("ВСД с остро заболяване (тип 1)"),
          QStringLiteral("ВСД за диспансерно интердисциплинарно наблюдение")});
    // Row 19 is a second heading inside the grid: the lines from there on have column titles of
    // their own, so its two value cells hold titles and not figures.
    setCell(StringGrid3, 1, 19, QStringLiteral("За месец"));
    setCell(StringGrid3, 2, 19, QStringLiteral("С натрупване за тримесечие"));

    headings(StringGrid4, {QStringLiteral("Вид имунизации и реимунизации"), QStringLiteral("шифър"),
                           QStringLiteral("Подлежащи на имунизация"), QStringLiteral("Имунизирани"),
                           QStringLiteral("Освободени по врем. противопок."), QStringLiteral("Освободени по трай. противопок.")});
    fill(StringGrid4, 0, 1,
         {QStringLiteral("Хепатит В"), QStringLiteral("Туберкулоза /БЦЖ/"), QStringLiteral("Манту - при липса на белег от БЦЖ"),
          QStringLiteral("Полиомелит"), QStringLiteral("Дифтерия, тетанус, коклюш (ДТК)"), QStringLiteral("Дифтерия, тетанус (ДТ)"),
          QStringLiteral("Тетанус, Дифтерия (ТД)"), QStringLiteral("Тетанус (Т)"), QStringLiteral("Морбили, парорит, рубеола (МПР)"),
          QStringLiteral("Морбили, рубеола (МР)"), kTotal});
    // The codes are texts, which keeps the leading zero. The last row is the total and has no
    // code, hence the X.
    fill(StringGrid4, 1, 1,
         {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04"), QStringLiteral("05"),
          QStringLiteral("06"), QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09"), QStringLiteral("10"),
          QStringLiteral("X")});

    headings(StringGrid5, {QStringLiteral("Възраст"), QStringLiteral("Брой ЗЗОЛ"), QStringLiteral("брой профилактични прегледи"),
                           QStringLiteral("от тях ЗЗОЛ с отклонения"), QStringLiteral("от тях ЗЗОЛ с новоткрити забол.")});
    fill(StringGrid5, 0, 1,
         {QStringLiteral("от 0-1 г."), QStringLiteral("1 - 2 г."), QStringLiteral("2 - 7 г."), QStringLiteral("7 - 18 г."),
          QStringLiteral("общо от 0 до 18 г."), QStringLiteral("над 18 г."), kTotal});

    headings(StringGrid6, {QStringLiteral("Категорий ЗЗОЛ"), QStringLiteral("Брой")});
    fill(StringGrid6, 0, 1,
         {QStringLiteral("ЗЗОЛ на възраст от 18 до 65г."), QStringLiteral("в т.ч. прегледани"), QStringLiteral("жени над 60г."),
          QStringLiteral("мъже над 63г."), QStringLiteral("освободени от потребителска такса"),
          QStringLiteral("ЗЗОЛ на възраст над 65г."), QStringLiteral("в т.ч. прегледани"), QStringLiteral("жени над 65г."),
          QStringLiteral("мъже над 65г."), QStringLiteral("освободени от потребителска такса")});
    headings(StringGrid7, {QStringLiteral("Суми по член 37 от ЗЗОЛ"), QStringLiteral("Брой"), QStringLiteral("Ед. цена"),
                           QStringLiteral("Сума")});
    fill(StringGrid7, 0, 1,
         {QStringLiteral("Потребителска такса от ЗЗОЛ"), QStringLiteral("Стойност платена от ЗЗОЛ"),
          QStringLiteral("Стойност дължима от РЗОК")});
    // Fixed texts with a decimal comma, as the fund's form states them.
    fill(StringGrid7, 2, 1, {QStringLiteral("2,40"), QStringLiteral("1,00"), QStringLiteral("1,40")});
    // A caption the designed widths would cut widens its column; the window grows with the grids it shows whole.
    int grown = 0;
    // The largest growth is enough, not the sum, because these grids never stand side by side: one
    // is on the first tab and the other two lie one above the other on the third. Growths of 0, 30
    // and 12 pixels give a window 662 wide.
    for (QTableWidget* g : {StringGrid1, StringGrid6, StringGrid7}) grown = std::max(grown, ui::widenColumnsToTexts(g));
    // Their growth is left out of the window's width, as these grids may scroll: the designed
    // columns of StringGrid2 alone come to 1001 pixels.
    for (QTableWidget* g : {StringGrid2, StringGrid3, StringGrid4, StringGrid5}) ui::widenColumnsToTexts(g);
    setFixedSize(632 + grown, 615);

    // Runs after the widths are settled, so a price does not widen its column. A database error is
    // not caught here: it leaves the constructor and goes on to the caller of open().
    readPrices();

    // One default period serves three ranges: pickers 2 and 3 for the statement, 4 and 5 for the
    // month of the correction, 6 and 7 for its quarter. The quarter has its own first day but ends
    // on the same day as the month.
    const StatementPeriod period = StatementPeriod::byDefault(today);
    DateTimePicker4->setDate(period.from);
    DateTimePicker2->setDate(period.from);
    DateTimePicker6->setDate(period.quarterFrom);
    DateTimePicker7->setDate(period.to);
    DateTimePicker5->setDate(period.to);
    DateTimePicker3->setDate(period.to);

    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    // This button and Button2 on the financial tab start the same count, since one run supplies
    // the figures of both tabs.
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    // The lambda supplies the argument itself. With a direct connection the signal's own checked
    // flag would arrive as inventory.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(false); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn2Click(true); });
    connect(BitBtn10, &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    // Both correction papers share one handler, which gets the pressed button as its argument to
    // tell them apart.
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(BitBtn5); });
    connect(BitBtn9, &QPushButton::clicked, this, [this] { BitBtn5Click(BitBtn9); });
}

// Fills only the unit price columns: column 2 of StringGrid1 and column 5 of StringGrid2. Counts
// and sums stay as they are.
void TStandReg::readPrices()
{
    // Prices are money: read exactly, never through a double.
    db::Transaction tra(dm_.SanvoroDB, db::TransactionParams::report());
    db::Query q(dm_.SanvoroDB, tra);
    q.setExactDecimals(true);
    // One row of COMMONDATA is read. OPL_NIGHT_PRICE is selected once though both grids show it. A
    // column added to the tables below has to be added to this list too.
    q.setSql(QStringLiteral(
        "SELECT FIRST 1 OPL_CAPITAC_0_PRICE, OPL_CAPITAC_18_PRICE, OPL_CAPITAC_65_PRICE, OPL_NIGHT_PRICE,"
        " OPL_PROFILACT_0_PRICE, OPL_PROFILACT_1_PRICE, OPL_PROFILACT_2_PRICE, OPL_PROFILACT_7_PRICE,"
        " OPL_IMUNIZACII_PRICE, OPL_MAICHINO_PRICE, OPL_BROI_DISPANS_PRICE, OPL_NODISPANS_PRICE, OPL_OLDIMUNIZ_PRICE,"
        " OPL_OTHER_REGION_PRICE, OPL_COREC_0_PRICE, OPL_COREC_18_PRICE, OPL_COREC_65_PRICE FROM COMMONDATA"));
    q.open();
    // Without a row the price cells keep what they hold; no zero prices are written.
    if (q.eof()) return;
    // A column that yields no value gives an empty cell, so a missing price can be told from a
    // price of 0.
    auto price = [&](const char* column) -> QString {
        const auto value = StatementNumber::fromDatabase(q.field(QString::fromLatin1(column)));
        return value ? numbers_.money(*value) : QString();
    };
    // Row numbers count from the first caption as 1. Rows left out, such as the age bands in 3 to
    // 6 and the totals in 10 and 19, get no price of their own from here.
    const struct {
        int row;
        const char* column;
    } grid1[] = {{2, "OPL_CAPITAC_0_PRICE"},    {7, "OPL_CAPITAC_18_PRICE"},   {8, "OPL_CAPITAC_65_PRICE"},
                 {9, "OPL_NIGHT_PRICE"},        {13, "OPL_PROFILACT_0_PRICE"}, {15, "OPL_PROFILACT_1_PRICE"},
                 {16, "OPL_PROFILACT_2_PRICE"}, {17, "OPL_PROFILACT_7_PRICE"}, {18, "OPL_IMUNIZACII_PRICE"},
                 {22, "OPL_MAICHINO_PRICE"},    {25, "OPL_BROI_DISPANS_PRICE"}, {26, "OPL_NODISPANS_PRICE"},
                 {27, "OPL_OLDIMUNIZ_PRICE"},   {28, "OPL_OTHER_REGION_PRICE"}};
    for (const auto& p : grid1) setCell(StringGrid1, 2, p.row, price(p.column));
    const struct {
        int row;
        const char* column;
    } grid2[] = {{1, "OPL_COREC_0_PRICE"}, {6, "OPL_COREC_18_PRICE"}, {7, "OPL_COREC_65_PRICE"}, {8, "OPL_NIGHT_PRICE"}};
    for (const auto& p : grid2) setCell(StringGrid2, 5, p.row, price(p.column));
    // The query is closed before the transaction it runs in is ended.
    q.close();
    tra.commit();
}

// Counts for the period in the top pickers and the logged-in doctor, then writes the count cells.
// Sums are not worked out here: until BitBtn4Click runs, they still belong to the earlier counts.
void TStandReg::BitBtn3Click()
{
    Label27->setText(kBusy);
    // Painted at once, because the count further down runs in this same call and keeps the event
    // loop from drawing the text.
    Label27->repaint();
    ui::showMessage(kCaption, QStringLiteral("Внимание! При голям брой прегледи обработката може да отнеме 6-7 мин.! "
                                             "За да продължите натиснете Enter."));
    StatementCounts counts;
    try {
        // The cells are written only after the whole count has succeeded, so an error on the way
        // leaves the earlier figures on screen instead of a mixture.
        counts = StatementFigures(dm_.SanvoroDB).count(DateTimePicker2->date(), DateTimePicker3->date(), CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        if (e.isConnectionLost()) {
            // The shell's one way out of a lost connection: its shared routine meets the same loss and takes the
            // fatal path. Only when even that cannot reach the server does the message below stand in for it.
            try {
                if (!dm_.CommonQuery(QStringLiteral("SELECT 1 FROM RDB$DATABASE"))) return;
            } catch (const db::DbError&) {
            }
        }
        ui::showMessage(kCaption, QStringLiteral("Спецификацията не е изчислена!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    writeCounts(counts);
    Label27->clear();
}

// Rows that the counts do not name keep their text, and prices and sums are not touched. Counts
// typed by hand in the named rows are replaced.
void TStandReg::writeCounts(const StatementCounts& c)
{
    for (const auto& [row, n] : c.grid1) setCell(StringGrid1, 1, row, numbers_.count(n));
    for (const auto& [row, n] : c.grid6) setCell(StringGrid6, 1, row, numbers_.count(n));
    // The three rows describe the same fees: the full fee of 2,40 is the 1,00 paid by the patient
    // plus the 1,40 due from the fund. One count therefore serves all three; for 10 fees that
    // means 24,00 = 10,00 + 14,00.
    for (int r = 1; r <= 3; ++r) setCell(StringGrid7, 1, r, numbers_.count(c.feeCount));
}

// The sums are worked out on copies of the two grids, which calculate() changes in place, and are
// then written back. As the copies come from the cells, corrected counts and prices are taken as
// the user typed them.
void TStandReg::BitBtn4Click()
{
    TextGrid g1 = texts(StringGrid1);
    TextGrid g7 = texts(StringGrid7);
    StatementSums(numbers_).calculate(g1, g7);
    setTexts(StringGrid1, g1);
    setTexts(StringGrid7, g7);
}

namespace {

// Takes the window as it stands at the click: texts, ticks and the grids 1, 6 and 7. Nothing is
// recalculated, so a paper shows the sums of the last calculation, or the cells as typed over
// since. The practice's own details are missing here and are added by readPractice() in the
// callers.
StatementPaperData paperData(TStandReg& w)
{
    StatementPaperData d;
    d.invoice = w.Edit1->text();
    d.periodFrom = text::shortDate(w.DateTimePicker2->date());
    d.periodTo = text::shortDate(w.DateTimePicker3->date());
    d.current = w.CheckBox3->isChecked();
    d.debit = w.CheckBox1->isChecked();
    d.credit = w.CheckBox2->isChecked();
    d.noticeNumber = w.Edit3->text();
    d.noticeDate = w.Edit4->text();
    d.grid1 = TStandReg::texts(w.StringGrid1);
    d.grid6 = TStandReg::texts(w.StringGrid6);
    d.grid7 = TStandReg::texts(w.StringGrid7);
    return d;
}

}  // namespace

// One handler for two papers: false prints the statement and true the inventory list, both from
// the same data. If the practice cannot be read, nothing is shown, so no paper appears without its
// details.
void TStandReg::BitBtn2Click(bool inventory)
{
    StatementPaperData d = paperData(*this);
    try {
        d.readPractice(dm_.SanvoroDB, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Данните за отчетите не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    present(StatementPapers::statement(d, inventory));
}

// Goes the same way as the statement papers, but hands the data to the financial report. The
// period and grids come from the same snapshot, so the dates are those above the tabs.
void TStandReg::BitBtn10Click()
{
    StatementPaperData d = paperData(*this);
    try {
        d.readPractice(dm_.SanvoroDB, CommonVar.DoctorId);
    } catch (const db::DbError& e) {
        ui::showMessage(kCaption, QStringLiteral("Данните за отчетите не са прочетени!\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    present(StatementPapers::financial(d));
}

// The common last step of the papers printed from this code. A set showPaper receives the finished
// form and the preview is left out, so previewOpen_ stays down on that path.
void TStandReg::present(const report::ReportForm& form)
{
    if (showPaper) {
        showPaper(form);
        return;
    }
    // The default printer: these papers ignore the workstation's printer choices.
    previewOpen_ = true;
    // previewOpen_ is up only while this call runs. closeEvent() reads it to learn whether there
    // is a preview of this window to close, so the flag has to be set before the call and cleared
    // after it.
    report::ReportPainter::preview(form, QString(), true, this);
    previewOpen_ = false;
}

void TStandReg::showEvent(QShowEvent* e)
{
    // The window comes up on the first tab, whichever one was current before it was hidden.
    PageControl1->setCurrentIndex(0);
    QWidget::showEvent(e);
}

void TStandReg::closeEvent(QCloseEvent* e)
{
    // Only the preview this window opened, never another window that happens to share its title.
    if (previewOpen_) report::ReportPainter::closePreview();
    // The base class accepts the close, and with WA_DeleteOnClose that leads to the window's
    // deletion, so the preview has to be dealt with before this line.
    QWidget::closeEvent(e);
}

// Opens a fresh window each time, so captions, prices and the default period are read anew and
// figures typed into an earlier one are gone.
TStandReg* TStandReg::open(QWidget* mainWindow, TDataModule1& dm)
{
    // Finds the earlier window by its object name. The text must match the name set in the
    // constructor, or old windows would pile up under the main one.
    ui::freeChildrenNamed(mainWindow, QStringLiteral("StandReg"));
    // The main window is the parent and owns it, so it also goes when the main window is
    // destroyed, if the user has not closed it by then.
    auto* window = new TStandReg(dm, mainWindow);
    window->show();
    centreOnMainWindow(window);
    return window;
}

}  // namespace quorvel::fundreports
