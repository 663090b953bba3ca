#include "status/MakerEndpoint.h"

#include "platform/core/Settings.h"

namespace quorvel::online {

QString makerServiceUrl(const QString& resource)
{
    QString host = Settings::text(QString::fromLatin1(kMakerServiceHostKey)).trimmed();
    if (host.isEmpty()) return {};
    if (!host.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
        !host.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        host.prepend(QLatin1String("http://"));
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host + QLatin1String(kServicePath) + resource;
}

}  // namespace quorvel::online
