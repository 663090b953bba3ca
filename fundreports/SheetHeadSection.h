#pragma once
// The beginning of each sheet's record in the monthly report: the sheet's number, date and time, the payment
// mark, the hired or substitute doctor, the patient and the two visit marks, with the checks made on the way.
// Bad or missing values never stop the report: the element is written as the fund expects it and the finding
// goes to the board.

#include <QString>
#include <QVariant>
#include <functional>

namespace quorvel::fundreports {

class ReportFile;
class ReportFindings;

// A column of the current sheet's row (sheet, its patient, its doctor), null when the value is.
using SheetField = std::function<QVariant(const QString& column)>;

// The sheet number as the board names it ("7"), empty when the sheet has none.
QString sheetNumberText(const SheetField& sheet);
// The patient's personal number as the board names it, empty when the patient has none.
QString patientEgnText(const SheetField& sheet);

class SheetHeadSection {
public:
    // doctorRegion: the logged-in doctor's fund region, against which a general practitioner's patients from
    // another region are flagged.
    SheetHeadSection(ReportFile& file, ReportFindings& findings, bool specialist, const QString& doctorRegion);

    // Before the record opens: a sheet with the number of the one before it is reported (it is written all the
    // same).
    void checkDuplicate(const SheetField& sheet);
    // From the number to the incidental-visit mark, after "<AmbList>" and its line break; ends with a line break.
    void write(const SheetField& sheet);

private:
    void writeHiredDoctor(const SheetField& sheet, const QString& egn, const QString& n);
    void writePatient(const SheetField& sheet, const QString& egn, const QString& n);

    ReportFile& file_;
    ReportFindings& findings_;
    bool specialist_;
    QString doctorRegion_;
    QString previousNumber_;
    bool hadPrevious_ = false;
    QString patientRegion_;  // the stored fund region of the current sheet's patient, when it was written
};

}  // namespace quorvel::fundreports
