/*
 * Turns the host setting into the addresses of the maker's service. isSecureServiceUrl() only
 * judges an address and stops nothing itself, so callers must ask it before they post.
 */
#include "status/MakerEndpoint.h"

#include "platform/core/Settings.h"

namespace quorvel::online {

QString makerServiceRoot()
{
    QString host = Settings::text(QString::fromLatin1(kMakerServiceHostKey)).trimmed();
    if (host.isEmpty()) return {};
    if (!host.contains(QLatin1String("://"))) host.prepend(QLatin1String("https://"));
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    return host;
}

QString makerServiceUrl(const QString& resource)
{
    const QString root = makerServiceRoot();
    return root.isEmpty() ? QString() : root + QLatin1String(kServicePath) + resource;
}

bool isSecureServiceUrl(const QString& url) { return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

QString insecureServiceText()
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the setting's value
    // stays as typed.
    return QStringLiteral("Адресът на уеб услугата на производителя (настройка %1 = %2) не е защитен (https). "
                          "Данните на прегледите и направленията се изпращат само по защитена връзка и нищо не е "
                          "изпратено. Запишете в настройката само името на сървъра или адрес, който започва с https://.")
        .arg(QString::fromLatin1(kMakerServiceHostKey), Settings::text(QString::fromLatin1(kMakerServiceHostKey)).trimmed());
}

}  // namespace quorvel::online
