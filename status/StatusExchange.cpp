/*
 * Reads the service's settings, wraps its HTTPS post in a function that the check can call, and
 * runs a check that ends in a reply file. The time left and the choice of route live in state
 * shared by all calls of one poster. Each check therefore needs its own poster, made just before
 * it starts.
 */
#include "status/StatusExchange.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <memory>

#include "platform/core/Settings.h"

namespace quorvel::online {

namespace {

// libcurl reports a proxy that refuses the log-in either as the reply's status or in the failed tunnel's text.
bool proxyRefusedLogin(const net::HttpFetchResult& r)
{
    // A 407 status counts whatever the outcome; the error text is searched only when the transfer
    // failed.
    if (r.status == 407) return true;
    return r.outcome == net::HttpFetchResult::Outcome::Failed && r.error.contains(QLatin1String("407"));
}

}  // namespace

StatusService StatusService::fromSettings()
{
    StatusService s;
    s.url = statusServiceUrl(Settings::text(QString::fromLatin1(kStatusHostKey)));
    s.userName = Settings::text(QString::fromLatin1(kStatusUserKey)).trimmed();
    s.password = Settings::text(QString::fromLatin1(kStatusPasswordKey));
    s.caFile = Settings::text(QString::fromLatin1(kStatusCaFileKey)).trimmed();
    const int limit = Settings::number(QString::fromLatin1(kStatusTimeoutKey), kStatusCheckSeconds);
    // 5 stays 5, while 0, a negative number or 60 gives the full 20 seconds.
    s.timeoutSeconds = limit >= 1 && limit < kStatusCheckSeconds ? limit : kStatusCheckSeconds;
    return s;
}

StatusPost statusPoster(const StatusTransport& transport)
{
    struct State {
        StatusTransport transport;
        QDeadlineTimer deadline;
        bool direct = false;  // the proxy refused the log-in once: the rest of the check goes straight
    };
    // A std::function can be copied; through the shared pointer the copies keep one deadline and
    // one route.
    auto state = std::make_shared<State>();
    state->transport = transport;
    // The clock starts here, not at the first post.
    state->deadline = QDeadlineTimer(std::max(1, transport.service.timeoutSeconds) * 1000LL);
    // Without a proxy the route is direct from the start, and the 407 branch below is not taken.
    state->direct = transport.proxy.host.isEmpty();

    return [state](const QByteArray& body) -> std::optional<QByteArray> {
        const StatusService& service = state->transport.service;
        if (service.url.isEmpty()) return std::nullopt;
        auto attempt = [&](bool viaProxy) -> std::optional<net::HttpFetchResult> {
            const qint64 left = state->deadline.remainingTime();
            if (left <= 0) return std::nullopt;
            net::HttpFetchOptions options;
            if (viaProxy) options.proxy = state->transport.proxy;
            options.connectTimeoutSeconds = kStatusConnectSeconds;
            // Rounds up to whole seconds, so 400 ms left become 1 and not 0.
            options.timeoutSeconds = static_cast<int>(std::max<qint64>(1, (left + 999) / 1000));
            options.headers = {{QByteArrayLiteral("Referer"), service.url.toUtf8()}};
            options.extraCaFile = service.caFile;
            options.cancelled = state->transport.cancelled;
            return net::httpPost(service.url, body, QByteArrayLiteral("text/xml"), options);
        };
        std::optional<net::HttpFetchResult> r = attempt(!state->direct);
        // The direct try draws on the same deadline; when no time is left it yields nothing and
        // the post counts as failed.
        if (r && !state->direct && proxyRefusedLogin(*r)) {
            state->direct = true;
            r = attempt(false);
        }
        if (!r || r->outcome != net::HttpFetchResult::Outcome::Ok) return std::nullopt;
        return r->body;
    };
}

StatusExchangeResult exchangeStatus(const HealthStatusRequest& request, CheckForm form, const StatusPost& post,
                                    const QString& folder, const QString& fileName)
{
    StatusExchangeResult result;
    result.check = runStatusCheck(request, form, post);
    // Without any answer nothing is kept: there is nothing the monthly report could export.
    if (result.check.connected) result.fileWritten = writeReplyFile(folder, fileName, result.check.answer);
    return result;
}

}  // namespace quorvel::online
