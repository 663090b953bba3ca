#pragma once
// The fund's drug list (MEDLIST, MKB_MED_RELATION and the drug files of Data/Local) and its price lists for
// laboratory tests (which also re-price the lab-test referrals issued since the first
// day of the list's month), for a GP's activities, a specialist's activities and the specialists' procedures (ВСД),
// applied to the practice's main database (and, for a doctor with two specialties, to the second database) on
// the update window's worker. Each pass runs in one transaction on an attachment of its own: a bad line rolls
// the whole pass back, keeps the version in force and the file, and the message names the file and the line.
// Prices are read and written as exact decimals, rounded to 7 significant digits.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "online/CodeListUpdate.h"
#include "online/UpdateImporter.h"

namespace quorvel::online {

inline constexpr const char* kSecondDbUinsKey = "Updates/SecondDbUins";

// One price read from a list: the 7-significant-digit decimal text with a point ("12.5"), or empty for an empty
// line of the GP list.
struct PriceLine {
    int lineNumber = 0;
    QString code;   // the VSD list's procedure code; the lab list's group code ("12")
    QString price;
    QString subCode;  // the lab list's test code within the group ("05")
    QString name;     // the lab list's test name
};

struct PriceListRead {
    std::vector<PriceLine> lines;
    QString error;  // the file and the line when the list cannot be applied
    // The lab list's test names that the databases keep otherwise than the list writes them (a letter the code page
    // lacks in its plain form, another such character as "?"), by their codes: said when the list is applied.
    std::vector<StoredOtherwise> storedOtherwise;
};

// One drug of the fund's list, its fields cut to the lengths kept.
struct DrugLine {
    QString nzokCode, atc, interName, sellName, quantity, pack, form, group, payLevel, predpis;
};
struct RelationLine {
    QString nzokCode, mkb;
};
struct DrugListRead {
    std::vector<DrugLine> drugs;
    std::vector<RelationLine> relations;
    // The drugs' texts that the databases keep otherwise than the list writes them, by the drugs' fund codes.
    std::vector<StoredOtherwise> storedOtherwise;
    int badCodeLine = 0;  // the drug list's first line whose fund or ATC code the databases cannot hold; 0 for none
};
// The drug list (18 fields by "|") and the diagnosis-drug relation ("code|diagnosis"); lines that are no record
// are passed over, and so are relation lines whose codes no database can hold. A drug's texts are kept as the
// databases keep them (keptAsTheDatabasesKeep).
DrugListRead readDrugList(const QByteArray& drugs, const QByteArray& relation);

// "12,50" -> "12.5", "123456,78" -> "123456.8"; nothing when the text is no price.
std::optional<QString> parsePrice(const QString& text);

// The lists' readers over the file's bytes (Windows-1251, CR LF or LF). fileName names the file in errors; a code with
// a character the databases cannot hold is such an error, and a lab test's name is kept as the databases keep it.
PriceListRead readGpPrices(const QByteArray& bytes, const QString& fileName);          // up to 17 lines
PriceListRead readSpecialistPrices(const QByteArray& bytes, const QString& fileName);  // exactly 19 prices
PriceListRead readVsdPrices(const QByteArray& bytes, const QString& fileName);         // code TAB price
PriceListRead readLabPrices(const QByteArray& bytes, const QString& fileName);  // GG.TT TAB name TAB price

// The COMMONDATA columns of the GP and the specialist lists, in line order.
const QStringList& gpPriceColumns();
const QStringList& specialistPriceColumns();

// The importer of kinds 1 to 4 and 6 (the drug list's three files in order: drugs, relation, restrictions).
class PriceListImporter : public UpdateImporter {
public:
    ImportOutcome apply(const ImportRequest& request) override;

private:
    ImportOutcome applyDrugList(const ImportRequest& request);
};

inline const QString kImportDoneText =
    QStringLiteral("Актуализацията приключи! Промените ще са активни след рестарт на програмата.");
inline const QString kSecondSpecialtyText = QStringLiteral(
    "Ако сте лекар работещ по договора с НЗОК , без да спирате програмата затворете прозореца с актуализациите и "
    "превключете към втората специалност, за да може да се обнови ценовия списък във втората специалност. В противен "
    "случай актуализацията е приключила.");
inline const QString kCannotUpdateText = QStringLiteral("Актуализацията не може да бъде извършена!");
// A list from the practice's own files when no version of it is recorded (a database that never had one).
inline const QString kNoVersionText = QStringLiteral(
    "Актуализацията не може да бъде извършена: в базата данни няма записана текуща версия на този списък. Нулирайте "
    "версията от раздела „Нулиране“ и опитайте отново.");

}  // namespace quorvel::online
