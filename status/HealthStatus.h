#pragma once
// The insurance-status check against the national status service, as plain values: the request body, the
// reading of the answer, the texts the examination window shows, and the reply file kept in the user-data
// folder's Osigurovki. Both the examination window and the background service use it; it knows nothing of
// windows or of the network: whoever posts hands in a function that posts one body and returns the answer.
//
// The account password lives only in the request value and the body built from it; nothing here writes either
// to a file.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace quorvel::online {

inline constexpr int kStatusServicePort = 4445;
inline constexpr const char* kStatusServicePath = "/nhif/NhifStatus5Port";

// "https://host:4445/nhif/NhifStatus5Port"; a host setting that carries its own ":port" keeps it. Empty when the
// host is empty. The same address goes in the Referer header.
QString statusServiceUrl(const QString& hostSetting);

// The first request asks with version 4.0 and number type 0; an answer that calls for it brings one repeat with
// version 3.0 and number type 1.
enum class StatusRequestKind { First, Repeat };

struct HealthStatusRequest {
    QString personalNumber;  // the 10-digit number asked about
    QString rczNumber;       // the practice's registration number at the regional health centre
    QString userName;        // the practice software's account at the service
    QString password;
    QDateTime requestTime;   // local time of the check; the repeat keeps the first request's

    // The whole request on one line, UTF-8 (its values are plain Latin text).
    QByteArray body(StatusRequestKind kind) const;
};

enum class InsuranceStatus {
    Insured,
    NotInsured,
    RepeatNeeded,  // only meaningful for the first request's answer
    NoStatus,      // none of the above: also an error page, an empty body, a failed repeat
};

InsuranceStatus readStatus(const QByteArray& answer);

// The text between the first "<ns0:TAG>" and the first "</ns0:TAG>" after it, turned from UTF-8 into
// Windows-1251. Empty when either tag is missing or the text is not valid UTF-8.
QByteArray answerElement(const QByteArray& answer, const QString& tag);

// The person's names from an answer, in Windows-1251 as the patient card stores them.
struct InsuredNames {
    QByteArray given;   // ns0:GN
    QByteArray second;  // ns0:SN
    QByteArray family;  // ns0:FN
};
InsuredNames readNames(const QByteArray& answer);

// Which check asks: the window itself for a person not yet registered, or a worker for a registered patient.
// They differ only in the caption of an answer without a status.
enum class CheckForm { Window, Worker };

// What the user sees: the window's caption and, when there is one, a box with the caption boxCaption().
struct StatusMessages {
    QString caption;
    QString box;            // empty: no box
    bool askToStop = false; // the box is the OK/Cancel question whose OK switches the automatic check off
};

QString boxCaption();                      // "Внимание!"
StatusMessages offlineMessages();          // no internet: caption only
StatusMessages noConnectionMessages();     // both posts failed: caption and the OK/Cancel question
StatusMessages notSetUpMessages();         // no service address or account in the settings: the same, saying so
StatusMessages statusMessages(InsuranceStatus status, CheckForm form);

// Posts one body and returns the answer's body; nullopt when the exchange failed (no connection, time-out,
// refusal).
using StatusPost = std::function<std::optional<QByteArray>(const QByteArray& body)>;

struct StatusCheckResult {
    bool connected = false;     // false: both first posts failed; no reply file is written
    QByteArray answer;          // what goes into the reply file: the repeat's answer when there was a repeat
    InsuranceStatus status = InsuranceStatus::NoStatus;
    InsuredNames names;         // filled only when insured
    StatusMessages messages;
};

// One check: the first request (posted once more when the first post fails), the repeat when the answer calls
// for it, and the reading of the answer kept.
StatusCheckResult runStatusCheck(const HealthStatusRequest& request, CheckForm form, const StatusPost& post);

// "<personal number>_ddmmyyyy.xml"
QString replyFileName(const QString& personalNumber, const QDate& day);
// The user-data folder's Osigurovki.
QString replyFolder();
// Whether a reply's name, as a sheet keeps it, is a plain file name of that folder: no folder part, not "." or
// "..", no NUL. Writing and exporting the replies go by this one rule.
bool isReplyFileName(const QString& fileName);
// The answer split into lines at CR, LF or CR LF, each ended by CR LF, then one more CR LF. The bytes are kept
// as they came, so the file is the service's own XML in its own encoding.
QByteArray replyFileContent(const QByteArray& answer);
// Writes (or, on the same day, overwrites) the reply file in folder, creating the folder when missing. False
// when the name is not a plain file name or the file cannot be written.
bool writeReplyFile(const QString& folder, const QString& fileName, const QByteArray& answer);

}  // namespace quorvel::online
