#pragma once
// The dispensary register exchanged with the fund as workbooks, without a window: a list in the layout the doctors
// submit (entries from row 5, columns A..K) or in the layout the fund returns (D, E, H, I) read into rows, put into
// the register (replacing it or added to it), compared with the register, and the entries begun in a period
// written into the submitted layout.
//
// A replacing import reads and checks the whole list before it touches the register, then empties the register
// and inserts the accepted rows in one transaction: an error halfway leaves the register as it was, and a list
// without one acceptable row does not empty it.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace office {
class Workbook;
}  // namespace office

class RegisterExportFrame;

enum class DispListLayout { Submitted, Returned };

// One row of a list, as read: the texts the import and the comparison decide on.
struct DispListRow {
    int row = 0;
    QString failNum;  // dossier number
    QString egn;
    QString code;     // lead ICD code
    QString code2;    // second code, "" when none
    QString date;     // date of inclusion, as the cell gave it (cut at a tab)
    QString ambList;  // sheet number of inclusion ("0" in the returned layout)
};

// Each line feed, carriage return, double quote, ampersand, apostrophe, "<" and ">" turned into a blank.
QString dispCheckUncorrectSign(const QString& text);
// The codes cell split at its first blank: the text before it, and every other character after it but blanks.
void splitDispCodes(const QString& cell, QString* code, QString* code2);
// The first ten digits of a text, other characters skipped (fewer when the text has fewer).
QString firstTenDigits(const QString& text);
// A date text of the list: cut at its first tab, read as the short date "dd.MM.yyyy" (one-digit day and month
// too). Invalid when it is none.
QDate dispListDate(const QString& text);

// The rows of the list's first worksheet from row 5 until the layout's key column (B, or E for the returned
// layout) is empty.
std::vector<DispListRow> readDispList(const office::Workbook& book, DispListLayout layout);

class DispExchange {
public:
    explicit DispExchange(db::Database& db);

    // Puts the rows into the register. Lines for the memo: one finding per skipped row, each followed by " ".
    // replace: the register is emptied first (DISPANS of every patient 0, every entry deleted), in the same
    // transaction, and only when at least one row is accepted. A database error rolls everything back and is
    // thrown on (db::DbError).
    QStringList importRows(const std::vector<DispListRow>& rows, bool replace);
    int imported() const { return imported_; }

    // The forward pass over the list's rows and the reverse pass over the register; lines for the memo.
    QStringList compare(const std::vector<DispListRow>& rows);

    // Writes the entries begun from `from` to `to` into the submitted layout. Outcome as the frame's: false with a
    // message in frame.error() (or missingTemplate set) when nothing was written.
    bool exportPeriod(RegisterExportFrame& frame, const QDate& from, const QDate& to, int userId,
                      bool* missingTemplate = nullptr);

    static QString templateName() { return QStringLiteral("disp_submitted"); }

private:
    db::Database& db_;
    int imported_ = 0;
};

}  // namespace quorvel
