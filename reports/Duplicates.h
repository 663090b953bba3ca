#pragma once
// The duplicate check: in a range of examination dates, the records whose sheet number or one of their first two
// referral numbers of a kind repeats the number of the record before it in number order. Read only.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

class QDateEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTableWidget;

namespace quorvel::db {
class Database;
}

namespace quorvel::reports {

// The four checks in the window's order.
enum class DuplicateCheck { SheetNumbers = 0, LabReferrals, SpecialistReferrals, HighlySpecialised };

struct DuplicateRow {
    QVariant sheetNumber;  // null when the record has none
    QDate date;
    QString name, familyName;
};

// The statement of a check; its parameters are the first and last date, once per slot.
QString duplicateStatement(DuplicateCheck check);
int duplicateParamCount(DuplicateCheck check);

// The grid rows of a check: for sheet numbers one row for each repetition; for referrals the repeating record and
// the record before it. A number that is not a whole number is passed over.
std::vector<DuplicateRow> findDuplicates(db::Database& database, DuplicateCheck check, const QDate& from,
                                         const QDate& to);

class TDublazeForm : public QWidget {
public:
    TDublazeForm(db::Database& database, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QRadioButton* items[4] = {};
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTableWidget* StringGrid1 = nullptr;

    void BitBtn1Click();

private:
    void showRows(const std::vector<DuplicateRow>& rows);

    db::Database& db_;
    QButtonGroup* group_ = nullptr;
};

}  // namespace quorvel::reports
