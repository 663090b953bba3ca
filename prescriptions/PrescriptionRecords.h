#pragma once
// The prescription records: one RPFORM blank with up to three RPMED drug lines, held by the nine slots of an
// ambulatory sheet. PrescriptionStore reads a slot's prescription for the editor, writes new rows (the database
// gives the key, read back from the insert itself) and answers "За последно?".

#include <QDate>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <optional>

#include "platform/db/Database.h"

namespace quorvel {

// MONTH_RECEPT: only 1 is a three-month prescription; any other value, null included, a one-month one.
inline bool isThreeMonth(const QVariant& monthRecept) { return !monthRecept.isNull() && monthRecept.toInt() == 1; }

// The link column of drug line 1 to 3 in RPFORM.
const char* drugLineLink(int line);

// A prescription as the editor holds it: its own copy of the blank and of its three drug lines. A line not stored
// yet (stored false) is a new one, with key 0.
struct PrescriptionCopy {
    QVariantMap form;
    bool formStored = false;
    std::array<QVariantMap, 3> lines;
    std::array<bool, 3> lineStored{false, false, false};

    // A new blank: key 0 and the kind given; three new lines.
    static PrescriptionCopy fresh(bool threeMonth);
    // A new drug line: key 0 and no generic substitution.
    static QVariantMap freshLine();
};

// When a patient last got a drug: the latest date of issue, the most days written on that date and how long ago.
struct LastPrescribed {
    QDate date;
    QString days;  // empty when no days were written
    int daysAgo = 0;
};

class PrescriptionStore {
public:
    explicit PrescriptionStore(db::Database& db) : db_(db) {}

    // The stored prescription of that key with its lines; a drug key naming no RPMED row gives a new line in its
    // place. Nothing when no RPFORM row has the key.
    std::optional<PrescriptionCopy> load(const QVariant& rpformId);

    // Inserts a new row with key 0 and gives the key the database assigned to this very row, whatever other
    // workstations insert meanwhile. Each runs in a transaction of its own.
    int insertPrescription(const QVariantMap& form);
    int insertDrugLine(const QVariantMap& line);

    // The patient's latest prescription of the drug over the nine slots of his sheets; a three-month
    // prescription's days count three times. Nothing when the drug was never prescribed to the patient.
    std::optional<LastPrescribed> lastPrescribed(const QVariant& patientId, const QVariant& medId,
                                                 const QDate& today = QDate::currentDate());

private:
    int insertRow(const QString& table, const QString& key, const QVariantMap& values);
    db::Database& db_;
};

}  // namespace quorvel
