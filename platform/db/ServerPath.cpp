#include "platform/db/ServerPath.h"

#include <QRegularExpression>

namespace quorvel::db {

std::optional<ServerPath> serverPathOf(const QString& path)
{
    // host, or host/port (a number or a service name), then the colon and the server's own path
    static const QRegularExpression server(
        QStringLiteral("^([A-Za-z0-9._\\-\\[\\]]{2,}(?:/[A-Za-z0-9._-]+)?):(.+)$"));
    const QRegularExpressionMatch m = server.match(path.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return ServerPath{m.captured(1), m.captured(2)};
}

}  // namespace quorvel::db
