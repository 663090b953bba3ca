#pragma once
// The drug protocol without a window: the period in words, reading a protocol, the patient's previous protocol,
// and "Запис" (ProtocolSaver): the period checks, the drug warnings, then one unit of work that stores the row
// and, for a new protocol, takes its number.
//
// A protocol is a MED_PROT row. The editor edits its own copy (ProtocolCopy) and "Запис" judges that copy: a new
// protocol gets its number and key only in the transaction that stores it, so a failed save burns no number; a
// stored one is changed only when nobody else changed it since the editor read it.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

// One protocol as the editor edits it (upper-case column names of MED_PROT).
struct ProtocolCopy {
    QVariantMap row;
    bool stored = false;  // the row exists; a new protocol until its first save

    // A new protocol: PROT_ID and DIAG_ID 0, nothing else.
    static ProtocolCopy fresh();
};

namespace drugprotocol {

// The columns a protocol's save writes besides its number and date, and which the previous protocol copies.
extern const char* const kEdited[19];

// The largest period a protocol may have; its words are written up to it.
constexpr int kLongestPeriod = 99;

// The period typed in the editor as a whole number of months from 0 to 99; nothing otherwise.
std::optional<int> period(const QString& text);
// What MED_PERIOD1 to 3 hold for a period text: "6 (шест)"; nothing when the text is no period.
std::optional<QString> periodText(const QString& text);

// A stored protocol; nothing when no row has that key.
std::optional<ProtocolCopy> load(db::Database& db, const QVariant& protId);

// The patient's latest examination before `today` that holds a first protocol, with that protocol as the
// previous-protocol window shows it.
struct Previous {
    QVariant sheetId;
    QVariant protId;
    QVariantMap protocol;               // the MED_PROT row; empty when the link names no row
    QString mkbCode;                    // of its diagnosis
    std::array<QString, 3> drugNames;   // trade names of drugs I to III
};
std::optional<Previous> previous(db::Database& db, const QVariant& patientId, const QDate& today);

// Writes the copied columns of `from` into `into` (number, key and date stay).
void copyPrevious(const QVariantMap& from, QVariantMap& into);

// The messages of the save.
extern const QString kPeriodNotNumber;                  // A
QString periodTooLong(const QVariant& limit);           // B
QString drugNotActive(const QString& drugText);         // C
QString drugNotForSpeciality(const QString& drugText);  // D

}  // namespace drugprotocol

// One protocol as "Запис" takes it from the editor.
struct ProtocolDraft {
    ProtocolCopy copy;    // as edited
    ProtocolCopy asRead;  // a stored protocol as the editor read it
    QString periodText;   // the period field
    QDate date;           // the date box
    std::array<QString, 3> drugText;  // the drug boxes as they show their drug (code or name)
};

struct ProtocolSaveOutcome {
    enum class Result {
        Saved,             // committed
        Stopped,           // a period check refused; nothing written
        ChangedElsewhere,  // another workstation changed or removed the stored protocol; nothing written
        Failed,            // the database refused; everything rolled back
    };
    Result result = Result::Failed;
    bool newProtocol = false;
    int protId = 0;      // the key the examination links
    int number = 0;      // the protocol's number
    ProtocolCopy stored;
    QString error;
    bool lockConflict = false;

    bool saved() const { return result == Result::Saved; }
};

class ProtocolSaver {
public:
    explicit ProtocolSaver(db::Database& db, int lockTimeoutSeconds = 5);

    // The checks (messages through ui::showMessage), then the unit of work.
    ProtocolSaveOutcome save(const ProtocolDraft& draft);
    // The period checks and the warnings; false when the period is refused.
    bool check(const ProtocolDraft& draft);
    // The unit of work alone, for a draft that passed the checks.
    ProtocolSaveOutcome store(const ProtocolDraft& draft);

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
};

}  // namespace quorvel
