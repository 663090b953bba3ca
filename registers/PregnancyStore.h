#pragma once
// A woman's pregnancy as one PREGAN row: read for the pregnancy window, and stored by it in a transaction of its
// own. The window is a thin face over this; the rules of what a save writes live here.
//
// Several workstations may have the same pregnancy open: a stored row is written back only while its columns are
// still the ones the window read (checked on the locked row), so nobody's outcome or register dates are lost
// unseen.

#include <QDate>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

struct Pregnancy {
    QVariant id;  // PREG_ID; null for a pregnancy not stored yet
    int patientId = 0;
    QDate registered;  // DATE_REG_PREGAN; null when none
    QDate delivery;    // DATE_END_PREGAN; null when none
    // UZD_PREGAN, MGK, RESULT, EARLY_BORN, ABORT, each 1 or 0.
    enum Flag { Ultrasound, Genetic, Birth, Premature, Abortion, FlagCount };
    std::array<int, FlagCount> flags{};
    QDate included;  // INCL_REGISTER_DATE
    QDate left;      // EXCL_REGISTER_DATE
    QString reason;  // EXCL_RIASON

    bool operator==(const Pregnancy&) const = default;

    // Sets one flag; a set outcome (birth, premature birth, abortion) clears the other two, a cleared flag
    // changes nothing else.
    void setFlag(Flag f, bool on);
};

namespace pregnancies {

// The columns of the flags in the order of Pregnancy::Flag.
const std::array<const char*, Pregnancy::FlagCount>& flagColumns();

// A date text of the window (dd.mm.yyyy or d.m.yyyy) as a date; null for an empty text or one that names no day
// (31.02.2024).
QDate readDateText(const QString& text);

// What the save says, before anything is stored, about a register date typed as text that is no date (`what`
// names the field); nothing for a date or an empty text.
std::optional<QString> dateTextProblem(const QString& text, const QString& what);

// The question the save asks before it stores a pregnancy whose expected delivery is not after its registration;
// nothing when the dates are in order or one of them is not given.
std::optional<QString> deliveryQuestion(const Pregnancy& p);

// A new pregnancy of the patient: both dates today, every flag 0.
Pregnancy fresh(int patientId, const QDate& today);

// The stored pregnancy of that key, or nothing when there is none.
std::optional<Pregnancy> load(db::Database& db, int pregId);

enum class SaveResult { Saved, Changed, Gone };
// Stores the pregnancy: a new one is inserted with its key given back in p.id; a stored one is written only when
// its row still holds `read` (what the window read). Changed: another workstation changed the row meanwhile,
// Gone: it was deleted; nothing is written then. A refusal of the database throws db::DbError.
SaveResult save(db::Database& db, Pregnancy& p, const Pregnancy& read);

}  // namespace pregnancies
}  // namespace quorvel
