#pragma once
// Where the examination window hands a saved sheet's register offers to the registers, which are built on their
// own and install their functions when the program starts. Until then an offer is simply not made.

#include <QDate>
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

// What the questionnaire card takes from the examination window that opens it, and its ways back into the sheet.
struct QuestionnaireRequest {
    db::Database* db = nullptr;  // the main database
    int patientId = 0;
    QDate examDate;
    QString sheetNumber;  // AMBULATLIST_NUM as shown
    QString names;        // first, second and family name joined by single blanks
    QVariant cardId;      // the sheet's ANKETAID
    // A column of the sheet as the window holds it, and a write into the sheet's buffer.
    std::function<QVariant(const QString& column)> field;
    std::function<bool(const QString& column, const QVariant& value)> setField;
    // Puts the card's key into the sheet and saves the sheet with its own "Запис"; true when the stored sheet
    // now names the card. When false the key stays in the sheet's buffer for the next "Запис".
    std::function<bool(int cardId)> linkCard;
};

// What the asthma treatment plans take from the examination window that opens them.
struct AsthmaPlanRequest {
    db::Database* db = nullptr;  // the main database
    int patientId = 0;           // 0: no patient chosen
    QString names;               // first, second and family name joined by single blanks
    QString diagnosis;           // the lead diagnosis text
    QString mkb;                 // the lead code as shown
    QString anamnesis;           // ANAMNEZA
    QString condition;           // REAL_CONDIT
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
// The questionnaire card of the owner's sheet, kept by the owner as "AnketList1".
inline std::function<void(QWidget* owner, const QuestionnaireRequest& request)> OpenQuestionnaire;
// The asthma treatment plans of the sheet's patient, in the window that lives for the run.
inline std::function<void(const AsthmaPlanRequest& request)> OpenAsthmaPlans;

}  // namespace quorvel::registerhooks
