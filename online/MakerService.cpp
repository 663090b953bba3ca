#include "online/MakerService.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "platform/core/Folders.h"
#include "shell/CommonVar.h"

namespace quorvel::online {

net::HttpProxy practiceProxy()
{
    net::HttpProxy p;
    if (CommonVar.ProxyHost.trimmed().isEmpty() || CommonVar.ProxyPort == -1) return p;
    p.host = CommonVar.ProxyHost.trimmed();
    p.port = CommonVar.ProxyPort;
    p.user = CommonVar.ProxyUser;
    p.password = CommonVar.ProxyPassword;
    return p;
}

PostOutcome postRequest(const ServiceRequest& request)
{
    PostOutcome outcome;
    if (request.url.isEmpty()) {
        outcome.error = QStringLiteral("Не е зададен адресът на уеб услугата.");
        return outcome;
    }

    // The buffer file: one per request, so that two workers never write into each other's body.
    const QString dir = Folders::userDataDir();
    Folders::ensure(dir);
    const QFileInfo name(request.bufferName);
    QTemporaryFile buffer(Folders::join(dir, name.completeBaseName() + QStringLiteral("-XXXXXX.") + name.suffix()));
    if (!buffer.open() || buffer.write(request.body) != request.body.size() || !buffer.flush()) {
        outcome.error = QStringLiteral("Буферният файл не може да бъде записан: ") + buffer.errorString();
        return outcome;
    }
    buffer.seek(0);
    const QByteArray body = buffer.readAll();

    net::HttpFetchOptions options;
    options.proxy = request.proxy;
    options.connectTimeoutSeconds = 3;
    options.timeoutSeconds = 120;
    for (int attempt = 0; attempt < 2 && !outcome.delivered; ++attempt) {
        ++outcome.attempts;
        const net::HttpFetchResult r = net::httpPost(request.url, body, QByteArrayLiteral("text/xml"), options);
        outcome.delivered = r.outcome == net::HttpFetchResult::Outcome::Ok;
        if (outcome.delivered) outcome.answer = r.body;
        else outcome.error = r.error.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status) : r.error;
    }
    return outcome;  // the buffer file goes with `buffer`
}

}  // namespace quorvel::online
