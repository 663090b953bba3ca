#pragma once
// The settings of the support channels: the mail server and address, the doctors' mailboxes, the FTP account,
// the Skype contact and the price list. Passwords may be stored sealed (platform/core/SecretBox.h); they are
// opened only for the exchange that needs them and never written anywhere else.

#include <QDateTime>
#include <QString>

#include "platform/net/FtpClient.h"
#include "platform/net/Pop3Client.h"

namespace quorvel::support {

inline constexpr const char* kMailboxDomainKey = "Support/MailboxDomain";
inline constexpr const char* kMailboxPasswordKey = "Support/MailboxPassword";
inline constexpr const char* kMailboxPortKey = "Support/MailboxPort";
inline constexpr const char* kFtpHostKey = "Support/FtpHost";
inline constexpr const char* kFtpPortKey = "Support/FtpPort";
inline constexpr const char* kFtpUserKey = "Support/FtpUser";
inline constexpr const char* kFtpPasswordKey = "Support/FtpPassword";
inline constexpr const char* kPriceListUrlKey = "Support/PriceListUrl";
inline constexpr const char* kPriceListNoteUrlKey = "Support/PriceListNoteUrl";
inline constexpr const char* kSkypeContactKey = "Support/SkypeContact";
// Followed by "/<UIN>": when the last corrected copy of the main database put in place for that doctor on this
// workstation was made (ISO 8601, UTC). Written by the program, not by hand.
inline constexpr const char* kCorrectedCopyTakenKey = "Support/CorrectedCopyTaken";

// A stored password: opened when sealed, as it is when plain; empty when it cannot be opened.
QString storedPassword(const char* key);

// The doctor's mailbox: the UIN, "@" and the mailbox domain, on the support mail host.
net::Pop3Settings mailboxSettings(const QString& uin);
net::FtpSettings ftpSettings();

// When the last corrected copy put in place for the doctor was made; invalid when none was here.
QDateTime lastCorrectedCopy(const QString& uin);
void noteCorrectedCopy(const QString& uin, const QDateTime& made);

}  // namespace quorvel::support
