#pragma once
// Month-by-month views of a period: "Диспансеризирани" (TDispansOPL: every dispensary register entry with the
// numbers of the patient's dispensary sheets of that diagnosis, month by month) and "Профилактични прегледи"
// (TProfilaktGrafik: every active patient with the numbers of his prophylactic sheets, month by month, and the
// details window TProfDei). Only reading. Each view reads its rows and the period's sheets in one snapshot, two
// statements in all, and groups them here: one statement per patient would put thousands of round trips on the
// user-interface thread.
//
// The month is the calendar month alone: a period of more than one year puts the same month of two years into
// one column.

#include <QAbstractTableModel>
#include <QDate>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

class QDateEdit;
class QStandardItemModel;
class QTableView;

namespace quorvel {

namespace db {
class Database;
}

namespace monthviews {

// NAME, then " " + SECOND_NAME and " " + FAMILI_NAME for each that is set (a blank stands first without NAME).
QString personName(const QVariant& name, const QVariant& second, const QVariant& family);

struct MonthRow {
    int patientId = 0;
    int mkbId = 0;  // the register entry's diagnosis; 0 in the schedule
    QString name, egn, code;
    std::array<QString, 12> months;  // sheet numbers joined by ", "
};

// One row per dispensary register entry (ended ones too) in the order of the personal numbers, with the numbers of
// the patient's dispensary sheets (DISP_OBS = 1) whose lead diagnosis is the entry's, dated from..to inclusive.
std::vector<MonthRow> dispensaryRows(db::Database& db, const QDate& from, const QDate& to);
// One row per active patient in the order of the personal numbers, with the numbers of his prophylactic sheets
// (PROFILAKT_OBS = 1) dated from..to inclusive.
std::vector<MonthRow> prophylacticRows(db::Database& db, const QDate& from, const QDate& to);

extern const std::array<const char*, 12> kMonthNames;

// The grid of both views: a fixed empty first column, then name, ЕГН, (the code,) and the twelve months; after
// the rows, two empty ones.
class MonthGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit MonthGridModel(bool withCode, QObject* parent = nullptr);
    void setRows(std::vector<MonthRow> rows);
    const std::vector<MonthRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The text of a cell as the grid shows it (tests and the double click).
    QString cell(int row, int column) const;

private:
    bool withCode_;
    std::vector<MonthRow> rows_;
};

}  // namespace monthviews

class TDispansOPL : public QWidget {
    Q_OBJECT
public:
    explicit TDispansOPL(QWidget* owner = nullptr, db::Database* db = nullptr);

    void BitBtn1Click();  // "Диспанс."
    void StringGrid1DblClick();
    void BitBtn2Click();  // "Изход"

    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QTableView* StringGrid1;
    monthviews::MonthGridModel* model;

private:
    db::Database* database() const;
    db::Database* db_;
};

class TProfDei : public QWidget {
    Q_OBJECT
public:
    explicit TProfDei(QWidget* owner, db::Database* db);
    int PId = 0;
    QDate BegDate, EndDate;
    void openQuery();

    QTableView* DBGrid1;
    QStandardItemModel* model;

private:
    db::Database* db_;
};

class TProfilaktGrafik : public QWidget {
    Q_OBJECT
public:
    explicit TProfilaktGrafik(QWidget* owner = nullptr, db::Database* db = nullptr);

    void BitBtn1Click();  // "Профилактични прегледи"
    void StringGrid1DblClick();
    void BitBtn2Click();  // "Изход"

    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QTableView* StringGrid1;
    monthviews::MonthGridModel* model;

private:
    db::Database* database() const;
    db::Database* db_;
};

}  // namespace quorvel
