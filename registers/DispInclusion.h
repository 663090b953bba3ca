#pragma once
// The inclusion of a patient in the dispensary register ("Включване" of "Данни за диспансеризация"), without a
// window: the check of the sheet number as typed, the next dossier number, the register row and the patient's
// DISPANS flag.
//
// Several workstations include patients into one register. The dossier number is the largest one plus 1, taken
// while the one row of COUNTERS is held by this transaction: a second workstation including at the same moment
// waits for the first commit and then sees its number. The row and the flag go in together in that transaction,
// both or neither.

#include <QDate>
#include <QString>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

struct DispInclusionRequest {
    int patientId = 0;                // PathId
    int mkbId = 0;                    // MkbId: the lead diagnosis
    std::optional<int> secondMkbId;   // MkbId2
    QDate beginDate;                  // "Дата на включване"
    QString sheetNumberText;          // "N на амбулаторен лист" as typed
};

struct DispInclusionOutcome {
    enum class Result {
        Included,         // the row and the flag are stored
        EmptyNumber,      // nothing typed: the dialog stays as it is
        NotWholeNumber,   // the number is not a whole number: the edit is emptied, nothing written
        Failed,           // the database refused; nothing written (error holds its text)
    };
    Result result = Result::Failed;
    int dispId = 0;        // DISP_ID of the new row
    int dossierNumber = 0; // DISP_FAIL_NUM given
    QString error;
};

class DispInclusion {
public:
    explicit DispInclusion(db::Database& db, int lockTimeoutSeconds = 5);

    DispInclusionOutcome include(const DispInclusionRequest& request);

    // The sheet number as typed, when it is a whole number (blanks around it allowed).
    static std::optional<int> sheetNumber(const QString& text);

private:
    db::Database& db_;
    int lockTimeoutSeconds_;
};

}  // namespace quorvel
