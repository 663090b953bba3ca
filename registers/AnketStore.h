#pragma once
// The questionnaire card's rows in the documents database: read, stored as a new card (key by RETURNING, the
// card number checked against the patient's other cards in the same transaction) or written over the row the
// window read, never over what another workstation stored since.

#include <QStringList>
#include <QVariantMap>
#include <stdexcept>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace anketstore {

// Another workstation changed or removed the card since this window read it.
class ChangedElsewhere : public std::runtime_error {
public:
    ChangedElsewhere() : std::runtime_error("card changed elsewhere") {}
};

// Every column of a card but its key, in table order.
const QStringList& columns();

// The card's columns (with ANKETA_ID); empty when there is no such card.
QVariantMap read(db::Database& docs, int cardId);

struct Stored {
    int cardId = 0;
    int cardNumber = 0;
};
// Stores a new card in a transaction of its own. A card number that is empty or already taken among the
// patient's cards becomes one more than their greatest; the patient's cards are locked meanwhile, and a number
// the unique key refuses (another workstation stored the same number first) is replaced by the next one, so
// that two workstations do not number two cards alike. A lock held past the time-out ends in the database's
// lock conflict.
Stored insertCard(db::Database& docs, const QVariantMap& card, int lockTimeoutSeconds = 5);
// Writes the card over its row when the row still holds asRead; ChangedElsewhere otherwise. A lock held by
// another workstation ends with the database's lock conflict.
void updateCard(db::Database& docs, int cardId, const QVariantMap& asRead, const QVariantMap& card,
                int lockTimeoutSeconds = 5);

// An earlier card of the patient to copy from: the newest stored; empty when the patient has none.
QVariantMap previousCard(db::Database& docs, int patientId);

}  // namespace anketstore
}  // namespace quorvel
