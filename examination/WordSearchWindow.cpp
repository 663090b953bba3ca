/*
 * Builds the word search window and runs its two actions, searching and printing. searchClick
 * passes the word, the chosen field and the two dates to wordSearch and keeps the answer in
 * result_, which fills the grid and the count. printClick builds its report from that same
 * result_, so paper and grid show the last search even if the inputs were edited since. A search
 * must therefore come first for the printout to hold any rows.
 */
#include "examination/WordSearchWindow.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/report/ReportPainter.h"
#include "platform/ui/Messages.h"
#include "shell/DataModule1.h"
#include "shell/FormRegistry.h"

namespace quorvel {

using namespace recordsearch;

// dm may be null; the data module is then looked up at each search, not here. Since closing
// deletes the window, it has to be created with new, and a pointer to it is dead after closing.
TWordSpravForm::TWordSpravForm(TDataModule1* dm, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), model_(new QStandardItemModel(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Справка - търсене на амб. лист по дума в него"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Търсена дума"), this), 0, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    top->addWidget(Edit1, 0, 1, 1, 3);
    auto* group = new QGroupBox(QStringLiteral("Поле от листа в което да търси"), this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* gl = new QHBoxLayout(group);
    const char* captions[4] = {"Анамнеза", "Обективно състояние", "Изследвания", "Терапия"};
    for (int i = 0; i < 4; ++i) {
        // The index fixes the meaning: field() maps positions 0 to 3 to the searched text, so
        // captions and field() must keep the same order.
        fields_[i] = new QRadioButton(QString::fromUtf8(captions[i]), group);
        fields_[i]->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        gl->addWidget(fields_[i]);
    }
    // One button has to start checked. The buttons share a parent and exclude each other, so from
    // here on exactly one is chosen.
    fields_[3]->setChecked(true);
    top->addWidget(group, 1, 0, 1, 4);
    top->addWidget(new QLabel(QStringLiteral("За периода:"), this), 2, 0);
    top->addWidget(new QLabel(QStringLiteral("От"), this), 2, 1);
    // Both ends start at today, so an untouched period covers a single day.
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit* d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    top->addWidget(DateTimePicker1, 2, 2);
    top->addWidget(new QLabel(QStringLiteral("До"), this), 3, 1);
    top->addWidget(DateTimePicker2, 3, 2);
    layout->addLayout(top);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(model_);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Брой амбулаторни листи: "), this));
    Edit2 = new QLineEdit(QStringLiteral("0"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setReadOnly(true);
    bottom->addWidget(Edit2);
    // Takes the member pointer by reference to fill it in; the order of the calls is the order of
    // the buttons in the row.
    const auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        bottom->addWidget(b);
    };
    button(BitBtn1, "BitBtn1", "Търси");
    button(BitBtn2, "BitBtn2", "Печат");
    button(BitBtn3, "BitBtn3", "Изход");
    layout->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { searchClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { printClick(); });
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
    resize(720, 520);
}

// The last return stands for the fourth button, the only one left once the other three are
// unchecked.
TextField TWordSpravForm::field() const
{
    if (fields_[0]->isChecked()) return TextField::Anamnesis;
    if (fields_[1]->isChecked()) return TextField::Condition;
    if (fields_[2]->isChecked()) return TextField::Investigations;
    return TextField::Therapy;
}

void TWordSpravForm::searchClick()
{
    // A word made of blanks counts as no word; the earlier result then stays in the grid and in
    // result_.
    const QString word = Edit1->text().trimmed();
    if (word.isEmpty()) {
        ui::showMessage(QStringLiteral("Внимание!"), kNoWordText);
        return;
    }
    // Without a module from the constructor, one must be registered as "DataModule1" by the time
    // of the search.
    TDataModule1& dm = dm_ ? *dm_ : *FormRegistry::instance().get<TDataModule1>(QStringLiteral("DataModule1"));
    result_ = wordSearch(dm.SanvoroDB, word, field(), DateTimePicker1->date(), DateTimePicker2->date());
    // clear() drops the columns and headings along with the rows, so both are set again for every
    // search.
    model_->clear();
    model_->setColumnCount(2);
    model_->setHorizontalHeaderLabels({QStringLiteral("Номер"), QString()});
    for (const QVariantList& row : result_.list.rows) {
        // value() gives an empty variant for a row that is too short, which shows as an empty
        // cell. The model takes over the new items.
        model_->appendRow({new QStandardItem(row.value(0).toString()),
                           new QStandardItem(row.value(1).toString().trimmed())});
    }
    Edit2->setText(QString::number(result_.count));
}

void TWordSpravForm::printClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Quorvel - report printing"));
    // A fixed page range for the dialog, not derived from the length of the report; it is cleared
    // again before printing.
    printer.setFromTo(1, 4);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, 4);
    if (dialog.exec() != QDialog::Accepted) return;
    // Only the number of copies of the dialog counts: every line is printed.
    const int copies = std::max(1, printer.copyCount());
    // 0 to 0 is Qt's way of saying "no range", so a choice such as pages 2 to 3 is dropped.
    printer.setFromTo(0, 0);
    // The copies are handed to print() instead. With 3 chosen, copies is 3 and the printer is back
    // at 1; leaving 3 in both places could multiply them.
    printer.setCopyCount(1);
    printer.setDocName(QStringLiteral("Quorvel - report printing"));
    report::ReportPainter::print(printForm(), printer, copies);
}

}  // namespace quorvel
