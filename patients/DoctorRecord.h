#pragma once
// The doctor record of the logged-in user (table DOCTORS, one row per user): putting it into editing, the
// checks of the personal-number field as it is typed, the warnings about the practice's registration number,
// and the save. The doctor window binds its fields to the data module's table Doctors through this class.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvel {

class TDataModule1;

class DoctorRecord {
public:
    explicit DoctorRecord(TDataModule1& dm);

    // Opens DOCTORS and CODEDOCTORS where closed, then puts the row whose USER_ID is userId into editing, or
    // starts a new row when there is none.
    void startEditing(int userId);
    // Makes sure the row is being edited (after a save the table is only browsed).
    void ensureEditing();
    bool isEditing() const;

    // The shown row's value: the edit buffer while editing, the stored row otherwise.
    QVariant value(const QString& field) const;
    void setValue(const QString& field, const QVariant& value);

    // The personal-number field after a change: anything but digits is left out; at ten digits a birth
    // month or date that no ЕГН can hold shows its message and gives an empty field. emptied tells whether that
    // happened.
    static QString acceptTypedEgn(const QString& typed, bool* emptied = nullptr);

    // The warnings of the registration number against the chosen fund and the municipality table, in order.
    QStringList registrationWarnings(const QString& regNumber, const QString& fundCode);

    enum class SaveResult { NotEditing, ShortEgn, Refused, Saved };
    // "Запис": shows the warnings, then saves the row being edited for the user userId. The doctors'
    // transaction is committed and the table read again in every case; a refused row stays in editing with
    // everything typed, except a repeated personal number, which is emptied.
    SaveResult save(int userId);

    int row() const { return row_; }

private:
    void locate(int userId);

    TDataModule1& dm_;
    int row_ = -1;
    int userId_ = 0;
};

}  // namespace quorvel
