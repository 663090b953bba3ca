#pragma once
// "Лек. Проток.1" and "Лек. Проток.2": the examination's first or second drug protocol on its two pages, first page
// then second page in the preview, both on the workstation's protocol printer and shifted by its offsets. The
// protocol is stored by its own save, so the print needs no saved sheet: it reads the protocol the window links.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <utility>

namespace quorvel {

class TMDIChild;
class TLekProtRep;

namespace db {
class Database;
}

namespace protocolprint {

// What the first page prints, read in one read-only transaction (columns by name; a missing row: an empty map).
struct ProtocolData {
    QVariantMap protocol;  // MED_PROT with MKB_CODE and DESEAS_NAME of its diagnosis (empty when it has none)
    QVariantMap patient;   // PATIENT
    QVariantMap doctor;    // DOCTORS
    std::array<QVariantMap, 3> drugs;  // MEDLIST rows of drugs I to III
};
ProtocolData read(db::Database& db, const QVariant& protId, const QVariant& patientId, const QVariant& doctorId);

// The ICD code in its two boxed parts: before the point and after it, within its first five characters.
std::pair<QString, QString> icdParts(const QString& code);
// The drug's description line: trade name, form, quantity and package, the empty ones left out.
QString drugDescription(const QVariantMap& drug);

// Fills a new first page. `examDate` gives the age; `substituteDoctor` prints the substitute's name and UIN.
void fill(TLekProtRep& page, const ProtocolData& data, const QDate& examDate, bool substituteDoctor);

// The button of protocol 1 or 2 (after its help click and its checks).
void printProtocol(TMDIChild& window, int protocol);

// The print settings window's test print of the drug protocol: the empty first page in the preview.
void registerTestPrints();

}  // namespace protocolprint
}  // namespace quorvel
