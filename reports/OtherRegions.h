#pragma once
// The specialist's workbook of examinations of persons from other regions for the fund: a copy of our template
// with the doctor's header on both sheets, the primary examinations on a practitioner's referral of patients of
// another regional fund on the first sheet, the examinations on a referral for highly specialised activities on
// the second (all of them, or those of other regions only). Read in one snapshot; the copy in the user-data
// folder is replaced only by a complete workbook.

#include "reports/RczListSheets.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QDateEdit;
class QPushButton;

namespace quorvel::db {
class Database;
}
namespace quorvel::office {
class WorkbookWriter;
}

namespace quorvel::reports {

enum class HighlySpecialisedScope { All, OtherRegions };

struct OtherRegionsDoctor {
    bool found = false;
    QString egn, practiceNumber, firstName, familyName, specialityCode, uin, contract;
    QVariant fundCode;  // LOC_RZOK; null when the doctor has none
};

struct OtherRegionsRow {
    QString egn, referringPractice, referringUin, referringEgn;
    QDate referralDate;
    QString referralNumber;
    QVariant referringSheet;  // the referring doctor's sheet number, as the database holds it
    QDate date;
    QVariant sheetNumber;
    QString kind;  // column J
};

struct OtherRegions {
    OtherRegionsDoctor doctor;
    std::vector<OtherRegionsRow> primary;
    std::vector<OtherRegionsRow> highlySpecialised;
};

// The template's name among ours and the copy's file name ("<ЕГН>-<рег. №>.xlsx", zeros for an empty one).
QString otherRegionsTemplateName();
QString otherRegionsCopyName(const OtherRegionsDoctor& doctor);

// The rows of the range (both days included) for the doctor (DOCTORS.PROFF_ID). Without the doctor's fund code
// only the doctor is read.
OtherRegions readOtherRegions(db::Database& db, int doctorId, const QDate& from, const QDate& to,
                              HighlySpecialisedScope scope);

// Writes the header into both sheets and the rows from row 9 (the template already replayed into the book).
void fillOtherRegions(office::WorkbookWriter& book, const OtherRegions& data, const QDate& from,
                      const ListProgress& progress = {});

// The whole run: template, doctor, rows, the copy saved in the user-data folder (its path to *path). False with
// the message for the user in *error; then the earlier copy, if any, is left as it was.
bool exportOtherRegions(db::Database& db, int doctorId, const QDate& from, const QDate& to,
                        HighlySpecialisedScope scope, QString* path, QString* error,
                        const ListProgress& progress = {});

class TSprDiffOblPath : public QWidget {
public:
    TSprDiffOblPath(db::Database& db, std::function<int()> doctorId, std::function<bool()> excelRun,
                    QWidget* parent = nullptr, std::function<QDate()> today = [] { return QDate::currentDate(); });

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* BitBtn2 = nullptr;  // "Справка + ВСД общо"
    QPushButton* Button1 = nullptr;  // "Справка + ВСД - други области"
    QPushButton* BitBtn1 = nullptr;  // "Изход"

    const QString& lastPath() const { return lastPath_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill(HighlySpecialisedScope scope);

    db::Database& db_;
    std::function<int()> doctorId_;
    std::function<bool()> excelRun_;
    std::function<QDate()> today_;
    QString lastPath_;
};

}  // namespace quorvel::reports
