#pragma once
// "Регистър на диспансеризираните": the dispensary register's editor. Made once at start, hidden and disabled;
// the main menu's "Диспансерен регистър" enables and shows it, closing it only hides and disables it. The grid
// lists every entry; the edit group below follows the grid's current row and "Запис" stores it. The window reads
// and writes in its own transaction on the main database (DispTabTrans), committed after every read and write,
// so showing it or "Обнови" never disturbs a sheet another window is writing.

#include <QAbstractTableModel>
#include <QWidget>
#include <memory>
#include <vector>

#include "registers/DispRegister.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace quorvel {

namespace db {
class Database;
class Transaction;
}  // namespace db

// The grid's rows: the register's entries, ten columns.
class DispQuModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEntries(std::vector<DispEntry> rows);
    const std::vector<DispEntry>& entries() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DispEntry> rows_;
};

class TRegDispans : public QWidget {
    Q_OBJECT
public:
    // db: the main database; null takes the data module's of the main window when the window is shown.
    explicit TRegDispans(QWidget* parent = nullptr, db::Database* db = nullptr);
    ~TRegDispans() override;

    // The menu command: enables the window and shows it.
    void open();

    QDateEdit *DateTimePicker1, *DateTimePicker2;  // "От", "До"
    QLineEdit* Edit1;                              // ЕГН
    QPushButton *BitBtn9, *BitBtn13, *BitBtn14;    // "^", "^^", help
    QPushButton *BitBtn6, *BitBtn8;                // the two exports
    QLabel* ExportLabel;
    QTableView* DBGrid1;
    DispQuModel* DispQu;
    QLineEdit* DBEdit1;            // N досие
    QComboBox* DBLookupComboBox1;  // МКБ
    QComboBox* DBLookupComboBox2;  // second МКБ
    QPushButton* BitBtn12;         // "x"
    QLineEdit *DBEdit2, *DBEdit3;  // дата на включване, дата на прекратяване
    QComboBox* DBComboBox1;        // основание
    QLineEdit* DBEdit4;            // N на амб. лист
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn7;  // "Обнови", "Премахни", "Запис", "Добави"

    void FormShow();
    void BitBtn1Click();   // "Обнови"
    void BitBtn2Click();   // "Премахни"
    void BitBtn3Click();   // "Запис"
    void BitBtn7Click();   // "Добави"
    void BitBtn12Click();  // "x"
    void BitBtn9Click();   // "^"
    void BitBtn13Click();  // "^^"
    void BitBtn14Click();  // help
    // Both export buttons: the dispensary workbook for the fund, the same whichever was pressed.
    void BitBtn6Click();

    // The grid's current row; -1 when none.
    int currentRow() const;
    // Whether the edit group holds a change of the current entry that "Запис" has not stored.
    bool hasUnsavedChange() const;

    // Sets the main database the window works on (tests).
    void setDatabase(db::Database* db) { db_ = db; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    db::Database* database() const;
    void reload(int selectRow);
    void selectRow(int row);
    void DispQuAfterScroll(int row);
    void fillEditGroup(const DispEntry* entry);
    bool editedValues(QVariantMap& out) const;
    bool saveCurrent();
    void showFailure(const QString& text);

    db::Database* db_;
    std::unique_ptr<db::Transaction> DispTabTrans;
    QStandardItemModel* codes_;
    int shownRow_ = -1;
    QVariantMap asRead_;   // the edited columns of the shown entry as read
    QVariantMap loaded_;   // the same as the edit group showed them at first (to tell a change)
    bool filling_ = false;
};

}  // namespace quorvel
