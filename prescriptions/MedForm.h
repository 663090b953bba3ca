#pragma once
// The drug list window "Medicine": the fund's active drugs as the drug table holds them, in a grid that edits them
// in place, with a find box that positions the grid by trade name or by the fund's drug code.
//
// The window reads and writes in a transaction of its own on the main database, never in the data module's, so a
// prescription or an examination open beside it keeps its unsaved work. Each change is committed when its row is
// left, and only while the stored columns it changes are still the ones the window read (checked on the locked
// row): several workstations share the drug table.

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QSize>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace quorvel {

namespace db {
class Database;
class Table;
class Transaction;
}  // namespace db

class TClickLabel;

namespace medicinelist {

// One grid column: the MEDLIST column, its title, its width in pixels (0: the grid's standard width) and the
// longest text the column stores.
struct Column {
    const char* field;
    const char* title;
    int width;
    int maxLength;
};
const std::vector<Column>& columns();

// Where the grid and "Изход" go for a window of this outer size (frame included).
struct Layout {
    QSize grid;
    int exitLeft;
};
Layout layoutFor(const QSize& outer);

// A column's widths: what shows its texts on one line, and the least it may take with its texts on two lines (the
// same for a column whose texts do not wrap).
struct ColumnFit {
    int natural;
    int least;
};
// The columns' widths within room: each its natural width while they fit together; otherwise the columns that may
// wrap give up width in proportion to what each can spare, none below its least (the grid then scrolls sideways).
std::vector<int> fitWidths(const std::vector<ColumnFit>& columns, int room);

// The message of a delete refused because the drug is in use.
extern const QString kInUseMessage;

// Whether a prescription line, a drug protocol or a diagnosis or speciality relation names the drug.
bool drugInUse(db::Transaction& tra, const QVariant& medId);

}  // namespace medicinelist

// The drug rows as the grid shows and edits them: one row in edit (or one new row) at a time, committed when left.
class MedicineModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MedicineModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(db::Table* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A row is being edited or inserted.
    bool editing() const;
    int editRow() const;
    // Starts a new row at the end (its key 0: the database gives the real one).
    void insertDrug();
    // Writes and commits the edited or new row; false (with a message, the typed values kept) when the database
    // refused it, another workstation holds the row or changed it since it was read.
    bool postPending();
    void cancelPending();
    // Asks, checks that no document uses the drug and deletes it; false when refused or not confirmed.
    bool removeDrug(int row);
    // The first row whose value of the column begins with text (case-insensitive), -1 when none.
    int locate(const QString& field, const QString& text) const;
    QVariant medId(int row) const;
    template <class F>
    void reset(F&& work)
    {
        beginResetModel();
        edited_.clear();
        work();
        endResetModel();
    }

private:
    bool beginEdit(int row);
    void rollback();
    bool commit();
    QVariant cell(int row, const QString& field) const;

    db::Table* table_ = nullptr;
    QSet<QString> edited_;
    QHash<int, QVariantMap> acknowledged_;  // rows changed elsewhere, as stored when the user was told
};

class TMedicine : public QWidget {
    Q_OBJECT
public:
    // db: the main database (null: the data module's of the main window).
    explicit TMedicine(QWidget* parent, db::Database* db = nullptr);
    ~TMedicine() override;

    QLabel* Label1;  // the title
    TClickLabel *Label2, *Label3;  // "Наименование", "Код"
    QLabel* Label4;  // "/"
    QComboBox* DBLookupComboBox1;
    QPushButton* BitBtn3;  // "Изход"
    QTableView* DBGrid1;

    MedicineModel* model() const { return model_; }
    // The column the find box lists and locates by: SELL_NAME or NZOK_COD.
    QString findField() const { return findField_; }
    int currentRow() const;
    QString cell(int row, const char* field) const;
    // Reads the active drugs anew (the edited row is committed first).
    bool reload();

    void Label2Click();
    void findTyped(const QString& text);
    void applyLayout();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void selectRow(int row);
    // The columns as wide as their headings' words and their first rows' texts need (within a limit), and the
    // window as wide as its columns: a drug's cut name or package tells the doctor nothing.
    void fitToContents();

    db::Database* db_;
    std::unique_ptr<db::Transaction> trans_;
    std::unique_ptr<db::Table> table_;
    MedicineModel* model_;
    QString findField_;
    int lastRow_ = -1;
};

}  // namespace quorvel
