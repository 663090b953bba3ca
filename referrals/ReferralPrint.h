#pragma once
// The print buttons of the examination window's test referrals ("П-т МДД1" to "П.МДД6") and referrals to a
// specialist ("П-т СИМП1" to "П-т СИМП4"). A print refuses a sheet that is not saved as the window shows it and an
// empty slot, reads the referral back from the database in one read-only transaction, fills the fund's blank and
// prints it on the kind's printer with its offsets, at once or in the preview as the practice wants. A click
// while a preview is open only closes it.
//
// A printed referral to a specialist is also reported to the maker's web service while the computer is on line:
// its record is built before the print and handed to the posting worker after the print or the closed preview.

#include <QString>

namespace quorvel {

class TMDIChild;

// The record of the last referral to a specialist printed while the computer was on line (what its worker got).
extern QString SimpNapXml;

// slot: 1 to 6.
void printTestReferral(TMDIChild& window, int slot);
// slot: 1 to 4.
void printSpecialistReferral(TMDIChild& window, int slot);
// The referral for highly specialised activities, slot 1 or 2.
void printHighSpecReferral(TMDIChild& window, int slot);
// The referral for hospitalisation of the saved sheet, always in the preview.
void printHospitalisation(TMDIChild& window);
// The sheet's referral for a clinical procedure, always in the preview and without the workstation's printer
// or offsets.
void printClinicProcedure(TMDIChild& window);

// The sick-leave sheet of the saved examination on its pre-printed blank, at once or in the preview.
void printSickLeave(TMDIChild& window);

// The talon for medical expertise ("ТАЛОН ЗА МЕ") of the saved examination, at once or in the preview.
void printCommissionTalon(TMDIChild& window);

// The empty blanks of the kinds, for the test prints of the print settings.
void registerReferralBlanks();

}  // namespace quorvel
