#pragma once
// The practice's own list of referring general practitioners (table OPL): a doctor is known by the pair of his UIN
// and the registration number of his practice, and the same UIN may come with several registration numbers. The
// referring-doctor window finds and registers doctors through this class; the examination record then names the
// doctor by his key (OPL_DOC_ID) and carries his speciality (COD_SPEC). Every value is a bound parameter; nothing
// here commits: the caller's transaction decides.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace quorvel {

namespace db {
class Database;
class Transaction;
}  // namespace db

struct OplDoctor {
    int id = 0;            // PROFF_ID
    QString uin;           // UNIC_PROFF_NUM
    QString regNum;        // REG_PROFF_NUM
    QString firstName;     // FIRST_NAME
    QString familyName;    // FAMILI_NAME
    QString egn;           // PROFF_EGN
    QString speciality;    // CODE_SIMP, two digits
};

class ReferringDoctors {
public:
    ReferringDoctors(db::Database& db, db::Transaction& tra);

    // The PROFF_EGN of every doctor entered here: no personal number is asked for.
    static inline const QString kNoEgn = QStringLiteral("0000000000");

    // The speciality codes offered: "00" to "56".
    static QStringList specialities();

    // The message that stops a search, or empty when the UIN has 10 characters and the registration number 10 or
    // none (a search by the UIN alone).
    static QString searchProblem(const QString& uin, const QString& regNum);
    // The message that stops "Запис", or empty when the doctor may be stored.
    static QString saveProblem(const OplDoctor& doctor);

    // The doctor with this UIN and registration number, letter case ignored.
    std::optional<OplDoctor> find(const QString& uin, const QString& regNum) const;
    std::optional<OplDoctor> byId(int id) const;
    // Every doctor with this UIN (one for each registration number), letter case ignored, in the order of their keys.
    std::vector<OplDoctor> withUin(const QString& uin) const;

    // Updates the doctor with this UIN and registration number, or adds him (key assigned by the database); his
    // PROFF_EGN becomes kNoEgn. Returns the stored row with its key.
    OplDoctor store(const OplDoctor& doctor);

private:
    std::optional<OplDoctor> one(const QString& where, const QVariantList& params) const;
    static OplDoctor fromRow(const QVariantList& row);

    db::Database& db_;
    db::Transaction& tra_;
};

}  // namespace quorvel
