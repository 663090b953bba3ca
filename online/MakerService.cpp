/*
 * Prepares posts to the maker's web service and carries them out. The request gathers address,
 * proxy, certificate file and body from the settings and CommonVar beforehand, so the posting code
 * can run on a worker thread without reading them. Posting refuses an empty or insecure address,
 * then goes through a temporary buffer file and reports the result in a PostOutcome. One atomic
 * flag, shared by all threads, limits the notice about an insecure address to a single showing.
 */
#include "online/MakerService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <atomic>

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"
#include "platform/ui/CallWait.h"
#include "platform/ui/Messages.h"
#include "shell/CommonVar.h"

namespace quorvel::online {

namespace {
std::atomic<bool> g_notSecureTold{false};
}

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

ServiceRequest makerRequest(const char* resource, const QByteArray& body, const char* bufferName)
{
    ServiceRequest r;
    r.url = makerServiceUrl(QString::fromLatin1(resource));
    r.proxy = practiceProxy();
    r.caFile = Settings::text(QString::fromLatin1(kMakerCaFileKey)).trimmed();
    r.body = body;
    r.bufferName = QString::fromLatin1(bufferName);
    return r;
}

PostOutcome postRequest(const ServiceRequest& request)
{
    PostOutcome outcome;
    if (request.url.isEmpty()) {
        outcome.error = QStringLiteral("Не е зададен адресът на уеб услугата.");
        return outcome;
    }
    // The records name the doctor and the patient: never in clear text, not even into a buffer file first.
    if (!isSecureServiceUrl(request.url)) {
        outcome.error = insecureServiceText();
        outcome.notSecure = true;
        return outcome;
    }

    // The buffer file: one per request, so that two workers never write into each other's body.
    const QString dir = Folders::userDataDir();
    Folders::ensure(dir);
    const QFileInfo name(request.bufferName);
    // The X's are replaced by a unique part: "SendSIMPBuf.xml" becomes "SendSIMPBuf-", six
    // characters, then ".xml".
    QTemporaryFile buffer(Folders::join(dir, name.completeBaseName() + QStringLiteral("-XXXXXX.") + name.suffix()));
    // Writes are buffered, so a full disk may show only at the flush; a short write counts as a
    // failure too.
    if (!buffer.open() || buffer.write(request.body) != request.body.size() || !buffer.flush()) {
        outcome.error = QStringLiteral("Буферният файл не може да бъде записан: ") + buffer.errorString();
        return outcome;
    }
    // Writing leaves the position at the end, where readAll would return nothing.
    buffer.seek(0);
    const QByteArray body = buffer.readAll();

    net::HttpFetchOptions options;
    options.httpsOnly = true;
    options.extraCaFile = request.caFile;
    options.proxy = request.proxy;
    options.connectTimeoutSeconds = 3;
    options.timeoutSeconds = 120;
    // At most two posts, stopping at the first success. When the second succeeds, the first one's
    // error text remains, so callers must go by delivered, not by an empty error.
    for (int attempt = 0; attempt < 2 && !outcome.delivered; ++attempt) {
        ++outcome.attempts;
        const net::HttpFetchResult r = net::httpPost(request.url, body, QByteArrayLiteral("text/xml"), options);
        outcome.delivered = r.outcome == net::HttpFetchResult::Outcome::Ok;
        if (outcome.delivered) outcome.answer = r.body;
        else outcome.error = r.error.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status) : r.error;
    }
    return outcome;  // the buffer file goes with `buffer`
}

void tellNotSecureOnce()
{
    // The exchange sets the flag and returns its old value in one step, so of two workers arriving
    // together just one goes on.
    if (g_notSecureTold.exchange(true)) return;
    const QString text = insecureServiceText();
    if (QCoreApplication* app = QCoreApplication::instance())
        ui::afterCalls(app, [text] { ui::showMessage(QStringLiteral("Внимание!"), text); });
}

void forgetNotSecureTold() { g_notSecureTold = false; }

}  // namespace quorvel::online
