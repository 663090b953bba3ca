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
    try {
        stored = storedBy(save);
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
                                               "сървъра прекъсна, преди програмата да получи отговор."));
    else
        ui::showMessage(QStringLiteral("Внимание!"),
                        sheet + QStringLiteral(" не е записан: връзката със сървъра прекъсна по време на записа му."));
    return stored.has_value();
}

std::optional<SheetRecord> SheetSaver::storedBy(const UnconfirmedSave& save)
{
    // The key alone is not proof, nor are the values: a key and a number the server handed out just before it went
    // down may be handed out again to another workstation's sheet of the same patient, day, time and doctor. The row
    // of the key that carries this save's mark is the one it stored, a new sheet or a change of a stored one.
    const SheetRecord row =
        db::firstRow(db_, QStringLiteral("SELECT * FROM AMBULATLIST WHERE AMBULLIST_ID = ?"), {save.sheetId});
    if (row.isEmpty() || save.mark.isEmpty() ||
        sheetvalues::get(row, QLatin1String(db::kSaveMarkColumn)).toString() != save.mark)
        return std::nullopt;
    return row;
}

SaveOutcome SheetSaver::commitAnswerLost(SheetRecord& record, const UnconfirmedSave& save, SaveOutcome outcome)
{
    std::optional<SheetRecord> stored;
    try {
        stored = storedBy(save);
    } catch (const db::DbError& e) {
        return stillUnknown(save, e);
    }
    if (stored) {
        ui::showMessage(QStringLiteral("Внимание"), kStoredText);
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
    try {
        stored = storedBy(save);
    } catch (const db::DbError& e) {
        return stillUnknown(save, e);
    }
    // The earlier save stored nothing: this one saves as any other.
    if (!stored) return this->save(record, c);

    ui::showMessage(QStringLiteral("Внимание"), kStoredText);
    SheetRecord later;
    for (const QString& column : sheetvalues::changedColumns(save.typed, record)) later.insert(column, record.value(column));
    if (later.isEmpty()) {
        SaveOutcome out = finishSaved(record, *stored, save.sheetId, save.dispensaryOffer, {});
        out.storedEarlier = true;
        return out;
    }
    // What the doctor typed since goes over the stored sheet, as a change of a saved sheet.
    SheetRecord merged = *stored;
    for (auto it = later.cbegin(); it != later.cend(); ++it) sheetvalues::put(merged, it.key(), it.value());
    c.asRead = *stored;
    SaveOutcome out = this->save(merged, c);
    out.storedEarlier = true;
    out.laterChanges = later;
    if (out.saved()) record = merged;
    else out.sheetId = save.sheetId;
    return out;
}

}  // namespace quorvel
