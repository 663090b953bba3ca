#pragma once
// The document counters of the main database: the one row of COUNTERS, one column per kind of document,
// holding the number of the last document issued (NULL while none has been issued).
//
// A number is taken by one atomic statement in the caller's transaction (UPDATE ... SET X = COALESCE(X, 0) + 1
// RETURNING X): the row stays locked until that transaction ends, so a second workstation waits (up to its
// transaction's lock time-out, then a lock-conflict DbError) and goes on from the number the first one committed.
// Two workstations never get the same number, and a save that is rolled back gives its number back. The caller
// commits together with the document that carries the number. Column names come from the fixed table below,
// never from outside input.

#include <QString>
#include <optional>

namespace quorvel {

namespace db {
class Transaction;
}

enum class CounterKind {
    AmbListNum,       // AMBLIST_NUM: ambulatory sheet
    MedNap1Num,       // MEDNAP1_NUM: referral to a specialist
    MedNap2Num,       // MEDNAP2_NUM
    MedNap3Num,       // MEDNAP3_NUM
    HighSpecNum,      // HIGH_SPEC_NUM: referral for a highly specialised activity
    NapForDiag1Num,   // NAPFORDIAG1_NUM: referral for tests
    NapForDiag2Num,   // NAPFORDIAG2_NUM
    NapForDiag3Num,   // NAPFORDIAG3_NUM
    NapForDiag4Num,   // NAPFORDIAG4_NUM
    NapForDiag5Num,   // NAPFORDIAG5_NUM
    NapForDiag6Num,   // NAPFORDIAG6_NUM
    LkkTalNum,        // LKK_TAL_NUM: commission talon
    BolnichNum,       // BOLNICH_NUM: sick-leave sheet
    BolnichAlJurnal,  // BOLNICH_ALJURNAL: sick-leave entry in the ambulatory journal
    ReceptCount,      // RECEPT_COUNT: prescription
    ReceptSer,        // RECEPT_SER: prescription series (a value, not a count)
    ReceptBlock,      // RECEPT_BLOCK
    MedProtCounter,   // MEDPROT_COUNTER: drug protocol
    TelkNum,          // TELK_NUM: form for the expert medical commission
};

class DocumentCounters {
public:
    // The COUNTERS column of a kind.
    static QString columnName(CounterKind kind);

    // The next number: the last one plus 1, or 1 when none has been issued yet; stored at once in the caller's
    // transaction. Without a COUNTERS row the row is made, holding 1.
    static int takeNext(db::Transaction& tra, CounterKind kind);

    // For a counter that numbers only once it has been started (the sick-leave sheets: an empty BOLNICH_NUM
    // leaves the sheet unnumbered): the last number plus 1, stored; nothing, and nothing stored, while empty.
    static std::optional<int> takeNextIfStarted(db::Transaction& tra, CounterKind kind);

    // Holds the counter's row until the caller's transaction ends, without changing it. A document that goes in
    // under a number typed by hand holds the counter, so that a save taking the next number on another
    // workstation waits for it and then sees its number. Waits like takeNext for a row another workstation holds.
    static void hold(db::Transaction& tra, CounterKind kind);

    // The number of the last document issued; nothing while none has been issued (or there is no row).
    static std::optional<int> current(db::Transaction& tra, CounterKind kind);

    // Sets the last number issued (nothing: none issued yet), as a new contract period does. Without a COUNTERS
    // row the row is made.
    static void set(db::Transaction& tra, CounterKind kind, std::optional<int> value);

    // Sets the last number issued only while the counter still holds expected (the value a window showed):
    // false, and nothing changed, when another workstation has moved it since. A counter another workstation
    // holds in an open transaction is waited for within the transaction's lock time-out; after that the
    // lock-conflict DbError reaches the caller. Without a COUNTERS row the row is made when expected is nothing.
    static bool compareAndSet(db::Transaction& tra, CounterKind kind, std::optional<int> expected,
                              std::optional<int> value);
};

}  // namespace quorvel
