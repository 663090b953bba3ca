#pragma once
// "Зелена Rp П-т": the stored green prescription of the examination filled into the data labels of the fund's
// pre-printed green blank and shown in the preview, from which the user prints it on the green-prescription
// printer at the workstation's green offsets.
//
// Only what is stored prints (the sheet saved with its link to the green row), every print fills a fresh page
// model, and a field without data prints empty, never the layout's design text.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "platform/report/ReportForm.h"

namespace quorvel {

class TMDIChild;

namespace db {
class Database;
}

namespace greenprint {

// What the print reads (columns by name; a missing row gives an empty map).
struct GreenData {
    QVariantMap sheet;    // AMBULATLIST: AMBULATLIST_NUM, OBSERV_DATA
    QVariantMap patient;  // PATIENT
    QVariantMap doctor;   // DOCTORS
    QVariantMap green;    // GREENRECEPT with MKB_CODE of its diagnosis
};

// The stored sheet and the green row its stored link names, read in one read-only transaction.
GreenData read(db::Database& db, int sheetId);
// Its one statement, the sheet's key its one parameter.
QString readStatement();

// The filled green blank; null when the print must stop (the message was shown). Warnings that let the print go
// on are shown on the way.
std::unique_ptr<report::ReportForm> fillForm(const GreenData& data, bool substituteDoctor);

// The button "Зелена Rp П-т" (after its help click).
void printGreen(TMDIChild& window);

extern const QString kNotCreated;
extern const QString kNoSheetDate;

}  // namespace greenprint
}  // namespace quorvel
