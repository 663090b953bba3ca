#pragma once
// The printed asthma-programme documents: the individual treatment plan, the route card of the pharmacological
// treatment, the staged epicrisis and the declaration, each an A4 portrait page model made anew for every
// print. The data labels keep the names the layouts give them (QRLabel1 ...), so that a test reads them back.

#include <QMap>
#include <QString>

#include "platform/report/ReportForm.h"
#include "registers/AsthmaPlanStore.h"

namespace quorvel {

namespace db {
class Database;
}  // namespace db

namespace asthmaprint {

// The patient's lines of the printouts, as PATIENT holds them.
struct Patient {
    QString name, secondName, familyName, town, street, streetNum, egn;
};
// Read with the key bound; an empty Patient when there is no such patient.
Patient readPatient(db::Database& main, int patientId);

// Town, then ", ул." and the street, then the number, each part when present.
QString addressLine(const Patient& p);
// "Долуподписаният/а : " with the names and the ЕГН, each part with its separator when present.
QString declarantLine(const Patient& p);

// texts: the window's texts under the column names (DIAGNOSE, MKB, the kind's fields), and the date boxes'
// short date texts under DOCDATE and, for a route, DATEBIGIN1 .. DATEBIGIN3.
report::ReportForm form(asthmaplans::Kind kind, const Patient& patient, const QMap<QString, QString>& texts);

}  // namespace asthmaprint
}  // namespace quorvel
