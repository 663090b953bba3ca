#pragma once
// The rules of the referral slots and editors without any window: which columns a slot uses, the record's
// diagnoses offered to an editor, the checks, the price and the texts of a lab-test referral, and the store of one
// referral row (read by its key, saved in one transaction).

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "examination/ReferralHooks.h"
#include "platform/text/Decimal.h"

namespace quorvel {

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace referrals {

using referralhooks::Group;

// One slot of the examination window and its editor.
struct SlotInfo {
    Group group;
    int slot = 0;
    QString component;   // "Napravl1", "SIMPNap3", "VSDNap2"
    QString caption;     // "Направление за мед. диаг. дейност - 1" ...; its last character is the slot digit
    QString link;        // the record's link column
    QString number;      // the record's number column
    QString speciality;  // the record's speciality column; empty for the tests
    int helpTopic = 0;   // the video of the open button
};
// Slot 1 to 6 (tests), 1 to 4 (specialist), 1 to 2 (highly specialised); nullopt for any other.
std::optional<SlotInfo> slotInfo(Group group, int slot);
// The link column named by the last character of an editor's caption ("OBS_MED_NAP", "SIMP_NAP" or "VSD_NAP" + digit
// + "_ID"); empty when the caption does not end in a slot digit of the group.
QString linkColumnOfCaption(Group group, const QString& caption);

// The record's diagnoses as the editors' lists take them: the lead and attendant diagnoses (LEAD_MKB,
// ATTEND_MKB_1 .. 4) and the second set (SEC_LEAD_MKB, ATTEND_SECMKB_1 .. 4); a null column stays null.
struct DiagnosisParams {
    QVariantList first;   // lead_ill, first_ill, ssecond_ill, third_ill, four_ill
    QVariantList second;  // doplead_ill, dopfirst_ill, dopssecond_ill, dopthird_ill, dopfour_ill
};
DiagnosisParams diagnosisParams(const QVariantMap& record);
// True when the first set holds a diagnosis (the lab-test slots open only then).
bool hasFirstSetDiagnosis(const QVariantMap& record);

struct DiagnosisItem {
    QVariant id;
    QString code;
    QString name;
};
// The diagnoses of the local cache with these keys, the keys bound as parameters (a null key matches nothing).
// An unreadable cache gives an empty list.
std::vector<DiagnosisItem> diagnosisList(const QVariantList& ids);

// ----- the lab-test referral -----

// One test row as the editor's boxes show it: a group or test counts only when its box shows an entry.
struct TestRow {
    QVariant groupId;     // shown group's OBSERV_ID; null when the box shows none
    QString groupCode;    // its OBSERV_CODE
    QString testCode;     // shown test's OBS_SUB_CODE; empty when the box shows none
    QString testName;     // its OBS_NAME
    bool hasGroup() const { return !groupId.isNull(); }
    bool hasTest() const { return hasGroup() && !testCode.isEmpty(); }
};
using TestRows = std::array<TestRow, 6>;

struct LabCheck {
    QString refusal;       // the first failing check's message; empty when the save may go on
    QStringList warnings;  // rows with a group and no test, in row order
};
LabCheck checkLabReferral(bool hasDiagnosis, bool hasType, const TestRows& rows);

// The one price rule of a test: the PRICE of the enabled SUB_OBS_CODE entry of that group and test code; nullopt
// when there is none or it has no price. The price-list import prices stored referrals by the same rule. Prices
// are exact decimals, the same the monthly statements sum, so a referral's PRICE and the statement's laboratory
// sums never part by a stotinka.
class LabTestPrice {
public:
    static std::optional<text::Decimal> of(db::Transaction& tra, const QVariant& groupId, const QString& testCode);
    // The exact sum over the rows that have a group and a test.
    static text::Decimal total(db::Transaction& tra, const TestRows& rows);
};

// One entry of the examination's text of tests: by code the group code's first two characters, "." and the test
// code; else the test's name.
QString testEntry(const TestRow& row, bool byCode);
// The examination's text of tests with the referral's entries put in front (row 1 first, so the last row ends up
// first); an entry already in the text is not added again.
QString testsText(const QString& old, const TestRows& rows, bool byCode);
// OBSERV_NAME: the referral's list of tests by code ("GG.code,"), each test once.
QString observedNames(const QString& old, const TestRows& rows);
// True when some row's group code begins with "1" (highly specialised or nuclear medicine tests).
bool barredForGeneralPractitioner(const TestRows& rows);
// The logged-in doctor's speciality code begins with "00".
bool isGeneralPractitioner(db::Database& db, int doctorId);
// The price as "Цена" shows it.
QString priceText(const text::Decimal& price);

// ----- one referral row -----

// The row of a referral table that an editor edits: read by its key, or new. save() writes it in one transaction:
// a new row is inserted with key 0 and its key read back with RETURNING; a stored row is written only while it
// is still as it was read (checked on the locked row), so another workstation's change is never overwritten
// unseen.
class ReferralRow {
public:
    ReferralRow(db::Database& db, QString table, QString keyColumn, QStringList columns);

    // Reads the row of that key; false (and a new row) when there is none.
    bool read(const QVariant& key);
    void startNew(const QVariantMap& values = {});
    bool isNew() const { return key_.isNull(); }
    QVariant key() const { return key_; }

    QVariant value(const QString& column) const { return values_.value(column); }
    void setValue(const QString& column, const QVariant& value) { values_.insert(column, value); }
    const QVariantMap& values() const { return values_; }

    enum class Result { Saved, ChangedElsewhere, Gone };
    // Throws db::DbError when the database refuses; then nothing is stored and the row keeps its values. A save whose
    // commit went out as the connection went (its answer never came) may have stored the row: the row remembers it
    // (hasUnconfirmedSave), and the next save first asks the database whether it did, so that a referral is never
    // stored twice. A new row that carries that save's first mark, or a stored one whose latest write carries its
    // mark (platform/db/SaveMark.h), is its own (storedEarlier is then true); nothing else is, whatever values it
    // holds. A new row another workstation changed after that save stored it is the referral's own all the same
    // (changedSinceEarlier): what was typed since is a change of a row another workstation changed, and is refused
    // as such (ChangedElsewhere).
    Result save();

    // The last save lost its commit's answer and the database could not be asked since.
    bool hasUnconfirmedSave() const { return unconfirmed_.has_value(); }
    // The last save found the row stored by an earlier save whose answer was lost.
    bool storedEarlier() const { return storedEarlier_; }
    // ... and changed by another write since.
    bool changedSinceEarlier() const { return changedSinceEarlier_; }

    // For tests: runs right before the save's commit, where a server lost before the commit reaches it shows.
    static inline std::function<void()> beforeCommit;
    // For tests: runs right after the save's commit has returned, where a commit whose answer is lost shows.
    static inline std::function<void()> afterCommit;

private:
    // What a save whose commit's answer was lost wrote: the key (a new row's as its insert gave it) and the values.
    struct Unconfirmed {
        QVariant key;
        QVariantMap sent;
        QString mark;
        bool newRow = false;  // the save inserted the row (else it changed the stored one)
    };
    // Asks the database whether that save stored the row; when it did, the row goes on as the stored one. Throws
    // db::DbError when the database cannot be asked.
    void settleUnconfirmed();

    db::Database& db_;
    QString table_, keyColumn_;
    QStringList columns_;
    QVariant key_;
    QVariantMap values_, asRead_;
    std::optional<Unconfirmed> unconfirmed_;
    bool storedEarlier_ = false;
    bool changedSinceEarlier_ = false;
};

}  // namespace referrals
}  // namespace quorvel
