#pragma once
// The prints of a prescription slot of the examination window: "Rp I П-т" … "Rp IX П-т" print the slot's stored
// prescription; a three-month one goes to the slot's three-month print, any other one to the pre-printed
// one-month blank or, by the practice setting, to the complete blank on plain paper.
//
// Only what is stored prints: the sheet must be saved with the slot's link and number as the window shows them.
// Every print fills a fresh page model from the database, so nothing one print switched on reaches the next.

#include <QString>
#include <QVariantMap>
#include <array>
#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TMDIChild;

namespace db {
class Database;
}

namespace prescriptionprint {

enum class Blank { PrePrinted, PlainPaper, ThreeMonth };

// What one print reads of the stored records (columns by name; a missing row gives an empty map).
struct SlotData {
    QVariantMap form;     // RPFORM: FILL_DATE, PROTOK_NUM, PROTOK_DATE
    QVariantMap patient;  // PATIENT
    QVariantMap sheet;    // AMBULATLIST: AMBULATLIST_NUM, OBSERV_DATA
    QVariantMap doctor;   // DOCTORS with DOCT_CODE of CODEDOCTORS
    std::array<QVariantMap, 3> drugs;  // RPMED with SELL_NAME, NZOK_COD of MEDLIST and MKB_CODE
};

// The stored slot of the stored sheet, in one read of the database as of one moment.
SlotData read(db::Database& db, int sheetId, int slot);

// The filled page model of that blank: the first copy filled, the copies made, empty slots struck out.
// `number` is the prescription number as the window shows it. Null when the print must stop (the message was
// shown). Messages that let the print go on are shown on the way.
std::unique_ptr<report::ReportForm> fillForm(const SlotData& data, Blank blank, const QString& number,
                                             bool substituteDoctor);

// The button of slot 1 to 9 (after its help click).
void printSlot(TMDIChild& window, int slot);
// The three-month print of slot 1 to 9: two sheets at once on the prescription printer.
void printThreeMonth(TMDIChild& window, int slot);

// The patient's names joined by two blanks, and the address parts in the blanks' order, each followed by two
// blanks but the flat; absent parts skipped. The green blank prints them alike.
QString patientNames(const QVariantMap& patient);
QString patientAddress(const QVariantMap& patient);

// The texts a slot prints without data of its own.
QString emptySlotMessage(int slot);
extern const QString kMustSave;
extern const QString kNoFillDate;
extern const QString kBadBirthDate;

// The empty blanks of the print settings window's test prints: the plain-paper prescription (printed at once)
// and the green prescription (previewed).
void registerTestPrints();

}  // namespace prescriptionprint
}  // namespace quorvel
