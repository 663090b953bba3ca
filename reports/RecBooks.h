#pragma once
// Prescription books: the inventory of the active patients who hold one, and the transfer that fills each
// book's diagnosis list from the diagnoses of the patient's prescriptions.

#include "reports/ListDoctor.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class Worksheet;
}

namespace quorvel::reports {

struct BookHolder {
    QString codes, egn, name, secondName, familyName, bookNumber;
    QDate bookDate;
};

struct BookInventory {
    ListDoctor doctor;
    std::vector<BookHolder> holders;
};

BookInventory readBookInventory(db::Database& db, int userId);
void fillBookInventorySheet(office::Worksheet& sheet, const BookInventory& inventory);

// The room of the book's diagnosis list.
constexpr int kBookCodesLength = 70;

// The codes joined by commas, as many whole codes as fit the list; *cut is set when some were left out.
QString joinBookCodes(const QStringList& codes, bool* cut);

// The distinct personal numbers and diagnosis codes of the book holders' prescriptions, by personal number.
QString bookCodesStatement();

struct BookTransferResult {
    int patients = 0;      // patients whose list was written
    QStringList cut;       // personal numbers of the patients whose codes did not all fit
};

// Writes every book holder's list in one transaction: either all lists are written or none. beforeUpdate, when
// set, is called before each patient's update with its running index (tests break the run there).
BookTransferResult transferBookCodes(db::Database& db, const std::function<void(int)>& beforeUpdate = {});

class TRecBookForm : public QWidget {
public:
    TRecBookForm(db::Database& db, std::function<int()> userId, std::function<bool()> excelRun,
                 QWidget* parent = nullptr);

    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    const QString& lastPath() const { return lastPath_; }
    void runInventory();
    void runTransfer();

private:
    db::Database& db_;
    std::function<int()> userId_;
    std::function<bool()> excelRun_;
    QString lastPath_;
};

}  // namespace quorvel::reports
