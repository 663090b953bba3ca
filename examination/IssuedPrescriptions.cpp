/*
 * Collects the prescriptions a sheet links, compares such lists and words the notice about those
 * left without a sheet. namedBy turns the sheet's slots into a list, and notNamedBy and
 * droppedFrom build on it to find what another state of the sheet no longer names. A prescription
 * is identified by its key alone, never by its number or series. The lists these functions build
 * hold each key once.
 */
#include "examination/IssuedPrescriptions.h"

#include <QStringList>

#include "examination/AmbSheet.h"
#include "examination/SheetValues.h"

namespace quorvel::issued {

namespace {

using sheetvalues::isEmpty;

// A column of the sheet whatever the case of its name.
QVariant column(const QVariantMap& sheet, const char* name) { return sheetvalues::get(sheet, QLatin1String(name)); }

// Compares keys as integers, so the type in which each map holds them does not matter.
bool holds(const List& list, const QVariant& key)
{
    for (const Prescription& p : list)
        if (p.key.toLongLong() == key.toLongLong()) return true;
    return false;
}

}  // namespace

// Follows the order of the slots. If several slots link the same prescription, the first supplies
// its number and series: links 5, 5, empty, 8 give the keys 5 and 8.
List namedBy(const QVariantMap& sheet)
{
    List out;
    for (const AmbSheet::PrescriptionSlot& s : AmbSheet::kPrescriptionSlots) {
        const QVariant key = column(sheet, s.link);
        if (isEmpty(key) || holds(out, key)) continue;
        const QVariant number = column(sheet, s.number);
        // A slot may have no series column, in which case the series is null.
        const QVariant series = s.series ? column(sheet, s.series) : QVariant();
        out.append({key, isEmpty(number) ? QVariant() : number, isEmpty(series) ? QVariant() : series});
    }
    return out;
}

// With 5 and 8 in the list and a sheet that names only 8, the result is 5. Entries keep their
// order, and repeats are dropped.
List notNamedBy(const List& list, const QVariantMap& sheet)
{
    const List named = namedBy(sheet);
    List out;
    for (const Prescription& p : list)
        if (!holds(named, p.key) && !holds(out, p.key)) out.append(p);
    return out;
}

List droppedFrom(const QVariantMap& before, const QVariantMap& after) { return notNamedBy(namedBy(before), after); }

// An entry already in the list stays as it is, even if the new one with the same key has another
// number.
void add(List& to, const List& more)
{
    for (const Prescription& p : more)
        if (!holds(to, p.key)) to.append(p);
}

// Returns a clause and not a sentence: the callers put it after "но" and add the full stop.
QString whyLeft(Reason reason, Pronoun pronoun)
{
    // The sheet's relation to the document(s), in the pronoun's short form ("я") and long form ("нея").
    static const char* const shortForms[] = {"я", "ги", "го"};
    // Both arrays are indexed by the value of Pronoun, so their entries must follow its order, and
    // a new pronoun needs an entry in each.
    static const char* const longForms[] = {"нея", "тях", "него"};
    const QString shortForm = QString::fromUtf8(shortForms[int(pronoun)]);
    switch (reason) {
    case Reason::NotSaved:
        return QStringLiteral("амбулаторният лист не %1 посочва, защото не е записан").arg(shortForm);
    case Reason::SavedWithout:
        return QStringLiteral("записаният амбулаторен лист вече не %1 посочва").arg(shortForm);
    case Reason::Removed:
        return QStringLiteral("амбулаторният лист, който %1 посочваше, е премахнат").arg(shortForm);
    // The only case that needs the long form, because the pronoun follows the preposition "без".
    case Reason::ChangedElsewhere:
        return QStringLiteral("друг потребител е записал амбулаторния лист без %1")
            .arg(QString::fromUtf8(longForms[int(pronoun)]));
    }
    return {};
}

QString message(const List& prescriptions, Reason reason)
{
    // The empty text tells leftMessage to leave the line out.
    if (prescriptions.isEmpty()) return {};
    QStringList numbers;
    for (const Prescription& p : prescriptions)
        numbers << (p.number.isNull() ? QStringLiteral("(без номер)") : QStringLiteral("№ %1").arg(p.number.toString()));
    // The count chooses both the sentence and the pronoun. The numbers 12 and null give "Рецепти №
    // 12, (без номер) остават издадени …" with "ги" or "тях" in the reason.
    const bool one = prescriptions.size() == 1;
    return (one ? QStringLiteral("Рецепта %1 остава издадена и номерът ѝ е използван, но %2.")
                : QStringLiteral("Рецепти %1 остават издадени и номерата им са използвани, но %2."))
        .arg(numbers.join(QStringLiteral(", ")), whyLeft(reason, one ? Pronoun::Her : Pronoun::Them));
}

}  // namespace quorvel::issued
