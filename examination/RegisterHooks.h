#pragma once
// Where the examination window hands a saved sheet's register offers to the registers, which are built on their
// own and install their functions when the program starts. Until then an offer is simply not made.

#include <QString>
#include <QVariant>
#include <array>
#include <functional>

#include "examination/SheetSave.h"

class QWidget;

namespace quorvel {

namespace db {
class Database;
}  // namespace db

// The diagnoses of the sheet an examination window shows, as the register views read them.
struct SheetDiagnoses {
    db::Database* db = nullptr;
    QVariant patientId;
    QVariant leadMkb, secondLeadMkb;
    std::array<QVariant, 4> attendingMkb;
    QString leadCodeShown;  // the lead code as the window shows it
};

}  // namespace quorvel

namespace quorvel::registerhooks {

// A saved dispensary examination whose patient has no entry for the lead diagnosis: opens "Данни за
// диспансеризация" with the saved sheet's number, without waiting.
inline std::function<void(const DispensaryOffer& offer)> OfferDispensary;

// The dispensary activities of the sheet's patient and lead diagnosis, in a window the owner keeps as "DispSpr".
inline std::function<void(QWidget* owner, const SheetDiagnoses& sheet)> ShowDispensaryActivities;
// The dispensary control window "DispSt" of the owner, made anew and left hidden for "Подробно>>".
inline std::function<void(QWidget* owner, const SheetDiagnoses& sheet)> RebuildDispensaryControl;
// The prophylaxis standard of the sheet's patient, in a window the owner keeps as "ProfilaktSt".
inline std::function<void(QWidget* owner, const SheetDiagnoses& sheet)> CheckProphylaxis;

}  // namespace quorvel::registerhooks
