#pragma once
// The report of the bronchial asthma programme for a period: a grid of activities with counts of persons and of
// tests from the examinations whose lead diagnosis is 493, rows marked (*) filled in by hand, the total of
// clinical examinations, and a printed form of the grid with the practice's data.

#include "platform/report/ReportForm.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QDateEdit;
class QPushButton;
class QTableWidget;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

struct AsthmaCounts {
    int firstPatients = 0;      // first examinations in the lung programme
    int firstTests = 0;         // first examinations with the lung function test
    int hospitalised = 0;
    int followUpPatients = 0;   // follow-up examinations in the lung programme
    int followUpTests = 0;
    int programmePatients = 0;  // every examination in the lung programme
};

// The counts of the period (both days included), in one read-only transaction.
AsthmaCounts readAsthmaCounts(db::Database& database, const QDate& from, const QDate& to);

// The grid: 24 rows by 3 columns; row 0 the headings, column 0 the activities.
inline constexpr int kAsthmaRows = 24;
const QStringList& asthmaRowNames();
void putAsthmaCounts(QTableWidget* grid, const AsthmaCounts& c);
// The total of clinical examinations: first plus follow-up patients, written when both cells hold something;
// a cell that is not a whole number counts 0.
void sumAsthmaTotal(QTableWidget* grid);

// The practice's data printed in the form's head.
struct AsthmaPractice {
    QString regNumber, name, region, municipality, town, street, streetNumber, complex, block, entrance, apartment,
        floor, ownerEgn, owner, speciality;
};
AsthmaPractice readAsthmaPractice(db::Database& database);

// The printed form: element "Cell<row>_<column>" for each figure.
report::ReportForm asthmaReportForm(const QDate& from, const QDate& to, const AsthmaPractice& practice,
                                    const QTableWidget* grid);

class TMontOtch : public QWidget {
    Q_OBJECT
public:
    explicit TMontOtch(db::Database* database = nullptr, QWidget* parent = nullptr,
                       const QDate& today = QDate::currentDate());
    void setDatabase(db::Database* database) { db_ = database; }

    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;

    void BitBtn1Click();  // the computation
    void BitBtn3Click();  // the print
    report::ReportForm printForm();

private:
    db::Database* db_;
};

}  // namespace quorvel::reports
