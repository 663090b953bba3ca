#pragma once
// The patient being edited on the patient card: putting the data module's table Patient on the right row
// for each opener, the rules the card's fields apply while the doctor types, the save with its stops and
// warnings, the delete, the immunisation marks that exclude each other, and the envelope letter's data.
// The card window gathers the input and shows the results; everything here runs without a window.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "patients/PatientRules.h"

namespace quorvel {

class TDataModule1;

namespace db {
class DbError;
}

class PatientCard {
public:
    explicit PatientCard(TDataModule1& dm);

    TDataModule1& dataModule() const { return dm_; }

    // ----- openers: each leaves Patient in insert or edit state -----

    // Each opener reads the one row it shows, by its key, never the register: Patient holds that row or, for
    // a new patient, none.

    // "Нов пациент": a new row, unless Patient already holds one; the new patient is registered with the
    // practice, off the dispensary register and not exempt from the fee.
    void startNew();
    // The patient list: PatientTran started, the row of the key read afresh and in edit state. False when no
    // such row exists (another workstation removed it).
    bool startEdit(int patientId);
    // The examination window's new personal number: a new row with the given values (the number, the
    // doctor's fund and region, sex, birth date, names) and the new-patient values.
    void startInserted(const QVariantMap& values);
    // The examination window's "?" and "чужденци": the row of this personal number (or substitute number) read
    // afresh and in edit state, or a new row holding it.
    void startForEgn(const QString& egn);

    bool isEditing() const;
    bool isInserting() const;
    // The key of the row being edited; 0 for a new row.
    int patientId() const;

    // The shown row's value (the edit buffer).
    QVariant value(const QString& field) const;
    // Writes one column of the row being edited; an empty text is stored as no value.
    void setValue(const QString& field, const QVariant& value);
    // The row's value as the database holds it (null for a new row).
    QVariant storedValue(const QString& field) const;

    // ----- the look-up lists of the card -----

    struct LookupItem {
        QString code;     // what the column stores
        QString caption;  // what the list shows
    };
    std::vector<LookupItem> funds() const;           // regional funds: RZOK_COD, RZOK_NAME
    std::vector<LookupItem> healthRegions() const;   // HELT_REG_COD, HELT_REG_NAME
    std::vector<LookupItem> diagnosisCodes() const;  // MKB_CODE
    // The settlement register the program ships (table EKKATE of Data/Local/EKKATE.db); empty when the
    // workstation has no such file.
    static std::vector<LookupItem> settlements();

    // ----- what the fields do while the doctor types -----

    // The personal number and the prescription-book number: a last character that is not a digit is
    // dropped (again, until the text ends in a digit); characters inside the text stay.
    static QString withoutTrailingNonDigit(const QString& text);
    // The sex fields keep only "М" or "Ж" (either case); anything else empties them. The letter is kept as
    // a capital.
    static QString acceptedSexLetter(const QString& text);
    // The insurance number was typed into: a row without a country gets "BG". True when it did.
    bool socialNumberTyped();
    // The foreigner identifier reached its full 20 characters on a row that had none stored: when another
    // patient has this identifier, the card moves to that patient's row (edit state). True when it moved.
    bool identifierTyped(const QString& identifier);
    // One immunisation box was ticked or cleared. Ticking writes 1 into its column and 0 into the other two
    // columns of the slot; clearing writes 0 into its column only.
    void markImmunisation(const patients::ImmunisationSlot& slot, patients::ImmunisationMark mark, bool ticked);

    // ----- "Запис" -----

    struct SaveInput {
        QDate regDate;           // the registration date picker
        QDate bornDate;          // the birth date picker
        QString chRegText;       // the child-register inclusion edit, dd.mm.yyyy
        QString chUnregText;     // the child-register removal edit
        bool egnVisible = true;  // false for a foreigner whose personal-number field is hidden
        // false while the birth date picker still shows the stand-in date of a row without a birth date:
        // nobody chose that date, so it is never stored as one.
        bool bornDateChosen = true;
        // false while the registration date picker still shows the stand-in date of a stored row without a
        // registration date: nobody chose that date either.
        bool regDateChosen = true;
    };
    // An edited row stores only the columns the doctor changed on the card. When another workstation changed
    // one of them since the card read the row, nothing is stored (ChangedElsewhere, the doctor is told what the
    // row holds now and what he typed stays); a second "Запис" then writes over what he was shown.
    enum class SaveResult {
        Saved,             // stored and committed; Patient is closed
        Stopped,           // a check stopped the save; the row stays in insert or edit state
        Refused,           // the database refused the row; the row stays in insert or edit state
        ChangedElsewhere,  // another workstation changed what the doctor changed; the row stays in edit state
        NotEditing,        // Patient holds no row to save
    };
    struct SaveOutcome {
        SaveResult result = SaveResult::NotEditing;
        bool egnEditable = false;  // the personal-number field becomes editable (the checks got that far)
        bool egnEmptied = false;   // a repeated personal number was emptied
        QString sexFromEgn;        // the sex the doctor let the personal number give, when the card held another
        // A new foreigner's substitute number that another workstation's patient took meanwhile, and the one he was
        // stored with instead (which the examination window then looks up).
        std::optional<std::pair<QString, QString>> substituteReplaced;
    };
    SaveOutcome save(const SaveInput& input);

