#pragma once
// The ambulatory sheet: one examination, one row of AMBULATLIST in the doctor's main database. This unit holds
// the rules of the record itself that the examination window, its save and the document editors share: the
// values a new sheet starts with, the codes some columns hold, the file name kept in CheckOsig, and which
// columns make up each document slot and which counter numbers it.

#include <QDate>
#include <QString>
#include <QVariantMap>

#include "shell/DocumentCounters.h"

namespace quorvel {

namespace AmbSheet {

// The therapy text of a new sheet: two lines for the two kinds of drugs, each ended by CR LF.
inline const QString kTherapyTemplate = QStringLiteral("Нереимбурсна:\r\nРеимбурсна:\r\n");

// AMB_OBS_SUB / DOM_OBS_SUB: primary or secondary visit.
inline const QString kPrimaryVisit = QStringLiteral("първичен");
inline const QString kSecondaryVisit = QStringLiteral("вторичен");

// COMMPROG_NUM: the health programmes the examination window knows by code.
inline const QString kMaternalProgramme = QStringLiteral("01");
inline const QString kChildProgramme = QStringLiteral("02");

// DOC_TYPE: the kind of the referral blank a specialist received.
inline const QString kBlankSpecialist = QStringLiteral("3");
inline const QString kBlankHighSpec = QStringLiteral("3A");
inline const QString kBlankOther = QStringLiteral("6");

// RECEPTTYPE given by the save to a visit for a prescription that names no kind (Cyrillic О).
inline const QString kDefaultPrescriptionKind = QStringLiteral("О");

// The columns a new sheet is inserted with and their values (every other column starts null): the key 0, so
// that the database assigns it, an office visit signed by the patient on today's date, the therapy template,
// and 0 in every flag the window shows unticked.
QVariantMap newSheetDefaults(const QDate& today);

// CheckOsig: the name of the insurance-status reply file of an examination, "<personal number>_ddmmyyyy.xml".
// The name later names a file in a folder, so a number that holds anything but letters and digits (or none)
// gives no name (an empty text).
QString insuranceReplyFileName(const QString& personalNumber, const QDate& date);

// The name of a column as the doctor knows the field from the examination window ("Анамнеза", "Терапия" ...),
// for messages about that field; a column the window shows under no name of its own gives the column name.
QString columnCaption(const QString& column);

// The columns that hold an ICD-10 diagnosis (MKB_CODE.MKB_ID), shown to the doctor by their code.
bool isDiagnosisColumn(const QString& column);

// One referral slot: the addressee's speciality (none for the tests), the referral's number and the link to the
// referral's own row.
struct ReferralSlot {
    const char* speciality;
    const char* number;
    const char* link;
};

// Referrals to a specialist, numbered from MEDNAP1_NUM; links to NAP_TO_SIMP.
inline constexpr ReferralSlot kConsultationSlots[] = {
    {"SIMP_NUM_1", "MED_NAP_1", "SIMP_NAP1_ID"},
    {"SIMP_NUM_2", "MED_NAP_2", "SIMP_NAP2_ID"},
    {"SIMP_NUM_5", "MED_NAP_5", "SIMP_NAP3_ID"},
    {"SIMP_NUM_6", "MED_NAP_6", "SIMP_NAP4_ID"},
};
inline constexpr CounterKind kConsultationCounter = CounterKind::MedNap1Num;

// Referrals for a highly specialised activity, numbered from HIGH_SPEC_NUM; links to NAP_TO_VSD.
inline constexpr ReferralSlot kHighSpecSlots[] = {
    {"SIMP_NUM_3", "MED_NAP_3", "VSD_NAP1_ID"},
    {"SIMP_NUM_4", "MED_NAP_4", "VSD_NAP2_ID"},
};
inline constexpr CounterKind kHighSpecCounter = CounterKind::HighSpecNum;

// Referrals for tests ("МДД"), numbered from NAPFORDIAG1_NUM; links to MEDNAPRAVL.
inline constexpr ReferralSlot kTestSlots[] = {
    {nullptr, "NAP_OBSERV_1", "OBS_MED_NAP1_ID"}, {nullptr, "NAP_OBSERV_2", "OBS_MED_NAP2_ID"},
    {nullptr, "NAP_OBSERV_3", "OBS_MED_NAP3_ID"}, {nullptr, "NAP_OBSERV_4", "OBS_MED_NAP4_ID"},
    {nullptr, "NAP_OBSERV_5", "OBS_MED_NAP5_ID"}, {nullptr, "NAP_OBSERV_6", "OBS_MED_NAP6_ID"},
};
inline constexpr CounterKind kTestCounter = CounterKind::NapForDiag1Num;

// One prescription slot: the link to its RPFORM row, its number and its series (slots 7 to 9 have none).
struct PrescriptionSlot {
    const char* link;
    const char* number;
    const char* series;
};

// The nine prescription slots, numbered from RECEPT_COUNT (the column names are spelled so).
inline constexpr PrescriptionSlot kPrescriptionSlots[] = {
    {"FIRSTRC_ID", "REP_NUM_1", "REP_SER_1"}, {"SECONDRC_ID", "REP_NUM_2", "REP_SER_2"},
    {"THIRDRC_ID", "REP_NUM_3", "REP_SER_3"}, {"FORTHRC_ID", "REP_NUM_4", "REP_SER_4"},
    {"FIFTHRC_ID", "REP_NUM_5", "REP_SER_5"}, {"SIXTRC_ID", "REP_NUM_6", "REP_SER_6"},
    {"SEVENRC_ID", "REP_NUM_7", nullptr},     {"EITHRC_ID", "REP_NUM_8", nullptr},
    {"NINERC_ID", "REP_NUM_9", nullptr},
};
inline constexpr CounterKind kPrescriptionCounter = CounterKind::ReceptCount;

// The sheet's own number (AMBULATLIST_NUM) and the other numbered documents of a sheet.
inline constexpr CounterKind kSheetCounter = CounterKind::AmbListNum;
// The sick-leave number (HOSPLIST_NUM) is given only once BOLNICH_NUM has been started.
inline constexpr CounterKind kSickLeaveCounter = CounterKind::BolnichNum;
// The commission talon: LKK_NUM and LKK_TALON_NUM take the same number.
inline constexpr CounterKind kCommissionTalonCounter = CounterKind::LkkTalNum;

}  // namespace AmbSheet

}  // namespace quorvel
