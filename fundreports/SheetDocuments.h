#pragma once
// The remaining documents of an examination inside the sheet's documents in the monthly report: the mark of a
// coupon for the territorial expert commission, the practice's medical-commission document, the referral for
// hospitalisation on a clinical pathway and the sick-leave sheet. Every value comes from the sheet; the two
// diagnosis codes come from the run's code-list lookup. No line break is written: the documents' line goes on.

#include "fundreports/SheetHeadSection.h"

namespace quorvel::fundreports {

class IcdLookup;

class SheetDocumentsSection {
public:
    SheetDocumentsSection(ReportFile& file, ReportFindings& findings, IcdLookup& icd);

    // After the laboratory referrals and before the prescriptions.
    void write(const SheetField& sheet);

private:
    void writeCommission(const SheetField& sheet, const QString& tail);
    void writeHospitalisation(const SheetField& sheet, const QString& tail);
    void writeSickLeave(const SheetField& sheet, const QString& tail);

    ReportFile& file_;
    ReportFindings& findings_;
    IcdLookup& icd_;
};

}  // namespace quorvel::fundreports
