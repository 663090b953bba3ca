#pragma once
// The lists of examinations at which referrals were issued, to specialists or for tests, for a date range:
// the rows read in one snapshot and laid out in a workbook sheet.

#include <QDate>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <vector>

class QDateEdit;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

enum class ReferralList { Specialists, Tests };

struct IssuedReferralRow {
    QDate date;
    QString sheetNumber, egn, name, secondName, familyName;
    QStringList referrals;  // columns H to M, an empty text where the value is not set
};

QStringList issuedReferralHeadings(ReferralList list);  // columns A to M

// The examinations of the range (both days included) with at least one referral of the list, in date and
// time order.
std::vector<IssuedReferralRow> readIssuedReferrals(db::Database& db, ReferralList list, const QDate& from,
                                                   const QDate& to);

// Headings in row 9, one row per examination from row 10, the bordered block from A9 to M of the row below the
// last one, every column fitted.
void fillIssuedReferralSheet(office::Worksheet& sheet, ReferralList list, const std::vector<IssuedReferralRow>& rows);

// Reads, lays out and saves a new workbook in the export folder; its path goes to *path. False with the reason in
// *error when the list could not be read or saved: then no file is left.
bool exportIssuedReferrals(db::Database& db, ReferralList list, const QDate& from, const QDate& to, QString* path,
                           QString* error);

class TSprSIMPNap : public QWidget {
public:
    explicit TSprSIMPNap(db::Database& db, QWidget* parent = nullptr, const QDate& today = QDate::currentDate());

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn2 = nullptr;

private:
    void runList(ReferralList list);
    db::Database& db_;
};

}  // namespace quorvel::reports