    // ----- "Премахни" -----

    enum class RemoveResult { Removed, Declined, Refused, NotOpen };
    // Asks first; then deletes the row (a new row that was never stored is only given up) and closes Patient.
    // When the database refuses, the row stays in edit state with what was typed.
    RemoveResult remove();

    // Closing the card without saving: a pending change is given up and Patient is closed.
    void discard();
    // Whether the row holds something the doctor typed since its opener showed it: a value other than the opener
    // left (the row as read, or a new row with the values it was opened with).
    bool hasUnsavedChanges() const;

    // ----- "Писмо" -----

    struct EnvelopeLetter {
        // "Подател": the logged-in doctor
        QString senderFamilyName, senderFirstName, senderSecondName, senderAddress, senderTown, senderPostBox,
            senderPostCode;
        // "Получател": the patient
        QString recipientFirstName, recipientSecondName, recipientFamilyName, streetLine, recipientTown,
            recipientPostBox, recipientPostCode;
    };
    // The envelope of the stored row being edited, sent by the doctor doctorId; none when the card holds no
    // stored row.
    std::optional<EnvelopeLetter> envelopeLetter(int doctorId) const;
    // " Улица : <street> N: <number> блок <block> вх. <entrance> ет. <floor> ап. <flat>", each part only
    // when its column holds a value.
    static QString envelopeStreetLine(const QVariant& street, const QVariant& number, const QVariant& block,
                                      const QVariant& entrance, const QVariant& floor, const QVariant& apartment);

    // True when the error is the database refusing a second row with the same personal number.
    static bool isDuplicateEgn(const db::DbError& e);

    static const QString kCaption;  // "Внимание"

    // For tests: runs once the save's checks have passed, before the row is written: where another workstation's
    // save of the same identifier, between this one's check and its commit, shows.
    static inline std::function<void()> afterChecks;
    // For tests: runs after the row is posted, right before its commit, where a connection lost at the commit shows.
    static inline std::function<void()> beforeCommit;
    // For tests: runs right after the save's commit has returned, where a commit whose answer is lost shows.
    static inline std::function<void()> afterCommit;

private:
    // Patient holding the row of the key, in edit state (an invalid key: no row, for a new one).
    void readRow(const QVariant& key);
    void ensureEditing();
    // The columns of the edited row whose value differs from the row as the card read it.
    QStringList changedColumns() const;
    enum class PostResult { Posted, Failed, DuplicateEgn, ChangedElsewhere, SubstituteTaken, KeyTaken };
    // Posts the row in PatientTran and commits; on failure tells the user and keeps the row in editing. A new row's
    // substitute number another patient holds is not told: the row takes the next free number (SubstituteTaken) for
    // the caller to post again; nor is a key another program gave a patient itself (KeyTaken: posted again, the
    // key drawn anew).
    PostResult postAndCommit(bool substituteNumber = false);
    // A new patient's save whose commit went out as the connection went, so that whether it stored the row is not
    // known: the key the insert was given and the row as it was sent.
    struct UnconfirmedInsert {
        QVariant key;
        QVariantMap sent;
        QString mark;  // the save's own mark (SAVE_MARK, platform/db/SaveMark.h)
    };
    // Before the next save of that new patient: the row of that key, when it carries the save's mark, is the card's
    // own, stored by that save; the card then goes on editing it, with what was typed since as changes. False when
    // the database cannot be asked (told to the user; the card stays as it was).
    bool settleUnconfirmedInsert();

    TDataModule1& dm_;
    QVariant currentKey_;  // key of the row being edited; null for a new row
    QVariantMap asRead_;   // the edited row as the card read it (what the doctor was shown); empty for a new row
    QVariantMap asOpened_;  // the row as its opener left it, before the doctor typed
    // Takes the row as it stands now as the one its opener showed.
    void opened();
    std::optional<UnconfirmedInsert> unconfirmed_;  // the new row's last save, when its commit's answer was lost
    QString storedEgn_;    // the personal (or substitute) number of the row the last save stored
};

}  // namespace quorvel
