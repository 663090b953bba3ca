#pragma once
// How the program attaches to a database: the account, the connection's character set, how long a server has to
// give its first answer, and what a new database file is made with.

#include <QString>

namespace quorvel::db {

struct ConnectOptions {
    QString user = QStringLiteral("SYSDBA");
    QString password;                       // from the settings; never logged
    QString charset = QStringLiteral("WIN1251");
    // How long an attachment to a server waits for the server's first answer; 0: kServerConnectTimeoutSeconds.
    int connectTimeoutSeconds = 0;

    // The database administrator's account from the installation's settings.
    static ConnectOptions fromSettings();
};

struct CreateOptions {
    int pageSize = 8192;
    bool forcedWrites = true;  // a practice's records are written through to disk at every commit
};

}  // namespace quorvel::db
