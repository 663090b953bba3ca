#pragma once
// The save of an ambulatory sheet ("Запис"), without a window: the checks and warnings on the record, the offers
// of the maternal and adult-prophylaxis registers, the numbering of the sheet's documents and of a new sheet, the
// time spacing after the day's previous examination, the post, the links of the test referrals and the yearly
// sick-leave warning.
//
// The window gathers what the doctor typed into a SheetRecord (AMBULATLIST column names -> values, as a row of
// the table reads: NULL is an invalid QVariant) and the state of its own controls into a SheetContext, and calls
// SheetSaver::save. Messages and questions go through ui::showMessage / ui::ask. What the whole sheet lacks (the
// anamnesis, the objective condition, the lead diagnosis and the other checks of the whole sheet) is told in one
// question, "Да се запише ли листът въпреки това?", before anything is stored: the sheet is stored only when the
// doctor said so.
//
// Everything the save writes happens in one transaction: the document counters, the sheet (INSERT ... RETURNING
// for a new sheet, UPDATE for a saved one), the register entries the doctor accepted and the referral links.
// A save that stops, or fails at the database, takes no number and writes nothing, and the record the caller
// holds is left exactly as it was; only a save that went through replaces it with the row as stored.
//
// Several workstations share the database: a saved sheet is written only while its stored row is still the one the
// window read (checked on the locked row inside the transaction), a sheet number taken from the counter is never one
// that a sheet of the same year already holds, and a text longer than its column is refused with the field's
// name before anything is asked or written, never cut.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace quorvel {

namespace db {
class Database;
class DbError;
class Transaction;
}  // namespace db

// One sheet: AMBULATLIST column names (any case) -> values. Only columns of AMBULATLIST may appear.
using SheetRecord = QVariantMap;

// A save whose commit was under way when the connection to the database server went, so that its answer never
// came: whether the server stored the sheet is not known. The window keeps it and hands it to its next save,
// which first finds out (on the new attachment) whether the sheet was stored, so that it is never stored twice.
struct UnconfirmedSave {
    int sheetId = 0;            // the key the sheet has if it was stored
    bool wasNew = false;        // an INSERT (else an UPDATE of that sheet)
    SheetRecord sent;           // the row as the save wrote it
    SheetRecord typed;          // the window's record at that save: later changes are what differs from it
    bool dispensaryOffer = false;  // what the checks of that save decided
    QString mark;               // the save's own mark (platform/db/SaveMark.h): a new sheet whose first mark it is
                                // is the one it stored, whatever was written over it since; a change is stored
                                // while it is the row's latest write

    // Whether the window's record is still the one this save was made for: the same saved sheet, or a new sheet
    // whose patient is the save's or not chosen (yet). Another patient or another sheet is another record.
    bool belongsTo(const SheetRecord& record) const;
};

// What the window knows besides the record: the mode of the program and the state of controls that are not
// columns of the sheet.
struct SheetContext {
    bool isSpecialist = false;      // IsSpecialist
    bool substituteDoctor = false;  // SubstituteDoctor: "Преглежда заместващ лекар"
    bool timePostOn = false;        // TimePostOn: always space a new sheet after the day's last one
    int doctorId = 0;               // DoctorId: DOC_ID of a new sheet
    bool patientInsured = true;     // PatientInsured of the last patient lookup
    // What the office-visit sub-kind box shows ("първичен", "вторичен" or ""); unset: the record's AMB_OBS_SUB.
    std::optional<QString> officeVisitKind;
    QTime timeField;                // the time field of the sheet; unset: the record's OBSERV_TIME, else now
    QDate referralDate;             // what the received referral's date picker shows (specialist mode)
    QDate firstVisitDate;           // what the primary visit's date picker shows (specialist mode)
    QDate sickLeaveFrom;            // sick leave from / to: written into the record when "болничен лист" is ticked
    QDate sickLeaveTo;
    QString leadDiagnosisCode;      // the lead-diagnosis code as the box shows it (e.g. "Z34.0"); empty: none
    bool commissionTalon = false;   // "Талон за ЛКК N:" is ticked
    QDate today = QDate::currentDate();
    // A saved sheet: the row as the window read it (or as the doctor was last shown it). The save compares it, with
    // the row locked, with the row as now stored, and writes nothing when another workstation has changed the
    // sheet since. Unset: the sheet is written without that comparison.
    std::optional<SheetRecord> asRead;
    // The window's last save lost the answer to its commit (SaveOutcome::unconfirmed).
    std::optional<UnconfirmedSave> unconfirmed;
};

// The patient is to be offered for the dispensary register: the window opens the inclusion window with these
// values (the offer does not wait for the doctor; the inclusion happens there).
struct DispensaryOffer {
    int patientId = 0;
    int leadMkbId = 0;
    std::optional<int> secondMkbId;  // SEC_LEAD_MKB; nothing when empty
    QDate examinationDate;
    int sheetNumber = 0;             // the saved sheet's number
};

