#pragma once
// The patient register in the order the patient list shows it, read a page at a time: the rows after or before a
// row already shown, the first and the last page, and the rows from a personal number on. Every page is found
// through an index of the personal number (ascending for the pages that go forward, descending for those that go
// back) and reads only its own rows, so a page costs as much in a register of four hundred thousand as in one of a
// thousand, wherever it lies. The order is that of the personal numbers; a row without one (never written by this
// program, but a database may hold it) comes before them all, in the order of the keys.
//
// Each call reads in the transaction it is given, so read committed shows at each page what other workstations
// committed until then.

#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

namespace quorvel::db {
class Transaction;
}

namespace quorvel::patients {

// One row of the patient list: the key and what the list shows.
struct PatientListEntry {
    int id = 0;
    QString egn;  // empty: the row has no personal number
    bool hasEgn = false;
    QString name, secondName, familyName;
    // What the list shows as the personal number: the number, or for a foreigner under a substitute number
    // (patients::isSubstituteNumber) his identifier, or nothing.
    QString shownNumber;
};

class PatientPages {
public:
    explicit PatientPages(db::Transaction& tra) : tra_(tra) {}

    // At most rows rows each, in the list's order.
    std::vector<PatientListEntry> first(int rows);
    std::vector<PatientListEntry> last(int rows);
    std::vector<PatientListEntry> after(const PatientListEntry& row, int rows);
    std::vector<PatientListEntry> before(const PatientListEntry& row, int rows);
    // The row itself (as stored now, if it still is) and those after it.
    std::vector<PatientListEntry> from(const PatientListEntry& row, int rows);
    // The rows whose personal number is egn or comes after it.
    std::vector<PatientListEntry> fromEgn(const QString& egn, int rows);

    // The first patient in the list's order whose first name begins with name and whose family name begins with
    // family (an empty text matches any); none when there is none.
    std::optional<PatientListEntry> firstByNames(const QString& name, const QString& family);

private:
    std::vector<PatientListEntry> read(const QString& where, const QString& order, const QVariantList& params, int rows);

    db::Transaction& tra_;
};

}  // namespace quorvel::patients
