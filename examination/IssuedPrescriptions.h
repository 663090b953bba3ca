#pragma once
// The prescriptions a sheet names in its nine slots, and which of them a change of the sheet lets go. A stored
// prescription keeps its number whatever becomes of the sheet: one that no stored sheet names any more stays
// issued, and the doctor is told which one in a single message, so that he can cancel it or write it in again.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quorvel::issued {

struct Prescription {
    QVariant key;     // RPFORM_ID
    QVariant number;  // the slot's number as the sheet held it; null when it had none
    QVariant series = {};  // the slot's series (slots 1 to 6); null when it had none
};
using List = QList<Prescription>;

// The prescriptions of a sheet (AMBULATLIST columns, any case), in slot order, each once.
List namedBy(const QVariantMap& sheet);
// Those of the list that the sheet names in none of its slots.
List notNamedBy(const List& list, const QVariantMap& sheet);
// The prescriptions `before` names and `after` does not: what a save from `before` to `after` lets go.
List droppedFrom(const QVariantMap& before, const QVariantMap& after);
// Adds the prescriptions of `more` that `to` does not hold yet.
void add(List& to, const List& more);

enum class Reason {
    NotSaved,          // the sheet that names them is left unsaved
    SavedWithout,      // the doctor's own save stored the sheet without them
    Removed,           // the sheet that named them is removed
    ChangedElsewhere,  // another workstation stored the sheet without them
};
// "Рецепта № N остава издадена …" for one, "Рецепти № N, № M остават издадени …" for several; empty for none.
QString message(const List& prescriptions, Reason reason);
// The reason told of the document(s) that stay issued, in the pronoun of what is told of ("я": a prescription,
// "ги": several, "го": a sick-leave sheet).
enum class Pronoun { Her, Them, Him };
QString whyLeft(Reason reason, Pronoun pronoun);

}  // namespace quorvel::issued
