/*
 * Runs the protocol query for a date range, shows the rows in a grid and exports them to a
 * workbook. The window passes the rows to its model and also keeps a copy in a static that
 * outlives it, from which the next window starts. The export takes its rows from the window's
 * model, while the static only tells whether a list exists. Model, grid titles and sheet share one
 * column order, that of the query's fields.
 */
#include "reports/DrugProtocols.h"

#include "platform/ui/GridFit.h"
#include "platform/ui/NamedWidgets.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/office/WorkbookWriter.h"
#include "platform/ui/Messages.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvel::reports {

namespace {

// Number of query fields shown. gridTitles must have as many entries, and the sheet's headings one
// more for the running number.
constexpr int kColumns = 10;

const QStringList& gridTitles()
{
    static const QStringList titles{"ЕГН", "Име", "Презиме", "Фамилия", "Амб. лист N:",
                                    "Дата", "Протокол N:", "Код лекарство", "Наименование", "МКБ"};
    return titles;
}

// An empty string counts as missing, just like a null, so neither the grid nor the sheet gets a
// value for it.
bool present(const QVariant& v)
{
    return v.isValid() && !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// The last list run in this program, kept for the next window and its export.
std::optional<std::vector<DrugProtocolRow>>& lastList()
{
    static std::optional<std::vector<DrugProtocolRow>> rows;
    return rows;
}

}  // namespace

// The statement has to contain the named parameters BegDate and EndDate. All rows are fetched into
// memory before the query is closed and the transaction ended, so the result no longer depends on
// either.
std::vector<DrugProtocolRow> readDrugProtocols(db::Database& db, const QString& statement, const QDate& from,
                                               const QDate& to)
{
    std::vector<DrugProtocolRow> rows;
    db::Transaction tra(db, db::TransactionParams::snapshotReport());
    tra.start();
    db::Query q(db, tra);
    q.setSql(statement);
    q.bind(QStringLiteral("BegDate"), from);
    q.bind(QStringLiteral("EndDate"), to);
    q.open();
    rows = q.fetchAll();
    q.close();
    tra.rollback();
    return rows;
}

// A null pointer and an empty vector give the same sheet, with title and headings only.
void fillDrugProtocolSheet(office::Worksheet& sheet, const std::vector<DrugProtocolRow>* rows)
{
    sheet.setText(QStringLiteral("B3"), QStringLiteral("Справка за издадени лекарствени протоколи"));
    const QStringList headings{"Пореден номер", "ЕГН", "Име", "Презиме", "Фамилия", "Амб. лист N:",
                               "Дата", "Протокол N:", "Код на лекарството", "Наименоване", "МКБ"};
    for (int c = 0; c < headings.size(); ++c) sheet.setText(6, c, headings.at(c));
    if (!rows) return;

    office::CellStyle text;
    text.numberFormat = QStringLiteral("@");
    office::CellStyle date;
    // In a workbook format "mm" after the day means the month, whereas Qt's date format needs "MM"
    // for it, as in the model's data().
    date.numberFormat = QStringLiteral("dd.mm.yyyy");
    int row = 6;
    for (const DrugProtocolRow& v : *rows) {
        ++row;
        // The running number is a true number: the first line is in row 7 and gets 7 - 6 = 1.
        sheet.setNumber(row, 0, row - 6);
        // Bounded by the row's own size as well, so a row with fewer fields leaves its last cells
        // empty.
        for (int i = 0; i < kColumns && i < v.size(); ++i) {
            const QVariant& value = v.at(i);
            if (!present(value)) continue;
            // Column 0 holds the running number, so field 0 goes to column 1 and field 9 to column
            // 10.
            const int column = i + 1;
            // The stored type decides the kind of cell, so dates and integers can be sorted and
            // calculated with in the workbook. Other types, date with time included, fall to the
            // default and are written as text.
            switch (value.typeId()) {
            case QMetaType::QDate: sheet.setDate(row, column, value.toDate(), date); break;
            case QMetaType::Int:
            case QMetaType::LongLong: sheet.setNumber(row, column, value.toDouble()); break;
            // Texts stay texts: a personal number keeps its leading zero, a diagnosis code is no number.
            default: sheet.setText(row, column, value.toString(), text); break;
            }
        }
    }
}

// The swap has to stay between the two reset calls: they make attached views drop their indexes
// and read the sizes again.
void DrugProtocolModel::setRows(std::vector<DrugProtocolRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// A valid parent gives 0 because the table is flat; Qt asks models for the children of a cell too.
int DrugProtocolModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int DrugProtocolModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

// Answers the display role only. A short row or a missing value gives an empty QVariant, which the
// view shows as a blank cell.
QVariant DrugProtocolModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(rows_.size())) return {};
    const DrugProtocolRow& r = rows_.at(size_t(index.row()));
    if (index.column() >= r.size() || !present(r.at(index.column()))) return {};
    const QVariant& v = r.at(index.column());
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return v.toString();
}

