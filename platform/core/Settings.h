#pragma once
// Settings of the installation that are not practice data: endpoints, credentials and addresses of outside
// parties, and the database administrator's account. None of them has a value built into the code. They live
// in an INI file in the settings folder that only its owner may read, because it holds passwords.

#include <QString>
#include <QVariant>

namespace quorvel {

class Settings {
public:
    static QString filePath();
    static QVariant value(const QString& key, const QVariant& fallback = {});
    static QString text(const QString& key, const QString& fallback = {});
    static int number(const QString& key, int fallback = 0);
    static void setValue(const QString& key, const QVariant& value);
    // Makes a settings file that others of the computer may read its owner's alone, as the first read does; for a
    // program that may not read its settings at all in a run.
    static void keepPrivate();

    // Keys used across the program.
    static constexpr const char* DbUser = "Database/User";
    static constexpr const char* DbPassword = "Database/AdminPassword";
    static constexpr const char* DbLockTimeout = "Database/LockTimeoutSeconds";
    static constexpr const char* SmtpHost = "Support/SmtpHost";
    static constexpr const char* SmtpPort = "Support/SmtpPort";
    static constexpr const char* SmtpUser = "Support/SmtpUser";
    static constexpr const char* SmtpPassword = "Support/SmtpPassword";
    static constexpr const char* SupportAddress = "Support/Address";
    // Roots trusted besides the system's for the support's mail and FTP servers.
    static constexpr const char* SupportCaFile = "Support/CaFile";
    static constexpr const char* MakerName = "Product/MakerName";
    static constexpr const char* PlayerDownloadUrl = "Help/PlayerDownloadUrl";
    // An image file: the maker's strip printed along the right edge of the ambulatory sheet (none when empty).
    static constexpr const char* AmbListStrip = "Print/AmbListStrip";
};

}  // namespace quorvel
