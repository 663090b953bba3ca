#pragma once
// What a new questionnaire card takes from the databases before the doctor sees it: the flags the patient's
// dispensary codes set and the newest measurements (main database), and the card's number among the patient's
// cards (documents database). Each reads in a read-only transaction of its own, values bound.

#include <QLocale>
#include <QVariantMap>

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace anketcard {

// The dispensary flags of every entry of the patient (open or ended), then the newest non-empty value of each
// measurement: HEIGHT, WEIGHT, TALIA_SIZE as numbers, RR_DOWN as a whole number, RR_UP and the four laboratory
// values as number text in the locale. A failure among the measurements keeps what was read before it.
QVariantMap newCardPresets(db::Database& main, int patientId, const QLocale& locale);

// One more than the greatest KARDNUM of the patient's cards; 1 for the first card.
int nextCardNumber(db::Database& documents, int patientId);

}  // namespace anketcard
}  // namespace quorvel
