#pragma once
// The risk-group register (RISKREG in the main database): a patient is included once per disease group, the
// entry may be corrected and removed. Every change commits in a transaction of its own and goes in only over
// the row as the list read it.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace riskreg {

struct Entry {
    int id = 0;
    int patientId = 0;
    QVariant sheetNumber;
    QDate registered;
    int group = 0;
    QDate removed;
    QString reason;
};

// The groups 1 to 5 as the list's "Заболявания" shows them, and as the inclusion choice offers them.
const QStringList& groupNames();
const QStringList& inclusionNames();
// The reasons offered for a removal; any other text is taken too.
const QStringList& removalReasons();

// This patient's entries in the order they were made.
std::vector<Entry> forPatient(db::Database& main, int patientId);

// The inclusion boxes checked in the order the doctor reads them: the message of the first one that is wrong. The
// date is typed with its full year (dd.mm.yyyy or d.m.yyyy).
std::optional<QString> inclusionError(const QString& dateText, const QString& sheetText, int group);

enum class Inclusion { Added, AlreadyIncluded };
// A new entry, unless the patient has one in that group (removed or not).
Inclusion include(db::Database& main, int patientId, int sheetNumber, const QDate& date, int group);

// Another workstation changed or removed the entry since the list read it.
struct ChangedElsewhere {};
// Writes the corrected entry over asRead; ChangedElsewhere when the row is no longer asRead. A group already
// held by another entry of the patient ends with the database's error.
void correct(db::Database& main, const Entry& asRead, const Entry& corrected);
void remove(db::Database& main, const Entry& asRead);

}  // namespace riskreg
}  // namespace quorvel
