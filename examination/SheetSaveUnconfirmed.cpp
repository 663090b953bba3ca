// A save whose commit went out when the connection to the server went, so that its answer never came. The database
// is asked (on a new attachment) whether that save stored the sheet before anything is written again: a sheet is
// stored once, and the doctor is told what happened.
#include <QDate>

#include "examination/SheetSave.h"
#include "examination/SheetValues.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/SaveMark.h"
#include "platform/ui/Messages.h"

namespace quorvel {

namespace {

const QString kStoredText = QStringLiteral(
    "Амбулаторният лист е записан: записът е стигнал до базата данни, въпреки че връзката със сървъра прекъсна, "
    "преди програмата да получи отговор.");
// Said after kStoredText when another workstation changed the stored sheet since.
const QString kChangedSinceText =
    QStringLiteral(" След това листът е променен от друг потребител на програмата.");
const QString kNotStoredText = QStringLiteral(
    "Амбулаторният лист не е записан: връзката със сървъра прекъсна по време на записа. Данните в листа са "
    "запазени; опитайте записа отново.");
const QString kUnknownText = QStringLiteral(
    "Връзката със сървъра прекъсна по време на записа и не е известно дали амбулаторният лист е записан. Данните в "
    "листа са запазени. При следващия „Запис“ програмата първо ще провери дали листът е записан и няма да го "
    "запише втори път.");

// Not known yet: nothing is written now, the window keeps the save for its next one.
SaveOutcome stillUnknown(const UnconfirmedSave& save, const db::DbError& e)
{
    SaveOutcome out;
    out.result = SaveOutcome::Result::Failed;
    out.error = e.engineText();
    out.unconfirmed = save;
    ui::showMessage(QStringLiteral("Внимание!"), kUnknownText + QStringLiteral("\n\n") + e.message());
    return out;
}

// The earlier sheet, as a doctor who has moved on to another knows it: its number and day.
QString earlierSheet(const UnconfirmedSave& save)
{
    using sheetvalues::get;
    const QString number = get(save.sent, QStringLiteral("AMBULATLIST_NUM")).toString();
    const QDate day = get(save.sent, QStringLiteral("OBSERV_DATA")).toDate();
    QString s = QStringLiteral("Амбулаторният лист");
    if (!number.isEmpty()) s += QStringLiteral(" № ") + number;
    if (day.isValid()) s += QStringLiteral(" от ") + day.toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

// The stored row's columns as the save whose answer was lost sent them: the row as it stood before another
// workstation's change.
SheetRecord asSent(const SheetRecord& stored, const SheetRecord& sent)
{
    SheetRecord row = stored;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it.key().compare(QLatin1String("AMBULLIST_ID"), Qt::CaseInsensitive) == 0 || db::isMarkColumn(it.key()))
            continue;
        const QString key = sheetvalues::keyOf(sent, it.key());
        if (sent.contains(key)) row.insert(it.key(), sent.value(key));
    }
    return row;
}

}  // namespace

bool UnconfirmedSave::belongsTo(const SheetRecord& record) const
{
    using sheetvalues::get;
    const QVariant id = get(record, QStringLiteral("AMBULLIST_ID"));
    const bool newSheet = id.isNull() || id.toInt() == 0;
    if (!wasNew) return !newSheet && id.toInt() == sheetId;
    if (!newSheet) return id.toInt() == sheetId;
    const QVariant patient = get(record, QStringLiteral("PATIENT_ID"));
    return patient.isNull() || sheetvalues::sameStored(patient, get(sent, QStringLiteral("PATIENT_ID")));
}

std::optional<bool> SheetSaver::settleUnconfirmed(const UnconfirmedSave& save)
{
    const QString sheet = earlierSheet(save);
    std::optional<SheetRecord> stored;
    bool changedSince = false;
    try {
        stored = storedBy(save, &changedSince);
    } catch (const db::DbError& e) {
        ui::showMessage(QStringLiteral("Внимание!"),
                        QStringLiteral("Не е известно дали %1 е записан: връзката със сървъра прекъсна по време на "
                                       "записа му. Проверете го в списъка с прегледите, когато връзката се "
                                       "възстанови.\n\n")
                                .arg(sheet.at(0).toLower() + sheet.mid(1)) +
                            e.message());
        return std::nullopt;
    }
    if (stored)
        ui::showMessage(QStringLiteral("Внимание"),
                        sheet + QStringLiteral(" е записан: записът е стигнал до базата данни, въпреки че връзката със "
                                               "сървъра прекъсна, преди програмата да получи отговор.") +
                            (changedSince ? kChangedSinceText : QString()));
    else
        ui::showMessage(QStringLiteral("Внимание!"),
                        sheet + QStringLiteral(" не е записан: връзката със сървъра прекъсна по време на записа му."));
    return stored.has_value();
}

