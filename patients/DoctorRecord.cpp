/*
 * Holds one user's doctor row between the window and the table Doctors. The row is found by
 * USER_ID and opened for editing, or a new one is appended; field reads and writes then go through
 * the table's edit buffer. Saving shows the warnings, posts the buffer, commits DocTrans, reads
 * the table again and looks the row up afresh. The row number points into the rows as last loaded,
 * and -1 means that the user has no row yet.
 */
#include "patients/DoctorRecord.h"

#include "patients/FieldFilters.h"
#include "patients/PatientRules.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVarHelpers.h"
#include "shell/DataModule1.h"

namespace quorvel {

namespace {

const QString kCaption = QStringLiteral("Внимание");
const QString kEgn = QStringLiteral("PROFF_EGN");

bool monthOfEgn(int month)
{
    // 1-12: born in the 1900s; 41-52: in 2000 or later; any other month part names no month.
    return (month >= 1 && month <= 12) || (month >= 41 && month <= 52);
}

}  // namespace

DoctorRecord::DoctorRecord(TDataModule1& dm) : dm_(dm) {}

void DoctorRecord::locate(int userId)
{
    userId_ = userId;
    row_ = -1;
    db::Table& t = dm_.Doctors;
    for (int r = 0; r < t.rowCount(); ++r) {
        // The null test matters because a null USER_ID converts to 0 and would otherwise match
        // user 0.
        if (t.value(r, QStringLiteral("USER_ID")).toInt() == userId && !t.value(r, QStringLiteral("USER_ID")).isNull()) {
            row_ = r;
            return;
        }
    }
}

void DoctorRecord::startEditing(int userId)
{
    if (!dm_.Doctors.isOpen()) dm_.Doctors.open();
    if (!dm_.SIMP.isOpen()) dm_.SIMP.open();
    locate(userId);
    if (row_ >= 0) dm_.Doctors.edit(row_);
    else dm_.Doctors.append();
}

bool DoctorRecord::isEditing() const
{
    const auto s = dm_.Doctors.state();
    return s == db::Table::State::Edit || s == db::Table::State::Insert;
}

void DoctorRecord::ensureEditing()
{
    // Field after field may be set through here, so a row already in the buffer must not be opened
    // or appended a second time.
    if (isEditing()) return;
    if (!dm_.Doctors.isOpen()) dm_.Doctors.open();
    // The number is checked against the present row count because the table may have been read
    // again since it was found.
    if (row_ >= 0 && row_ < dm_.Doctors.rowCount()) dm_.Doctors.edit(row_);
    else dm_.Doctors.append();
}

QVariant DoctorRecord::value(const QString& field) const
{
    // While a new row is being typed there is no stored row, so only the buffer can answer;
    // outside editing, row -1 gives an invalid QVariant.
    if (isEditing()) return dm_.Doctors.bufferValue(field);
    return row_ >= 0 ? dm_.Doctors.value(row_, field) : QVariant();
}

void DoctorRecord::setValue(const QString& field, const QVariant& value)
{
    ensureEditing();
    dm_.Doctors.setValue(field, value);
}

QString DoctorRecord::acceptTypedEgn(const QString& typed, bool* emptied)
{
    if (emptied) *emptied = false;
    const QString digits = keepAllowed(typed, isPlainDigit);
    // Any other length comes back unchecked, so no message interrupts a number that is still being
    // typed.
    if (digits.size() != 10) return digits;
    QString problem;
    // Positions 3 and 4 hold the month: a number starting 0542 has month part 42 and passes, one
    // starting 7513 has 13 and is refused. The month goes first so that its own message is shown.
    if (!monthOfEgn(digits.mid(2, 2).toInt()))
        problem = QStringLiteral("Грешно ЕГН! Невалиден месец на раждане.");
    else if (!patients::birthDateFromEgn(digits).isValid())
        problem = QStringLiteral("Грешно ЕГН! Невалидна дата на раждане.");
    if (problem.isEmpty()) return digits;
    ui::showMessage(kCaption, problem);
    if (emptied) *emptied = true;
    return QString();
}

// For a number starting 0312 the fund part is 03 and the municipality part is 12. The result is
// never empty: the municipality lookup adds either the name it found for the user to confirm or an
// error.
QStringList DoctorRecord::registrationWarnings(const QString& regNumber, const QString& fundCode)
{
    QStringList out;
    // A number too short to hold a fund code or a municipality code cannot match either.
    if (regNumber.size() < 2 || regNumber.left(2) != fundCode.trimmed())
        out << QStringLiteral("Първите две цифри от Регистрационния номер вероятно са грешни! Не отговарят на "
                              "посочената РЗОК!");
    QString municipality;
    bool found = false;
    if (regNumber.size() >= 4) {
        const QString code = regNumber.mid(2, 2);
        db::Table& t = dm_.ObshCode;
        if (!t.isOpen()) t.open();
        // The first row whose code begins with the two digits decides, and the loop stops there.
        for (int r = 0; r < t.rowCount() && !found; ++r) {
            if (t.value(r, QStringLiteral("OBSHINA_COD")).toString().startsWith(code)) {
                municipality = t.value(r, QStringLiteral("OBSHINA_NAME")).toString();
                found = true;
            }
        }
    }
    if (found)
        out << QStringLiteral("Според въведения код практиката е регистрирана в община :") + municipality +
                   QStringLiteral(", ако това не е така значи кодът Ви е сгрешен!");
    else
        out << QStringLiteral("Кодът на практиката е сгрешен в часта код на община!");
    return out;
}

DoctorRecord::SaveResult DoctorRecord::save(int userId)
{
    const QString egn = value(kEgn).toString();
    for (const QString& w : registrationWarnings(value(QStringLiteral("REG_PROFF_NUM")).toString(),
                                                 value(QStringLiteral("LOC_RZOK")).toString()))
        ui::showMessage(kCaption, w);
    // This check and the warnings above only inform; the save goes on after them.
    if (!IsValidEgn(egn)) ui::showMessage(kCaption, QStringLiteral("Некоректно ЕГН!"));

    db::Table& t = dm_.Doctors;
    // Stays so when no row is being edited; the transaction is still renewed and the table reread
    // below.
    SaveResult result = SaveResult::NotEditing;
    QVariantList kept;  // what was typed, when the database refuses it
    if (isEditing()) {
        // Only the length blocks the save. The return comes before the commit and the refresh, so
        // the buffer keeps what was typed.
        if (egn.size() != 10) {
            ui::showMessage(kCaption, QStringLiteral("Некоректен ЕГН!"));
            return SaveResult::ShortEgn;
        }
        // The row must carry the user's id before posting, or locate would not find it after the
        // refresh.
        t.setValue(QStringLiteral("USER_ID"), userId);
        try {
            t.post();
            result = SaveResult::Saved;
        } catch (const db::DbError& e) {
            // Errors that did not come from the server go to the caller and skip the commit and
            // reread below.
            if (!e.isServerError()) throw;
            if (e.isUniqueViolation()) {
                ui::showMessage(kCaption, QStringLiteral("Вече съществува лекар с това ЕГН!"));
                // Emptied before the buffer is copied, so the repeated number does not return with
                // the kept values.
                t.setValue(kEgn, QString());
            } else {
                ui::showMessage(kCaption, QStringLiteral("Грешка при запис: ") + e.message());
            }
            // Values are kept in the order of fields(), which lets the restore below pair them
            // with names by index.
            for (const QString& f : t.fields()) kept << t.bufferValue(f);
            result = SaveResult::Refused;
        }
    }

    // The doctors' transaction ends here in every case and the table is read afresh.
    if (dm_.DocTrans.isActive()) dm_.DocTrans.commit();
    t.refresh();
    dm_.DocTrans.start();
    // Rereading can move rows, and a row just inserted had no number before.
    locate(userId);

    if (result == SaveResult::Refused) {
        // Reading the table again must not throw away what the user typed: the row goes back into editing.
        ensureEditing();
        // The key field is left out when putting values back, so the reopened row keeps its own
        // key.
        const QStringList fields = t.fields();
        for (int i = 0; i < fields.size() && i < kept.size(); ++i)
            if (fields[i] != t.keyField()) t.setValue(fields[i], kept[i]);
    }
    return result;
}

}  // namespace quorvel
