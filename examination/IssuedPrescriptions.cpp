#include "examination/IssuedPrescriptions.h"

#include <QStringList>

#include "examination/AmbSheet.h"
#include "examination/SheetValues.h"

namespace quorvel::issued {

namespace {

using sheetvalues::isEmpty;

// A column of the sheet whatever the case of its name.
QVariant column(const QVariantMap& sheet, const char* name) { return sheetvalues::get(sheet, QLatin1String(name)); }

bool holds(const List& list, const QVariant& key)
{
    for (const Prescription& p : list)
        if (p.key.toLongLong() == key.toLongLong()) return true;
    return false;
}

}  // namespace

List namedBy(const QVariantMap& sheet)
{
    List out;
    for (const AmbSheet::PrescriptionSlot& s : AmbSheet::kPrescriptionSlots) {
        const QVariant key = column(sheet, s.link);
        if (isEmpty(key) || holds(out, key)) continue;
        const QVariant number = column(sheet, s.number);
        out.append({key, isEmpty(number) ? QVariant() : number});
    }
    return out;
}

List notNamedBy(const List& list, const QVariantMap& sheet)
{
    const List named = namedBy(sheet);
    List out;
    for (const Prescription& p : list)
        if (!holds(named, p.key) && !holds(out, p.key)) out.append(p);
    return out;
}

List droppedFrom(const QVariantMap& before, const QVariantMap& after) { return notNamedBy(namedBy(before), after); }

void add(List& to, const List& more)
{
    for (const Prescription& p : more)
        if (!holds(to, p.key)) to.append(p);
}

QString message(const List& prescriptions, Reason reason)
{
    if (prescriptions.isEmpty()) return {};
    QStringList numbers;
    for (const Prescription& p : prescriptions)
        numbers << (p.number.isNull() ? QStringLiteral("(без номер)") : QStringLiteral("№ %1").arg(p.number.toString()));
    const bool one = prescriptions.size() == 1;
    QString why;
    switch (reason) {
    case Reason::NotSaved:
        why = one ? QStringLiteral("амбулаторният лист не я посочва, защото не е записан")
                  : QStringLiteral("амбулаторният лист не ги посочва, защото не е записан");
        break;
    case Reason::SavedWithout:
        why = one ? QStringLiteral("записаният амбулаторен лист вече не я посочва")
                  : QStringLiteral("записаният амбулаторен лист вече не ги посочва");
        break;
    case Reason::Removed:
        why = one ? QStringLiteral("амбулаторният лист, който я посочваше, е премахнат")
                  : QStringLiteral("амбулаторният лист, който ги посочваше, е премахнат");
        break;
    case Reason::ChangedElsewhere:
        why = one ? QStringLiteral("друг потребител е записал амбулаторния лист без нея")
                  : QStringLiteral("друг потребител е записал амбулаторния лист без тях");
        break;
    }
    return (one ? QStringLiteral("Рецепта %1 остава издадена и номерът ѝ е използван, но %2.")
                : QStringLiteral("Рецепти %1 остават издадени и номерата им са използвани, но %2."))
        .arg(numbers.join(QStringLiteral(", ")), why);
}

}  // namespace quorvel::issued
