#pragma once
// The hand-over protocol of the third copies of yellow and green prescriptions: the fixed frame with the
// practice's and the doctor's data and the green prescriptions of the examinations in a date range.

#include "reports/ListDoctor.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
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

struct GreenPrescription {
    QString series;
    QVariant number;
    QString name, secondName, familyName, egn;
};

struct GreenList {
    ListDoctor doctor;
    QString practiceName;
    std::vector<GreenPrescription> prescriptions;
};

GreenList readGreenList(db::Database& db, const QDate& from, const QDate& to, int userId);

// The number as the protocol writes it: whole, padded with zeros on the left to ten digits.
QString paddedGreenNumber(const QVariant& number);

void fillGreenListSheet(office::Worksheet& sheet, const GreenList& list);

class TGreenRp : public QWidget {
public:
    // userId: the logged-in user at the moment of the list (the window lives from the program's start).
    TGreenRp(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun, QWidget* parent = nullptr,
             const QDate& today = QDate::currentDate());

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    const QString& lastPath() const { return lastPath_; }

private:
    void runList();

    db::Database& db_;
    std::function<int()> userId_;
    std::function<bool()> excelRun_;
    QString lastPath_;
};

}  // namespace quorvel::reports
