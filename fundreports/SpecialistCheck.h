#pragma once
// The specialist's monthly check and inventory ("Отчет " of the sheet-inventory window): the month's ambulatory
// sheets are checked and every finding goes to the findings board; then the unpaid sheets with a referring doctor
// are listed under "ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА СИМП" in six sections, follow-up visits under their first visit,
// with each examination's duration taken from the next visit of the same day.

#include <QDate>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <map>
#include <vector>

#include "fundreports/SheetInventory.h"

namespace quorvel {
class TBordMessage;
}

namespace quorvel::fundreports {

// One sheet of the month as the check and the list read it.
struct MonthSheet {
    QVariant number;         // AMBULATLIST_NUM
    QVariant patientId;      // AMBULATLIST.PATIENT_ID
    QDate date;              // OBSERV_DATA
    QTime time;              // OBSERV_TIME, invalid when empty
    QVariant oplDoctor;      // OPL_DOC_ID
    QVariant oplNumber;      // OPL_NUM
    QVariant paid;           // PAY_OBSERV
    QVariant signedByPatient;  // PAT_SIGN
    QString ambKind, homeKind;  // AMB_OBS_SUB, DOM_OBS_SUB (trimmed)
    QVariant dispensary;     // DISP_OBS
    QVariant vsd;            // VSD
    QDate firstVisitDate;    // DATE_FIRST_VIS
    QVariant firstVisitNumber;  // AMBLIST_FIRSTVISIT_NUM
    QVariant leadDiagnosis;  // LEAD_MKB
    // The patient row (empty when the sheet names none that exists) and the referring doctor's row.
    bool patientFound = false;
    QVariant patientActive, egn, name, secondName, familyName;
    bool referrerFound = false;
    QVariant referrerFirstName, referrerFamilyName, referrerRegistration;
};

// The board lines of the checks over the month's sheets (given in the order of the sheet number), without the
// opening and closing lines.
QStringList specialistCheckFindings(const std::vector<MonthSheet>& sheets, const InventoryMonth& month);

// One row of the list: a full row of its own sheet or a follow-up row under a first visit.
struct InventoryRow {
    int section = 0;  // 1 to 6
    const MonthSheet* sheet = nullptr;
    bool followUp = false;
    QString duration;  // column H
};

// The rows of the list in the order they are written, from every sheet of the month (in the order of the sheet
// number): the sections, the next visit times of each day and the primaries that section 4 looks at all come
// from them.
std::vector<InventoryRow> specialistInventoryRows(const std::vector<MonthSheet>& sheets, const InventoryMonth& month);

// Every sheet dated in the month with its patient and referring doctor, in the order of the sheet number.
std::vector<MonthSheet> readMonthSheets(db::Database& database, db::Transaction& tra, const InventoryMonth& month);

// Column H of a full row: whole minutes to the next later visit of the day (dayTimes sorted), "28" for the day's
// last, "21" without a visit time.
QString examinationMinutes(const QTime& time, const std::vector<QTime>& dayTimes);

class SpecialistCheckList : public SheetInventoryList {
public:
    // board may be null (then the lines are only kept here).
    explicit SpecialistCheckList(TBordMessage* board) : board_(board) {}

    QString title() const override { return QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА СИМП"); }
    bool registrationInHeading() const override { return true; }
    QString fileStem(const InventoryMonth& month) const override;
    QString write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                  const InventoryMonth& month) override;
    void finished(const QString& path) override;

    // Every line given to the board in this run, the first and the last included.
    const QStringList& boardLines() const { return lines_; }
    int rowsWritten() const { return rows_; }

private:
    void line(const QString& text);

    TBordMessage* board_;
    QStringList lines_;
    int rows_ = 0;
};

inline const QString kCheckEndLine = QStringLiteral("Край");

}  // namespace quorvel::fundreports
