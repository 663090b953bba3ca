#pragma once
// A new row goes in with key 0 and the table's trigger draws its key from the table's generator. Another program
// may have stored a row under a key it gave itself, one the generator has not drawn yet: the insert that draws that
// key is refused as a repeated key. The refusal concerns the key alone, never the row: the row goes in again, under
// the next key drawn, in the same transaction (the engine undid only the refused statement).

#include <QString>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace quorvel::db {

// How many keys one insert draws before it gives up: another program's rows ahead of the generator are few.
inline constexpr int kKeyDraws = 50;

// What the user is told when every key drawn was taken.
inline QString keysTakenText(const QString& table)
{
    return QStringLiteral("Записът не е направен: следващите номера на редовете в таблица %1 са заети от друга "
                          "програма. Уведомете поддръжката на програмата.")
        .arg(table);
}

// Runs insert (a statement that draws its key: key 0 or none) until its key is not one another row holds; its
// result. Any other error goes on to the caller as it came.
template <class Insert>
auto drawingKey(const QString& table, const QString& keyColumn, Insert insert) -> decltype(insert())
{
    for (int draw = 1;; ++draw) {
        try {
            return insert();
        } catch (const DbError& e) {
            if (!e.isTakenKey(keyColumn)) throw;
            if (draw >= kKeyDraws) throw DbError::client(keysTakenText(table));
        }
    }
}

// Runs q, an INSERT ... RETURNING the key the table's trigger draws, as drawingKey does; the key it returned.
inline QVariant insertedKey(Query& q, const QString& table, const QString& keyColumn)
{
    return drawingKey(table, keyColumn, [&q] {
        q.open();
        const QVariant key = q.field(0);
        q.close();
        return key;
    });
}

}  // namespace quorvel::db
