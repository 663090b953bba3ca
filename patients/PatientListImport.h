#pragma once
// "Постави" of the patient-list window without the window: brings the patient register in line with the fund's
// list. Everyone on the list ends registered with the practice (PAT_ACTIV 1), a person not yet in the register is
// added, and every other patient ends unregistered (0); a row whose PAT_ACTIV is null stays null.
//
// The doctor is asked twice (before anything is checked, and with the number of rows that passed the check), every
// list row is stored and committed on its own (so the progress label moves and nothing waits on one long
// transaction), and the register's marks are resolved at the end in one transaction. A run that stops on a
// database error makes nobody unregistered: the rows marked so far go back to registered, the rows added stay,
// and the doctor is told.
//
// A listed person is found by the exact personal number. Questions, messages and label texts go through hooks,
// which the window's worker hands to the user-interface thread.

#include <QDate>
#include <QString>
#include <functional>

#include "patients/PatientList.h"

namespace quorvel::db {
class Database;
}

namespace quorvel::patients {

struct PatientListHooks {
    std::function<bool(const QString& text)> ask;          // OK/Cancel, caption "Внимание"
    std::function<void(const QString& text)> message;      // caption "Внимание"
    std::function<void(const QString& text)> status;       // the window's status label
    std::function<void(bool shown)> progressShown;         // the progress caption and label
    std::function<void(const QString& text)> progress;     // the progress label: name + " - " + row
};

struct PatientListOutcome {
    enum class Result { Cancelled, Done, Failed };
    Result result = Result::Cancelled;
    int processed = 0;  // list rows stored (found and marked, or added)
    int added = 0;      // of them, persons new to the register
};

class PatientListImport {
public:
    static constexpr const char* kCaption = "Внимание";

    // today: REG_DATE of an added person is 32 days before it.
    static PatientListOutcome run(db::Database& db, const PatientList& rows, const PatientListHooks& hooks,
                                  const QDate& today = QDate::currentDate());
};

}  // namespace quorvel::patients
