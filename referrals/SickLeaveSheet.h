#pragma once
// The sick-leave sheet's own row (BOLNICH_LIST) without any window: the reason and regime lists, the reason code
// of a choice, the save (journal number and key taken in the saving transaction, a stored row written only while
// it is as it was read) and the copy of the patient's previous sheet.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace quorvel {

namespace db {
class Database;
}

class SickLeaveSheet {
public:
    // The 27 reasons and 7 regimes in the order of their lists.
    static const QStringList& reasons();
    static const QStringList& regimes();
    // Every column the dialog edits, and the 17 that "Копиране на предходен" copies, in their order.
    static const QStringList& columns();
    static const QStringList& copiedColumns();

    // The reason code of a list choice: the chosen item's position as two digits ("01" to "27"); nullopt when no
    // item is chosen (a typed text), which leaves the stored code as it is.
    static std::optional<QString> reasonCode(int chosenIndex);

    explicit SickLeaveSheet(db::Database& db);

    // Reads the row of the record's link; a link naming no row gives a new sheet, never another one. A new sheet
    // is dated `examDate`. True when a stored row was read. Database errors are thrown (db::DbError).
    bool open(const QVariant& link, const QDate& examDate);
    bool isNew() const { return key_.isNull(); }
    QVariant key() const { return key_; }

    QVariant value(const QString& column) const { return values_.value(column); }
    void setValue(const QString& column, const QVariant& value) { values_.insert(column, value); }
    const QVariantMap& values() const { return values_; }

    enum class Outcome { Inserted, Updated, ChangedElsewhere, Gone, Failed };
    struct SaveOutcome {
        Outcome outcome = Outcome::Failed;
        QString message;
        bool saved() const { return outcome == Outcome::Inserted || outcome == Outcome::Updated; }
    };
    // Stores the row in one transaction: an empty journal number takes the next from the journal counter in that
    // transaction (a typed number leaves the counter alone), a new row's key comes back from its insert. A refused
    // or failed save stores nothing, takes no number and leaves the values as they were.
    SaveOutcome save();

    // The 17 copied columns of the patient's latest sheet other than this one; nullopt when there is none.
    std::optional<QVariantMap> previous(const QVariant& patientId) const;

private:
    db::Database& db_;
    QVariant key_;
    QVariantMap values_, asRead_;
};

}  // namespace quorvel
