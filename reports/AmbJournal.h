#pragma once
// The month's ambulatory journal: every examination sheet of the month with a leading diagnosis that was not a
// paid examination, in the order of the sheet numbers, with the patient's names, age and address, the
// diagnosis, the sick leave and the green prescription, then the month's sick-leave sheets that no sheet links
// any more; read in one snapshot, laid out in a new workbook.

#include "reports/ListDoctor.h"
#include "reports/RczListSheets.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

// What a row of an issued document that no sheet holds shows in place of the sheet's number.
inline constexpr const char* kOnNoSheet = "не е в амб. лист";

struct JournalRow {
    QString sheetNumber;  // empty when not set; kOnNoSheet for a sick-leave sheet no sheet links
    QDate date;
    QString names;        // the three names, empty unless all three are present
    QString age;          // completed years on the day of the visit
    QString address;
    QString diagnosis;
    QString sickLeave;    // "N:12 от: 01.03.2026 до: 05.03.2026", empty unless all three are present
    QString green;        // series, a blank, the number
};

struct Journal {
    ListDoctor doctor;
    std::vector<JournalRow> rows;
};

// The first day of the month of the working year and the first day of the next (not included).
std::pair<QDate, QDate> monthPeriod(int year, int month);

// The address as the journal writes it: the town, " ул. " and the street, " N: " and the number, each when present.
QString journalAddress(const QString& town, const QString& street, const QString& number);

Journal readJournal(db::Database& db, int year, int month, int userId);

// Header rows 5 to 8, headings in row 9 and their numbers in row 10, one sheet a row from row 11, the bordered
// block from A9.
void fillJournalSheet(office::Worksheet& sheet, const Journal& journal, const ListProgress& progress = {});

// Reads, lays out and saves a new workbook in the export folder; its path goes to *path. False with the reason
// in *error when the journal could not be read, was broken off or could not be saved: then no file is left.
bool exportJournal(db::Database& db, int year, int month, int userId, QString* path, QString* error,
                   const ListProgress& progress = {});

class TJurnalForm : public QWidget {
public:
    // The window lives from the program's start: the database, the user and the working year are asked for at
    // the moment of the export.
    TJurnalForm(std::function<db::Database*()> database, std::function<int()> userId, std::function<int()> year,
                std::function<bool()> excelRun, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QProgressBar* progressBar = nullptr;

    void BitBtn1Click();
    const QString& lastPath() const { return lastPath_; }

private:
    std::function<db::Database*()> database_;
    std::function<int()> userId_;
    std::function<int()> year_;
    std::function<bool()> excelRun_;
    QString lastPath_;
};

}  // namespace quorvel::reports
