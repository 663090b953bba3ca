#pragma once
// The lists of the prescription editor's pickers, read from the workstation's code-list cache: the examination's
// own diagnoses (ViewQu), the drugs related to one diagnosis (MkbMedQu1 to MkbMedQu4), one drug's row of the
// local drug list; and every active drug of the main database (MedicineList) when drugs are not tied to
// diagnoses.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "platform/db/Database.h"

namespace quorvel {

struct DrugRow {
    QVariant medId;
    QString sellName;
    QString nzokCod;
    QString activeMed;
    QString quantMedMat;
};

struct DiagnosisRow {
    QVariant mkbId;
    QString code;
    QString name;
};

// MkbMedQu1 to MkbMedQu4: the drugs related to the diagnosis Mkb_PId. The editor's three (activeOnly) list the
// active ones ordered by trade name; the protocol editor's lists all of them in the cache's order.
class MkbMedQuery {
public:
    explicit MkbMedQuery(bool activeOnly = true) : activeOnly_(activeOnly) {}
    void setMkbPId(const QVariant& mkbId) { mkbId_ = mkbId; }
    const QVariant& mkbPId() const { return mkbId_; }
    // Reads the list anew; an unreadable cache gives an empty list.
    void reopen();
    void close() { rows_.clear(); }
    const std::vector<DrugRow>& rows() const { return rows_; }

private:
    bool activeOnly_;
    QVariant mkbId_;
    std::vector<DrugRow> rows_;
};

namespace druglists {

// ViewQu: the cache's diagnoses among these keys (null keys match nothing), in the cache's order.
std::vector<DiagnosisRow> diagnosesOf(const QVariantList& mkbIds);

// MedicineList: every active drug of the main database's drug list.
std::vector<DrugRow> activeDrugs(db::Database& db);

// All columns of the local drug list for one drug (upper-case names); empty when it is not there.
QVariantMap localDrug(const QVariant& medId);

}  // namespace druglists

}  // namespace quorvel
