#pragma once
// A database path as a workstation names it: a file of this computer ("/data/MAIN.GDB"), or a database of a
// Firebird server on the practice's network ("server:/data/MAIN.GDB", "server/3051:/data/MAIN.GDB"). A server path
// is used as written: the program never turns it into a local path nor copies the server's file.

#include <QString>
#include <optional>

namespace quorvel::db {

struct ServerPath {
    QString host;  // the server as written, with its port when one is given ("server/3051")
    QString file;  // the database as the server names it

    // The server's services ("server/3051:service_mgr"): its backup, among others.
    QString serviceManager() const { return host + QStringLiteral(":service_mgr"); }
};

// The server part of a path; nothing for a local file. A host of two characters or more: "C:\Data\MAIN.GDB" is a
// Windows drive, not a server called C.
std::optional<ServerPath> serverPathOf(const QString& path);
inline bool isServerPath(const QString& path) { return serverPathOf(path).has_value(); }

// How long the client library waits for a server's answer when it attaches: a server that is down or
// unreachable is a clean, prompt error, never a long wait at start.
inline constexpr int kServerConnectTimeoutSeconds = 10;

}  // namespace quorvel::db
