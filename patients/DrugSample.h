#pragma once
// The sample of the fund's drug list that ships with the program (data/codelists): drugs-sample.NDU in the format
// of the fund's drug list, drugs-sample.IDL relating the drugs to diagnoses of the ICD-10 sample,
// drugs-presc-sample.DPU with prescribing restrictions and drug-prices-sample.tsv with invented prices. A new
// practice can then write prescriptions before the first drug-list update; that update matches drugs by their
// fund code, so the sample's codes (which are no fund codes) end up inactive, their rows kept.
//
// The sample's codes have the fund's five characters but begin with the Cyrillic "ОБ" (образец), letters no fund
// code carries, so that a sample drug is known wherever its code goes: its prints say "ОБРАЗЕЦ" and the month's
// report does not leave without the error name.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvel {

namespace db {
class Database;
}

struct DrugSampleResult {
    int drugs = 0;
    int relations = 0;  // diagnosis-drug pairs whose diagnosis is in the database
};

class DrugSample {
public:
    // data/codelists of the shipped data folder.
    static QString defaultFolder();
    // True when the drug list of the sample ships.
    static bool shipped(const QString& folder = defaultFolder());

    // True for a fund code of a sample drug: "ОБ" and three digits, or the "SA" and four digits that the sample
    // carried before (a practice made then keeps them).
    static bool isSampleCode(const QVariant& nzokCode);
    // What every sample code begins with, for a selection that narrows its rows before isSampleCode decides.
    static const QStringList& sampleCodeBeginnings();
    // The word printed across a document that carries a sample drug.
    static inline const QString kMark = QStringLiteral("ОБРАЗЕЦ");

    // Loads the drugs into MEDLIST and their pairs into MKB_MED_RELATION while MEDLIST is still empty, in one
    // transaction, with the columns the drug-list update writes from the same fields. A malformed file throws
    // db::DbError (a client error naming the file and line), and nothing is written.
    static DrugSampleResult loadInto(db::Database& db, const QString& folder = defaultFolder());

    // Puts the sample's drug list and restrictions where the prescription editor reads them (Data/Local/Drugs.NDU
    // and Drugs-presc.DPU), each only where no such file is yet; false when a copy fails.
    static bool installFiles(const QString& folder = defaultFolder());
};

}  // namespace quorvel
