#pragma once
// The number of the referral forms to the expert commission (COUNTERS.TELK_NUM): the next one proposed when the
// form opens, and the counter moved when a form is saved to its file. The counter only moves up, in one
// statement, so that no form number is proposed twice.

#include <QString>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

namespace telknumber {

// TELK_NUM + 1; nullopt while the counter is empty. Database errors are thrown (db::DbError).
std::optional<int> proposed(db::Database& db);

// After a form was saved with `numberBox`: an empty counter becomes 1, a lower one takes the form's number, a
// higher one stays. A box that holds no whole number leaves the counter alone. Committed at once; database
// errors are thrown.
void formSaved(db::Database& db, const QString& numberBox);

// The number buttons: "+" and "-" on the box's text; a text that is no whole number counts as 0 and gives 0.
QString stepped(const QString& numberBox, int step);

}  // namespace telknumber

}  // namespace quorvel
