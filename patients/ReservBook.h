#pragma once
// The appointment book without its window: the slot grid of the chosen days, the bookings placed into it, the
// save of edited rows and the removal of the chosen days' bookings, on the separate appointment database.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}

// One row of the grid below its header. A row past the last slot of a multi-day grid has no day.
struct SlotRow {
    QDate day;
    QTime time;
    QString patient;   // "Пациент"
    QString observed;  // "Д/Н"
    // The booking the row showed when it was read (0: none), with what it held then.
    int reservId = 0;
    QStringList namesRead;  // first, father's and family name as read
    QString observedRead;

    bool isSlot() const { return day.isValid(); }
};

namespace reservbook {

// Rows of the grid, its header row included: trunc(days × 720 / p).
int gridRowCount(const QDate& first, const QDate& last, int period);
// The rows below the header: for each day from first to last, the slots from 08:00 every period minutes (one
// fewer than fit in 12 hours); the rows left over at the end stay empty. None for a period that is not positive.
std::vector<SlotRow> slotRows(const QDate& first, const QDate& last, int period);

// The first three words of a name typed with any runs of blanks; missing ones empty, further ones dropped. What
// the grid adds after the names (" / тел." and " / възр.") is not part of them.
QStringList splitName(const QString& text);
// "Пациент" of a booking: the filled names joined by single blanks, then the phone and the age when they are set.
QString patientText(const QStringList& names, const QString& phone, const QVariant& age);

}  // namespace reservbook

class ReservBook {
public:
    ReservBook(db::Database& database, int doctorId) : db_(database), doctorId_(doctorId) {}

    // The slot length as stored in the settings row; none when it is empty.
    std::optional<int> storedPeriod();
    // The slot length the grid uses: the stored one when it is a usable length (1 to 720 minutes).
    std::optional<int> visitPeriod();
    // Stores the slot length; false when another workstation changed it since it was read (asRead, as stored).
    bool setVisitPeriod(int minutes, const std::optional<int>& asRead);

    // The grid of the chosen days with the doctor's bookings in their slots. Bookings at times that are no slot
    // start are not shown.
    std::vector<SlotRow> show(const QDate& first, const QDate& last);

    struct SaveResult {
        int saved = 0;
        // Rows whose slot another workstation booked, changed or freed since they were read: left as they are.
        std::vector<int> conflicts;
    };
    // Saves the given rows of the grid (indexes into rows): renames a row's booking, or books the slot.
    SaveResult save(std::vector<SlotRow>& rows, const std::vector<int>& edited);

    // Removes every booking of the doctor on the days from first to last, and the persons booked by them.
    int remove(const QDate& first, const QDate& last);

    // First use: the doctor row of this book. Takes the doctor of the main database's setting when the book
    // holds it, else makes one and returns its key.
    static int ensureDoctor(db::Database& database, int doctorId);

private:
    db::Database& db_;
    int doctorId_;
};

}  // namespace quorvel
