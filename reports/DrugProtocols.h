#pragma once
// The drug protocols issued in a date range: read in one snapshot through the data module's statement, shown in
// a grid and exported into a workbook sheet.

#include <QAbstractTableModel>
#include <QDate>
#include <QVariantList>
#include <QWidget>
#include <optional>
#include <vector>

class QDateEdit;
class QGroupBox;
class QPushButton;
class QTableView;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

// EGN, NAME, SECOND_NAME, FAMILI_NAME, AMBULATLIST_NUM, OBSERV_DATA, PROT_NUM, NZOK_COD, SELL_NAME, MKB_CODE.
using DrugProtocolRow = QVariantList;

// statement: the data module's protocol query text (parameters :BegDate and :EndDate).
std::vector<DrugProtocolRow> readDrugProtocols(db::Database& db, const QString& statement, const QDate& from,
                                               const QDate& to);

// Title in B3, headings in row 6, rows from row 7. Without a list (none run yet) the title and headings only.
void fillDrugProtocolSheet(office::Worksheet& sheet, const std::vector<DrugProtocolRow>* rows);

class DrugProtocolModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<DrugProtocolRow> rows);
    const std::vector<DrugProtocolRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DrugProtocolRow> rows_;
};

class TSprMedProt : public QWidget {
public:
    // statement: the data module's protocol query text. The rows of the last list run in this program stay
    // for the next window, as the data module's query does.
    TSprMedProt(db::Database& db, QString statement, QWidget* parent = nullptr,
                const QDate& today = QDate::currentDate());

    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTableView* DBGrid1 = nullptr;

    // Forgets the list kept between windows (tests).
    static void forgetLastList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runList();
    void exportList();

    db::Database& db_;
    QString statement_;
    QDate today_;
    DrugProtocolModel* model_ = nullptr;
};

}  // namespace quorvel::reports
