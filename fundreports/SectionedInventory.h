#pragma once
// The general practitioner's monthly inventory in sections ("Опис ОПЛ 2"): the month's unpaid ambulatory sheets
// under ten titles by kind of activity (children's prophylaxis by age band, immunisations, maternal health,
// dispensary observation, adults' prophylaxis, every examination, and patients of other regions when the doctor's
// two region codes are known), five columns a row and numbered within each section. A sheet stands in every
// section whose condition it meets. The whole month is read in one statement on the frame's snapshot and
// shared out into the sections here.

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

#include "fundreports/SheetInventory.h"

namespace quorvel::fundreports {

struct SectionEntry {
    QVariant egn, number, date;  // EGN, AMBULATLIST_NUM, OBSERV_DATA
    QString names;               // column C, the immunisation code included in that section
};

struct InventorySection {
    QString title;
    std::vector<SectionEntry> entries;
};

// The birth-date bounds of the age bands: the first day of the chosen month, one, two, seven and eighteen years
// back (from the chosen month, not from the end of the month's window).
struct AgeBounds {
    QDate b1, b2, b7, b18;
    explicit AgeBounds(const InventoryMonth& month);
};

// The doctor's region codes, then every unpaid sheet of the month with its patient and immunisation codes.
InventoryStatement sectionDoctorStatement(int doctorId);
InventoryStatement sectionSheetStatement(const InventoryMonth& month);

// The sections in their order; the tenth only when the doctor (DOCTORS.PROFF_ID = doctorId) has both region codes.
std::vector<InventorySection> readInventorySections(db::Database& database, db::Transaction& tra,
                                                    const InventoryMonth& month, int doctorId);

class GpSectionedInventory : public SheetInventoryList {
public:
    explicit GpSectionedInventory(int doctorId) : doctorId_(doctorId) {}

    QString title() const override { return QStringLiteral("ОПИС КЪМ МЕСЕЧНИЯ ОТЧЕТ НА ОПЛ"); }
    bool registrationInHeading() const override { return true; }
    QString fileStem(const InventoryMonth& month) const override;
    QString write(office::Worksheet& sheet, db::Database& database, db::Transaction& tra,
                  const InventoryMonth& month) override;

private:
    int doctorId_;
};

// Every row of this inventory is this high (points).
inline constexpr double kSectionedRowHeight = 12.0;

}  // namespace quorvel::fundreports
