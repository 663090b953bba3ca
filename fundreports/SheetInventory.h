#pragma once
// The frame that every monthly inventory of ambulatory sheets shares: a new workbook whose columns are text in
// font 8, wrapped except the heading block A1:F8; the warning in B2 while the list is written; the heading B5 to
// E8 with the logged-in doctor's data; the month's date window of the working year; the inventory's own list from
// row 9 down; continuous borders from A9 to the list's last cell; B2 emptied. Everything is read in one snapshot,
// and the file appears only when it is complete.
//
// An inventory plugs in through SheetInventoryList: its title (B5), whether B6 carries the practice's
// registration number, the name of its file, and the function that writes its rows and names its last cell.

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>

namespace quorvel::db {
class Database;
class Transaction;
}  // namespace quorvel::db

namespace quorvel::office {
class Worksheet;
}

namespace quorvel::fundreports {

// A month of the working year; a sheet belongs to it when start() <= OBSERV_DATA < end().
struct InventoryMonth {
    int year = 0;
    int month = 0;  // 1 to 12
    QDate start() const { return QDate(year, month, 1); }
    QDate end() const { return start().addMonths(1); }
    // "2026-03", for file names.
    QString tag() const;
};

// The first row of the lists and the last column of the heading block that stays unwrapped.
inline constexpr int kInventoryListRow = 9;
inline const QString kInventoryWarning = QStringLiteral("Внимание ! Обработката не е завършила!");

// A statement of a list with its parameters, so that what a list reads can also be measured bare.
struct InventoryStatement {
    QString sql;
    QList<QVariant> params;
};

// The doctor row of the heading, for a list that shows more of it below the heading.
struct InventoryDoctor {
    bool found = false;
    QVariant registration;  // REG_PROFF_NUM
};

class SheetInventoryList {
public:
    virtual ~SheetInventoryList() = default;

    // B5.
    virtual QString title() const = 0;
    // B6: true for "РЦЗ N: " followed by the doctor's registration number, false for "РЦЗ N: " alone.
    virtual bool registrationInHeading() const = 0;
    // What the file is called, without the extension (the month's tag belongs in it).
    virtual QString fileStem(const InventoryMonth& month) const = 0;
    // The heading's doctor row, given before write().
    virtual void headingRead(const InventoryDoctor& doctor) { (void)doctor; }
    // Writes the list from row 9 down, reading through tra (a read-only snapshot). Returns the cell at the
    // bottom right of the block that gets borders from A9 ("K10"), or an empty text for no borders. A database
    // error propagates: the frame then writes no file.
    virtual QString write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                          const InventoryMonth& month) = 0;
    // The workbook is on disk (a board's closing line belongs here, not before).
    virtual void finished(const QString& path) { (void)path; }
};

class SheetInventoryFrame {
public:
    SheetInventoryFrame(db::Database& database, int userId) : db_(database), userId_(userId) {}

    enum class Outcome { Written, Failed };

    // Writes the workbook of `list` for `month` into the program's export folder under a new name. Failed: error()
    // says what failed and no file is left.
    Outcome run(SheetInventoryList& list, const InventoryMonth& month);

    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

    // Called with the finished sheet just before it is written (tests look at its formats).
    std::function<void(const office::Worksheet&)> beforeSave;

private:
    void writeHeading(office::Worksheet& sheet, db::Transaction& tra, SheetInventoryList& list);

    db::Database& db_;
    int userId_;
    QString path_;
    QString error_;
};

}  // namespace quorvel::fundreports
