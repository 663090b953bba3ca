#pragma once
// "Постави" of the patient-list window without the window: brings the patient register in line with the fund's
// list. Everyone on the list ends registered with the practice (PAT_ACTIV 1), a person not yet in the register is
// added, and every other patient ends unregistered (0); a row whose PAT_ACTIV is null stays null.
//
// The doctor is asked twice (before anything is checked, and with the number of rows that passed the check). Every
// row of the list is checked; the rows with a fault are named to the doctor and not stored, but a person of such a
// row who is already in the register (by the personal number as the row has it, or its digits) counts as listed.
// A person already in the register is only looked up (the look-ups of a run share one read-only transaction), so
// placing again a list that changes nothing writes nothing per row. Every person new to the register is added and
// committed on its own, so the progress label moves and nothing waits on one long transaction; the registrations
// are brought in line at the end in one transaction, writing only the patients whose registration changes, so
// nobody is unregistered unless the whole list went through, whether the run ends, fails on a database error or is
// stopped. When the list has rows with a fault, a person on it may
// stand in such a row under a number that names nobody: then nobody is unregistered unless the doctor, told how
// many would be and shown the first of them, lets it; so too with rows of the file past the blank row that ended
// its list. The last message says how many were unregistered.
//
// A listed person is found by the exact personal number. Questions, messages and label texts go through hooks,
// which the window's worker hands to the user-interface thread.

#include <QDate>
#include <QString>
#include <QStringList>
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
    // Asked before each row and before the register is brought in line: true stops the run there (the program is
    // closing). May be empty.
    std::function<bool()> stopRequested;
};

struct PatientListOutcome {
    enum class Result { Cancelled, Done, Failed, Stopped };
    Result result = Result::Cancelled;
    int processed = 0;  // list rows stored (found in the register, or added)
    int added = 0;      // of them, persons new to the register
    int unregistered = 0;  // registered patients not on the list, unregistered at the end
    // A text of a new person that the register keeps otherwise than the list has it (shorter than the list has it, or
    // with a letter the database cannot hold in its plain form, "Müller" as "Muller"): the row, the field, the text
    // and what was stored, as the last message names them.
    QStringList altered;
};

class PatientListImport {
public:
    static constexpr const char* kCaption = "Внимание";

    // today: REG_DATE of an added person is 32 days before it. unread: the rows of the fund's file after the blank
    // row that ended its list (unreadWorkbookRows): none is placed, a person of the register who stands in one by
    // his number stays registered, and with such rows, as with rows that have a fault, nobody is unregistered unless
    // the doctor lets it.
    static PatientListOutcome run(db::Database& db, const PatientList& rows, const PatientListHooks& hooks,
                                  const QDate& today = QDate::currentDate(), const PatientList& unread = {});

    // Marks that a run of an older version left behind when it was killed half-way: those persons were on its
    // list and are registered again. Returns how many there were. (A run of this version sets no mark.) The marks
    // are found through an index, so a log-in with none to mend reads no patient.
    static int repairLeftMarks(db::Database& db);

    // Whether the register holds a patient: a list placed in an earlier run of the program, or one placed now.
    static bool registerHoldsPatients(db::Database& db);
};

}  // namespace quorvel::patients
