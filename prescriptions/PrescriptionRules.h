#pragma once
// The rules of the prescription editor that need no window: the general practitioner's first-group rule of a
// drug choice, the single-prescription warning, the lines of the drug information window, the "За последно?"
// report and where the editor of a slot is placed.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace quorvel::rxrules {

// A general practitioner (speciality code beginning with "00") may prescribe a drug of group "1A", "1B" or
// "1C" only under a specialist's protocol: true when the message is due.
bool gpFirstGroupWarning(const QVariant& doctorCode, const QVariant& predpisGroup, bool protocolTicked);
inline const QString kGpFirstGroupMessage =
    QStringLiteral("Лекарства от първа група ОПЛ може да изписва само с протокол от СИМП!");

// SINGLERP 1: the drug goes on a blank of its own.
bool singlePrescription(const QVariant& singleRp);
// The warning line for that drug, by the text its box shows.
QString singlePrescriptionWarning(const QString& drugText);

// The memo of the drug information window for a row of the local drug list on page 1 to 3; empty when the drug
// has no prescribing rules (PREDPIS).
QStringList drugInformation(const QVariantMap& drug, int page);

// "Лекарството е изписано за последно преди N за D дни!"
QString lastPrescribedMessage(int daysAgo, const QString& days);

}  // namespace quorvel::rxrules
