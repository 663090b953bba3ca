#pragma once
// The two elements of the monthly report that list a sheet's prescribed drugs: the therapy (the part of the
// therapy text the fund does not pay for, then every drug line once) and, inside the documents, the prescriptions
// (the prescription book, then every drug line with its prescription number, a three-month blank three times
// over). Each has its own tags, checks and board lines; both take the sheet's prescriptions as read once.

#include "fundreports/PrescriptionSlots.h"
#include "fundreports/SheetHeadSection.h"

namespace quorvel::fundreports {

// The text before the first "Реимбурсна" (case as written), cleaned for the file; empty when the word is absent.
QString nonReimbursedText(const QString& therapy);

class TherapySection {
public:
    TherapySection(ReportFile& file, ReportFindings& findings);

    // Nothing when the therapy text and all nine slot links are null; else from "<Therapy>" to "</Therapy>" and
    // its line break.
    void write(const SheetField& sheet, const SheetPrescriptions& prescriptions);

private:
    void writeEntry(const ReportDrugLine& line, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
};

class RpSection {
public:
    RpSection(ReportFile& file, ReportFindings& findings);

    // Nothing unless the sheet is marked as having a prescription issued; else from "<Rp>" to "</Rp>", continuing
    // the line it starts on and leaving the line open after "</Rp>".
    void write(const SheetField& sheet, const SheetPrescriptions& prescriptions);

private:
    void writeEntry(const ReportBlank& blank, const ReportDrugLine& line, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
};

}  // namespace quorvel::fundreports
