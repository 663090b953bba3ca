/*
 * Turns stored settings into the mailbox and FTP connection data, with both passwords passing
 * through storedPassword, and keeps a date for each doctor's last corrected database copy, which
 * noteCorrectedCopy writes and lastCorrectedCopy reads.
 */
#include "online/SupportSettings.h"

#include "platform/core/SecretBox.h"
#include "platform/core/Settings.h"

namespace quorvel::support {

QString storedPassword(const char* key)
{
    return SecretBox::open(Settings::text(QString::fromLatin1(key))).value_or(QString());
}

net::Pop3Settings mailboxSettings(const QString& uin)
{
    net::Pop3Settings s;
    s.host = Settings::text(QString::fromLatin1(Settings::SmtpHost)).trimmed();
    s.port = Settings::number(QString::fromLatin1(kMailboxPortKey), 110);
    s.user = uin + QLatin1Char('@') + Settings::text(QString::fromLatin1(kMailboxDomainKey)).trimmed();
    s.password = storedPassword(kMailboxPasswordKey);
    s.caFile = Settings::text(QString::fromLatin1(Settings::SupportCaFile)).trimmed();
    return s;
}

net::FtpSettings ftpSettings()
{
    net::FtpSettings s;
    s.host = Settings::text(QString::fromLatin1(kFtpHostKey)).trimmed();
    s.port = Settings::number(QString::fromLatin1(kFtpPortKey), 21);
    s.user = Settings::text(QString::fromLatin1(kFtpUserKey));
    s.password = storedPassword(kFtpPasswordKey);
    s.caFile = Settings::text(QString::fromLatin1(Settings::SupportCaFile)).trimmed();
    return s;
}

namespace {

QString takenKey(const QString& uin) { return QString::fromLatin1(kCorrectedCopyTakenKey) + QLatin1Char('/') + uin.trimmed(); }

}  // namespace

// An empty or unreadable text does not parse, which gives the invalid date that stands for no copy
// taken.
QDateTime lastCorrectedCopy(const QString& uin)
{
    return QDateTime::fromString(Settings::text(takenKey(uin)).trimmed(), Qt::ISODate);
}

// Milliseconds are kept so that the date read back equals the one noted: 10:20:00.500+02:00 is
// stored as 08:20:00.500Z, and the same copy does not look newer than its own record.
void noteCorrectedCopy(const QString& uin, const QDateTime& made)
{
    Settings::setValue(takenKey(uin), made.toUTC().toString(Qt::ISODateWithMs));
}

}  // namespace quorvel::support