std::optional<SheetRecord> SheetSaver::storedBy(const UnconfirmedSave& save, bool* changedSince)
{
    // The key alone is not proof, nor are the values: a key and a number the server handed out just before it went
    // down may be handed out again to another workstation's sheet of the same patient, day, time and doctor. A new
    // sheet of that key carrying this save's first mark is the one it stored, whatever was written over it since; a
    // change of a stored sheet is this save's while it is the row's latest write.
    const SheetRecord row =
        db::firstRow(db_, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {save.sheetId});
    const db::LostSave found = db::lostSave(row, save.mark, save.wasNew);
    if (changedSince) *changedSince = found == db::LostSave::StoredChangedSince;
    if (found == db::LostSave::NotStored) return std::nullopt;
    return row;
}

SaveOutcome SheetSaver::commitAnswerLost(SheetRecord& record, const UnconfirmedSave& save, SaveOutcome outcome)
{
    std::optional<SheetRecord> stored;
    bool changedSince = false;
    try {
        stored = storedBy(save, &changedSince);
    } catch (const db::DbError& e) {
        return stillUnknown(save, e);
    }
    if (stored) {
        // The record takes the row as now stored, another workstation's change since included.
        ui::showMessage(QStringLiteral("Внимание"), kStoredText + (changedSince ? kChangedSinceText : QString()));
        return finishSaved(record, *stored, save.sheetId, save.dispensaryOffer, {}, std::move(outcome));
    }
    outcome.result = SaveOutcome::Result::Failed;
    outcome.error = QStringLiteral("the commit's answer was lost; nothing was stored");
    ui::showMessage(QStringLiteral("Внимание!"), kNotStoredText);
    return outcome;
}

SaveOutcome SheetSaver::saveAfterUnconfirmed(SheetRecord& record, const SheetContext& context)
{
    const UnconfirmedSave save = *context.unconfirmed;
    SheetContext c = context;
    c.unconfirmed.reset();
    // The record is no longer the one that save was made for (another patient, another sheet): that save is
    // settled on its own, and this record saves as any other, never over the earlier sheet.
    if (!save.belongsTo(record)) {
        settleUnconfirmed(save);
        return this->save(record, c);
    }
    std::optional<SheetRecord> stored;
    bool changedSince = false;
    try {
        stored = storedBy(save, &changedSince);
    } catch (const db::DbError& e) {
        return stillUnknown(save, e);
    }
    // The earlier save stored nothing: this one saves as any other.
    if (!stored) return this->save(record, c);

    ui::showMessage(QStringLiteral("Внимание"), kStoredText + (changedSince ? kChangedSinceText : QString()));
    SheetRecord later;
    for (const QString& column : sheetvalues::changedColumns(save.typed, record)) later.insert(column, record.value(column));
    if (later.isEmpty()) {
        SaveOutcome out = finishSaved(record, *stored, save.sheetId, save.dispensaryOffer, {});
        out.storedEarlier = true;
        return out;
    }
    // What the doctor typed since goes over the stored sheet, as a change of a saved sheet: of the sheet as that save
    // stored it. Another workstation's change since is then a change the doctor has not seen, which the save shows
    // him instead of writing over it.
    c.asRead = changedSince ? asSent(*stored, save.sent) : *stored;
    SheetRecord merged = *c.asRead;
    for (auto it = later.cbegin(); it != later.cend(); ++it) sheetvalues::put(merged, it.key(), it.value());
    SaveOutcome out = this->save(merged, c);
    out.storedEarlier = true;
    out.laterChanges = later;
    if (out.saved()) record = merged;
    else out.sheetId = save.sheetId;
    return out;
}

}  // namespace quorvel