struct SaveOutcome {
    enum class Result {
        Saved,                // posted and committed; the record now holds the stored row
        StoppedForVisitKind,  // the doctor chose to set the visit kind now
        StoppedIncomplete,    // the doctor chose to complete what the checks found the sheet lacks
        StoppedFutureDate,    // the doctor did not confirm a date after today
        StoppedNoPatient,     // a new sheet without a patient
        StoppedNoPeriod,      // no active contract period
        StoppedTooLong,       // a text is longer than its column holds (tooLongColumn); nothing written
        StoppedChangedElsewhere,  // another workstation changed the saved sheet since it was read; nothing written
        Failed,               // the database refused the save; everything was rolled back
    };
    Result result = Result::Failed;
    int sheetId = 0;                                 // AMBULLIST_ID of the saved sheet
    std::optional<DispensaryOffer> dispensaryOffer;  // only for a saved sheet
    bool markReferringDoctor = false;                // the "Лекар" button's font turns red
    bool markReferralDate = false;                   // the referral date's font turns red
    QString missingText;  // the column of the first text the checks told missing (ANAMNEZA, REAL_CONDIT, LEAD_MKB)
    bool lockConflict = false;                       // Failed because another user holds the sheet or a counter
    QString error;                                   // Failed: the database's own text, for the log
    QString tooLongColumn;                           // StoppedTooLong: the column of the text
    // StoppedChangedElsewhere: the columns the other workstation changed, and the row as now stored when the
    // doctor chose to see it (the window then goes on from that row).
    QStringList changedElsewhere;
    std::optional<SheetRecord> storedRow;
    // Failed while the commit's answer was lost and the database could not be asked since: the window hands it to
    // its next save.
    std::optional<UnconfirmedSave> unconfirmed;
    // The sheet is stored by an earlier save whose answer was lost (sheetId); laterChanges: what the doctor typed
    // after it, saved now when the result is Saved, else still to be saved over the stored sheet.
    bool storedEarlier = false;
    SheetRecord laterChanges;

    bool saved() const { return result == Result::Saved; }
};

// The day's latest examination, as the spacing needs it.
struct LatestExamination {
    QTime time;             // OBSERV_TIME
    QString officeVisitKind;  // AMB_OBS_SUB
    bool dispensary = false;  // DISP_OBS = 1
    QString programme;        // COMMPROG_NUM
    bool highSpecialised = false;  // VSD = 1
};

// The spacing intervals of COMMONDATA, in minutes; nothing stands for an empty setting (20 minutes).
struct SpacingIntervals {
    std::optional<int> primary;    // OBSERV_TIME_DEL
    std::optional<int> secondary;  // SEC_TIME_DEL
    std::optional<int> dispensary; // DISP_TIME_DEL
    std::optional<int> maternal;   // WOMAN_TIME_DEL
};

class SheetSaver {
public:
    // lockTimeoutSeconds: how long the save waits for a counter or a sheet another workstation holds.
    explicit SheetSaver(db::Database& db, int lockTimeoutSeconds = 5);

    // Runs the whole save. The record is replaced by the stored row only when the result is Saved; otherwise it
    // is unchanged except for the fields the checks fill in before any stop (prescription kind, substitute flag,
    // sick-leave dates and day count, the received referral's date), which the window keeps showing.
    SaveOutcome save(SheetRecord& record, const SheetContext& context);
    // The window moves to another record (or closes) while a save of its earlier one is unconfirmed: the database
    // is asked once whether that save stored its sheet, and the doctor is told what it found (or that it cannot be
    // known yet). Returns whether the sheet is stored; nothing when it cannot be known yet.
    std::optional<bool> settleUnconfirmed(const UnconfirmedSave& save);

    // The examination time of a new sheet: the time field, or, when it is too close to (or before) the day's
    // latest examination, or when timePostOn is set, that examination's time plus the interval of its kind. The
    // result never passes midnight: a time that would is held at 23:59 (with the latest examination's seconds).
    static QTime spacedTime(const QTime& timeField, const std::optional<LatestExamination>& latest,
                            const SpacingIntervals& intervals, bool isSpecialist, bool timePostOn);

    // The interval, in minutes, that follows an examination of this kind.
    static int spacingInterval(const LatestExamination& latest, const SpacingIntervals& intervals, bool isSpecialist);

    // The spacing settings of COMMONDATA, and the day's latest examination that has a time, as the transaction sees
    // them.
    static SpacingIntervals readIntervals(db::Transaction& tra);
    static std::optional<LatestExamination> readLatest(db::Transaction& tra, const QDate& date);

    // For tests: runs right before the save's commit, where a server lost before the commit reaches it shows.
    static inline std::function<void()> beforeCommit;
    // For tests: runs right after the save's commit has returned, where a commit whose answer is lost shows.
    static inline std::function<void()> afterCommit;

private:
    struct Pending;
    struct Columns;
    // The next save after one whose commit's answer was lost (examination/SheetSaveUnconfirmed.cpp).
    SaveOutcome saveAfterUnconfirmed(SheetRecord& record, const SheetContext& context);
    // Right after a commit whose answer was lost: the outcome, once the database has been asked (outcome holds
    // what the save's checks decided).
    SaveOutcome commitAnswerLost(SheetRecord& record, const UnconfirmedSave& save, SaveOutcome outcome);
    // The stored row when the save stored the sheet; nothing when it stored nothing. changedSince: another write
    // changed the new sheet after the save stored it. Throws when the database cannot be asked.
    std::optional<SheetRecord> storedBy(const UnconfirmedSave& save, bool* changedSince = nullptr);
    // A sheet found stored: the record takes the stored row, and the steps after a commit follow.
    SaveOutcome finishSaved(SheetRecord& record, const SheetRecord& storedRow, int key, bool dispensaryOffer,
                            const QStringList& badTestNumbers, SaveOutcome outcome = {});
    bool runChecks(SheetRecord& record, const SheetContext& context, SaveOutcome& outcome, Pending& pending);
    bool fitsColumns(const SheetRecord& record, const Columns& columns, SaveOutcome& outcome);
    void showChange(const SheetRecord& record, const SheetContext& context, const SheetRecord& storedRow,
                    SaveOutcome& outcome);
    int nextFreeSheetNumber(db::Transaction& tra, const QDate& date);
    void numberDocuments(db::Transaction& tra, SheetRecord& sheet, const SheetContext& context);
    std::optional<int> activePeriod(db::Transaction& tra);

    db::Database& db_;
    int lockTimeoutSeconds_;
};

}  // namespace quorvel
