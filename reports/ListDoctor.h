#pragma once
// The doctor of the logged-in user as the listings head their sheets with it.

#include <QString>

namespace quorvel::db {
class Database;
class Transaction;
}

namespace quorvel::reports {

struct ListDoctor {
    QString specialityCode;  // CODEDOCTORS.DOCT_CODE
    QString firstName, secondName, familyName;
    QString egn, practiceNumber, uin;  // PROFF_EGN, REG_PROFF_NUM, UNIC_DOC_ID

    // The names joined by one blank, the missing ones left out.
    QString names() const;
};

// The DOCTORS row of the user (with its speciality); empty when the user has none.
ListDoctor readListDoctor(db::Database& db, db::Transaction& tra, int userId);

}  // namespace quorvel::reports
