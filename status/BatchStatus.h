#pragma once
// The background service's batch check at the national status service: one request asks about several
// patients, and the answer, read as an XML document, says for each personal number whether the patient is
// insured. Plain values only; the service selects the patients and writes the answers.
//
// The account password lives only in the request value and the body built from it.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace quorvel::online {

// Patients asked about in one request.
inline constexpr int kBatchSize = 28;

struct BatchPatient {
    QString personalNumber;  // PATIENT.EGN
    int numberKind = 0;      // PATIENT.EGN_ENCH, sent as PINType
};

struct BatchStatusRequest {
    QString rczNumber;  // the practice's registration number at the regional health centre
    QString userName;
    QString password;
    QDateTime requestTime;
    QList<BatchPatient> patients;

    // The request on one line, UTF-8: version 4.0 and one Patient element per patient, in order.
    QByteArray body() const;
};

// What an answer says of one personal number.
enum class BatchOutcome {
    Insured,     // status 1
    NotInsured,  // status 2
    Unknown,     // any other status, or none: the check is dated, the insured flag left as it was
};

struct BatchAnswer {
    // Personal number -> outcome, for the numbers the answer names. When an answer names a number twice, a
    // status it states wins over an unknown one, and a later stated status over an earlier.
    QHash<QString, BatchOutcome> outcomes;
    QString error;  // set when the answer is not a well-formed XML document; outcomes is then empty
};

// Reads an answer: the child elements of its root in document order, at most maxElements of them (the patients
// asked about and one more, since the service may put an element of its own before the patients'). In each, the
// child "ns0:PIN" names the number (an element without one is passed over) and the child "ns0:Status" the status.
BatchAnswer readBatchAnswer(const QByteArray& answer, int maxElements);

}  // namespace quorvel::online
