#pragma once
// The monthly inventories of ambulatory sheets with one row per sheet: the specialist's ("Опис СИМП") and the
// general practitioner's ("Опис ОПЛ"). Both list the month's sheets that are not paid and have a lead diagnosis, in
// the order of the sheet number, with the patient, the visit, the diagnoses, the referrals issued and the
// prescription blanks used; the specialist's adds the visit time and the procedures, the practitioner's the
// immunisations and the prophylactic and maternal-programme marks.
//
// The month is read in two statements on the frame's snapshot: the sheets with their patient and every look-up
// that hangs on a sheet's own columns, then the laboratory referrals of all the month's sheets at once.

#include <QString>
#include <QVariant>
#include <vector>

#include "fundreports/SheetInventory.h"

namespace quorvel::fundreports {

// One listed sheet, its cells already formed where a cell is a list or a count.
struct InventorySheet {
    QVariant sheetId;  // AMBULLIST_ID
    QVariant patientRegion, name, secondName, familyName, egn, prescriptionBook;  // of the patient
    QVariant date, time, number, leadCode;  // OBSERV_DATA, OBSERV_TIME, AMBULATLIST_NUM, the lead MKB_CODE
    QString attendant;   // the attendant diagnoses' codes of slots 1 to 4
    QString procedures;  // the procedure codes of slots 1 to 3
    int labReferrals = 0;
    QString tests;       // "10.01, 10.12, " : first tests of all referrals, then second tests ...
    int referrals = 0;        // specialist referrals when VSD is not 1
    int vsdReferrals = 0;     // specialist referrals when VSD is 1
    QString blanks;      // prescription blanks of slots 1 to 6
    int immunisations = 0;    // filled slots among the first three
    bool prophylactic = false;
    bool maternal = false;    // common programme "01"
};

// The two statements that read the month: the sheets, then the laboratory referrals of the month's sheets.
InventoryStatement inventorySheetStatement(const InventoryMonth& month);
InventoryStatement inventoryLabStatement(const InventoryMonth& month);

// The month's listed sheets.
std::vector<InventorySheet> readInventorySheets(db::Database& database, db::Transaction& tra, const InventoryMonth& month);

// "Опис СИМП": columns A to P.
class SpecialistSheetInventory : public SheetInventoryList {
public:
    QString title() const override { return QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА СИМП"); }
    bool registrationInHeading() const override { return false; }
    QString fileStem(const InventoryMonth& month) const override;
    void headingRead(const InventoryDoctor& doctor) override { doctor_ = doctor; }
    QString write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                  const InventoryMonth& month) override;

private:
    InventoryDoctor doctor_;
};

// "Опис ОПЛ": columns A to Q.
class GpSheetInventory : public SheetInventoryList {
public:
    QString title() const override { return QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ОПЛ"); }
    bool registrationInHeading() const override { return false; }
    QString fileStem(const InventoryMonth& month) const override;
    QString write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                  const InventoryMonth& month) override;
};

}  // namespace quorvel::fundreports
