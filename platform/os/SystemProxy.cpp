#include "platform/os/SystemProxy.h"

#include <QRegularExpression>
#include <QtGlobal>

namespace quorvel::os {

QString proxyServerFromEnvValue(const QString& value)
{
    QString s = value.trimmed();
    const qsizetype scheme = s.indexOf(QStringLiteral("://"));
    if (scheme >= 0) s = s.mid(scheme + 3);
    // The host and port end at the first path, query or fragment character.
    const qsizetype end = s.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0) s.truncate(end);
    // A password may itself hold an '@' when it was not escaped; the host follows the last one.
    const qsizetype at = s.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) s = s.mid(at + 1);
    return s;
}

QString systemProxyServer()
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const QString server = proxyServerFromEnvValue(qEnvironmentVariable(name));
        if (!server.isEmpty()) return server;
    }
    return {};
}

}  // namespace quorvel::os
