#pragma once
// The insured flag (ZOSL) of the whole register, and the fund's text list of uninsured persons: three header
// lines, then one line a person that begins with the person's ten-digit personal number. Each change is committed
// at once, so a list that breaks off half-way keeps the lines already applied; every action or list line reports
// one line for the window's memo.

#include <QString>
#include <functional>

namespace quorvel::db {
class Database;
}

namespace quorvel::patients {

class UninsuredList {
public:
    // Sets ZOSL of every patient to insured (1) or uninsured (0); returns the memo line.
    static QString setAll(db::Database& db, bool insured);

    // Applies the list file: a patient with the line's number is marked uninsured ("Не осигурен пациент - ЕГН: "),
    // a number without a patient is reported ("Липсва пациент с ЕГН: "). Every line after the header is read, the
    // last one too; a line that does not begin with ten digits is no person and is skipped. False, with the reason
    // in *error, when the file cannot be opened or read; the lines before stay applied.
    static bool applyFile(db::Database& db, const QString& path, const std::function<void(const QString&)>& memo,
                          QString* error);
};

}  // namespace quorvel::patients