QVariant DrugProtocolModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < kColumns)
        return gridTitles().at(section);
    // Row headings and the other roles are left to the base class, which numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The window deletes itself on close, so it has to be created with new, and the caller must not
// use the pointer after that. The database is held by reference and has to outlive it.
TSprMedProt::TSprMedProt(db::Database& db, QString statement, QWidget* parent, const QDate& today)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), db_(db), statement_(std::move(statement)), today_(today)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Справка за издадени лекарствени протоколи"));
    resize(1000, 460);

    GroupBox1 = new QGroupBox(QStringLiteral("Условие"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    const auto picker = [&](const char* name) {
        QDateEdit* p = ui::datePicker(GroupBox1, name);
        p->setDate(today);
        return p;
    };
    DateTimePicker1 = picker("DateTimePicker1");
    DateTimePicker2 = picker("DateTimePicker2");
    const auto button = [&](const char* name, const QString& text) { return ui::button(GroupBox1, name, text); };
    BitBtn1 = button("BitBtn1", QStringLiteral("Справка"));
    BitBtn3 = button("BitBtn3", QStringLiteral("Експорт"));
    BitBtn2 = button("BitBtn2", QStringLiteral("Изход"));
    auto* conditions = new QHBoxLayout(GroupBox1);
    conditions->addWidget(new QLabel(QStringLiteral("От:"), GroupBox1));
    conditions->addWidget(DateTimePicker1);
    conditions->addWidget(new QLabel(QStringLiteral("До:"), GroupBox1));
    conditions->addWidget(DateTimePicker2);
    conditions->addStretch();
    conditions->addWidget(BitBtn1);
    conditions->addWidget(BitBtn3);
    conditions->addWidget(BitBtn2);

    GroupBox2 = new QGroupBox(QStringLiteral("Резултат"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    DBGrid1 = new QTableView(GroupBox2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new DrugProtocolModel(this);
    // Starts from the list of an earlier window, if there is one. The model gets its own copy, so
    // a later run in another window does not change this grid.
    if (lastList()) model_->setRows(*lastList());
    DBGrid1->setModel(model_);
    DBGrid1->setColumnWidth(7, 78);
    ui::widenColumnsToTexts(DBGrid1);  // no heading cut: the grid scrolls sideways instead
    auto* result = new QVBoxLayout(GroupBox2);
    result->addWidget(DBGrid1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2, 1);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { runList(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { exportList(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
}

// Clears only the kept copy. A window already open still shows its rows, but its export then
// writes the headings alone.
void TSprMedProt::forgetLastList()
{
    lastList().reset();
}

// Showing the window again puts both pickers back to the day given at construction, so a range
// chosen earlier does not survive hiding.
void TSprMedProt::showEvent(QShowEvent* event)
{
    DateTimePicker1->setDate(today_);
    DateTimePicker2->setDate(today_);
    QWidget::showEvent(event);
}

void TSprMedProt::runList()
{
    try {
        auto rows = readDrugProtocols(db_, statement_, DateTimePicker1->date(), DateTimePicker2->date());
        // Reached only after a successful read: on a DbError the kept list and the grid both stay
        // as they were. The copy has to come before the move in the next line, which empties rows.
        lastList() = rows;
        model_->setRows(std::move(rows));
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание"),
                        QStringLiteral("Протоколите не можаха да бъдат прочетени: %1").arg(e.message()));
    }
}

void TSprMedProt::exportList()
{
    office::WorkbookWriter book;
    // Exports the rows of the last list in the grid, not a fresh read for the dates now in the
    // pickers.
    fillDrugProtocolSheet(book.sheet(0), lastList() ? &model_->rows() : nullptr);
    QString path, error;
    if (!book.saveAsNewExport(QStringLiteral("Лекарствени протоколи"), &path, &error)) {
        ui::showMessage(QStringLiteral("Внимание"), error);
        return;
    }
    office::WorkbookWriter::openInDesktop(path);
}

}  // namespace quorvel::reports
