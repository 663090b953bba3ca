#pragma once
// "Запис" of the prescription editor without a window: the fund's prescribing rules (PrescribingRules), then the
// unit of work that stores the prescription (PrescriptionSaver).
//
// The rules run in a fixed order. Some refuse the blank (a drug without a diagnosis, a one-month-only drug on a
// three-month prescription, drugs of different payment levels, a drug line left incomplete, a new prescription
// without one complete line): the doctor is told and nothing is written. The others only warn.
//
// The save writes the drug lines, the prescription row and, for a new prescription in a slot without a number,
// the next prescription number in one transaction: all of it is committed or none of it. Keys come back from the
// inserts themselves. The examination record is not touched here: the editor puts the link, the number and the
// therapy line into it once the commit has gone through, so a refused or failed save leaves it as it was.

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>
#include <optional>

#include "platform/db/SaveMark.h"
#include "prescriptions/PrescriptionRecords.h"

namespace quorvel {

namespace db {
class Database;
}

// What a drug page shows: the texts of its boxes and fields, as the messages and the therapy line quote them.
struct ShownDrugLine {
    QString drugText;       // the drug box: trade name or fund code, after its mode
    QString diagnosisText;  // the diagnosis box: the ICD code
    QString packs, signature, days;
};

// One prescription as "Запис" takes it from the editor.
struct PrescriptionDraft {
    PrescriptionCopy copy;    // the blank and its three lines as edited
    PrescriptionCopy asRead;  // a stored prescription as the editor read it
    std::array<ShownDrugLine, 3> shown;
    QDate fillDate;
    bool protocolTicked = false;
    QDate protocolDate;
    QVariant patientId;   // PATIENT_ID of the examination record
    QVariant slotNumber;  // the slot's number column of the examination record

    bool isNew() const { return !copy.formStored; }
    // A line shows a drug when its drug box shows a text.
    bool showsDrug(int line) const { return !shown[line - 1].drugText.trimmed().isEmpty(); }
    // A complete line has a drug, a diagnosis, packages, a signature and days.
    bool complete(int line) const;
    // Whether both hold one blank: its dates, kind, protocol and drug lines as typed.
    bool sameBlank(const PrescriptionDraft& other) const;
};

class PrescribingRules {
public:
    // The drug files are read from these paths; both must exist for the one-month and payment-level checks.
    PrescribingRules(db::Database& db, QString nduPath, QString dpuPath);

    // Shows the messages of the rules in their order; false when one of them refuses the blank.
    bool check(const PrescriptionDraft& draft);

    // The day a protocol of that date expires after so many months: the same day of the month that many months
    // on, or that month's last day when it is shorter. Nothing for a duration of 0 or less (not checked).
    static std::optional<QDate> protocolExpiry(const QDate& protocolDate, int months);
    // Two ATC codes name one drug group when their first five characters agree; a missing code matches nothing.
    static bool sameDrugGroup(const QVariant& atc1, const QVariant& atc2);

    static inline const QString kWarn = QStringLiteral("Внимание!");
    static inline const QString kNote = QStringLiteral("Внимание");

private:
    void protocol(const PrescriptionDraft& d);
    bool drugFiles(const PrescriptionDraft& d, const std::array<QVariantMap, 3>& drugs);

    db::Database& db_;
    QString nduPath_, dpuPath_;
};

// A save whose commit went out as the connection to the server went, so that its answer never came: whether it
// stored the prescription is not known. The editor keeps it and hands it to its next save, which first asks the
// database whether that save stored it, so that a prescription is never stored twice nor a number taken twice.
struct UnconfirmedPrescription {
    PrescriptionDraft draft;     // what that save was given
    PrescriptionCopy sent;       // what it wrote: the blank and its lines with the keys their inserts gave them
    QVariant number;             // the number the prescription carries
    bool numberTaken = false;    // taken by that save from the counter
    QString mark;                // the save's own mark on the blank (SAVE_MARK, platform/db/SaveMark.h)
};

struct PrescriptionSaveOutcome {
    enum class Result {
        Saved,             // committed: rows, prescription and number
        Stopped,           // a rule refused the blank; nothing written
        ChangedElsewhere,  // another workstation changed the stored prescription since it was read; nothing written
        Failed,            // the database refused; everything rolled back
    };
    Result result = Result::Failed;
    bool newPrescription = false;
    int rpformId = 0;         // the key the slot links
    QVariant number;          // the slot's number after the save (taken now, or the one it held)
    bool numberTaken = false;
    QString therapyLine;      // the prescription's line for TERAPY, with that number
    PrescriptionCopy stored;  // the prescription as now stored
    QString error;            // Failed: the database's own text
    bool lockConflict = false;  // Failed because another workstation held the counter or the rows too long
    // Failed while the commit's answer was lost and the database could not be asked since (the doctor was told):
    // the editor hands it to its next save.
    std::optional<UnconfirmedPrescription> unconfirmed;
    // Saved by an earlier save whose answer was lost (the doctor was told). What was changed on the blank after it is
    // not stored yet: laterChanges holds the blank with those changes as a change of the stored prescription, for the
    // editor to keep for its next "Запис".
    bool storedEarlier = false;
    std::optional<PrescriptionCopy> laterChanges;

    bool saved() const { return result == Result::Saved; }
};

class PrescriptionSaver {
public:
    explicit PrescriptionSaver(db::Database& db, int lockTimeoutSeconds = 5);

    // The rules, then the unit of work. Messages go through ui::showMessage. earlier: the editor's last save, when
    // its commit's answer was lost; it is settled first.
    PrescriptionSaveOutcome save(const PrescriptionDraft& draft,
                                 const std::optional<UnconfirmedPrescription>& earlier = std::nullopt);
    // The unit of work alone, for a draft that passed the rules.
    PrescriptionSaveOutcome store(const PrescriptionDraft& draft,
                                  const std::optional<UnconfirmedPrescription>& earlier = std::nullopt);

    // For tests: runs right before the save's commit, where a server lost before the commit reaches it shows.
    static inline std::function<void()> beforeCommit;
    // For tests: runs right after the save's commit has returned, where a commit whose answer is lost shows.
    static inline std::function<void()> afterCommit;

    // The therapy line of a new prescription: " RpNum <number>, " and, for each line that shows a drug found in
    // the workstation's drug list, its fund code, diagnosis, packages, signature and days.
    static QString therapyLine(const QVariant& number, const PrescriptionDraft& draft);
    // TERAPY with the line appended (an empty text first becomes a blank).
    static QString appendTherapy(const QVariant& terapy, const QString& line);
    // TERAPY with the line of the prescription of that number replaced by the new line (its drugs, quantities,
    // signatures and days as now stored); the line appended when TERAPY holds none of that number.
    static QString replaceTherapy(const QVariant& terapy, const QVariant& number, const QString& line);

private:
    // The next save after one whose commit's answer was lost.
    PrescriptionSaveOutcome storeAfterUnconfirmed(const PrescriptionDraft& draft, const UnconfirmedPrescription& earlier);
    // Whether that save stored the prescription, as the blank of its key carries the save's mark (its lines went in
    // the same transaction). Throws db::DbError when the database cannot be asked.
    db::LostSave storedBy(const UnconfirmedPrescription& earlier);

    db::Database& db_;
    int lockTimeoutSeconds_;
};

}  // namespace quorvel
