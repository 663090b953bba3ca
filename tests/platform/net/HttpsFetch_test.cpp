#include "platform/net/HttpFetch.h"
#include "platform/net/PeerTrust.h"

#include "fixtures/HttpTestServer.h"
#include "fixtures/HttpsTestServer.h"
#include "fixtures/Timing.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using quorvel::net::httpFetch;
using quorvel::net::HttpFetchOptions;
using quorvel::net::HttpFetchResult;
using quorvel::net::httpPost;
using quorvel::test::HttpsTestServer;
using Outcome = HttpFetchResult::Outcome;

namespace {

HttpFetchOptions trusting(const HttpsTestServer& server)
{
    HttpFetchOptions options;
    options.extraCaFile = server.caFile();
    // Room for the handshake with the test server on a loaded machine or in the sanitizer build, where it can
    // take seconds; none of these cases waits for the limit.
    options.connectTimeoutSeconds = 10;
    options.timeoutSeconds = 10;
    return options;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(HttpsFetch, PostWithRefererReachesTheServerThatTheExtraAuthoritySigned)
{
    HttpsTestServer server;
    server.enqueue({200, QByteArrayLiteral("<answer>ok</answer>")});
    HttpFetchOptions options = trusting(server);
    options.headers = {{QByteArrayLiteral("Referer"), QByteArrayLiteral("https://example.bg/form")}};
    const QByteArray body = QByteArrayLiteral("<request>\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd</request>");

    const HttpFetchResult r = httpPost(server.url(QStringLiteral("/status/check")), body, "text/xml", options);

    ASSERT_EQ(r.outcome, Outcome::Ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArrayLiteral("<answer>ok</answer>"));
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/status/check");
    EXPECT_EQ(received[0].headers.at("referer"), "https://example.bg/form");
    EXPECT_EQ(received[0].headers.at("content-type"), "text/xml");
    EXPECT_EQ(received[0].body, body);
}

TEST(HttpsFetch, GetOverHttpsWithTheExtraAuthority)
{
    HttpsTestServer server([](const HttpsTestServer::Request& request) {
        return HttpsTestServer::Reply{200, QByteArray::fromStdString("seen " + request.target)};
    });
    const HttpFetchResult r = httpFetch(server.url(QStringLiteral("/a?b=1")), trusting(server));
    ASSERT_EQ(r.outcome, Outcome::Ok) << r.error.toStdString();
    EXPECT_EQ(r.body, QByteArrayLiteral("seen /a?b=1"));
}

// A certificate the client cannot verify ends the exchange before a single byte of the request is sent.
TEST(HttpsFetch, CertificateThatFailsVerificationIsNoConnection)
{
    HttpsTestServer otherAuthority;  // its CA file is valid PEM, but of a different authority
    struct Case {
        const char* name;
        HttpsTestServer::Certificate certificate;
        bool trustOwnAuthority;
        bool trustOtherAuthority;
    };
    const Case cases[] = {
        {"system roots only", {}, false, false},
        {"another authority's file", {}, false, true},
        {"certificate for another host", {{"other.example"}, {}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpsTestServer server({}, c.certificate);
        HttpFetchOptions options;
        options.connectTimeoutSeconds = 10;
        options.timeoutSeconds = 10;
        if (c.trustOwnAuthority) options.extraCaFile = server.caFile();
        if (c.trustOtherAuthority) options.extraCaFile = otherAuthority.caFile();

        const HttpFetchResult r =
            httpPost(server.url(QStringLiteral("/status")), QByteArrayLiteral("secret=1"), "text/plain", options);

        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.error, quorvel::net::tlsProblemText(quorvel::net::TlsProblem::PeerUnverified, "localhost"));
        EXPECT_FALSE(r.error.contains(QStringLiteral("secret")));
        EXPECT_EQ(r.body, QByteArray());
        EXPECT_TRUE(server.received().empty());
    }
}

TEST(HttpsFetch, WrongHostNameReasonNamesTheName)
{
    HttpsTestServer server({}, {{"other.example"}, {}});
    const HttpFetchResult r = httpFetch(server.url(), trusting(server));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("localhost")) || r.error.contains(QStringLiteral("name")))
        << r.error.toStdString();
}

// https towards a server that speaks plain HTTP: the TLS library's "wrong version number" never reaches the user.
TEST(HttpsFetch, HttpsTowardsAPlainServerIsToldInTheUsersWords)
{
    quorvel::test::HttpTestServer plain([](const std::string&) { return quorvel::test::HttpTestServer::Reply{}; });
    HttpFetchOptions options;
    options.connectTimeoutSeconds = 10;
    options.timeoutSeconds = 10;
    const HttpFetchResult r = httpPost(QStringLiteral("https://127.0.0.1:%1/x").arg(plain.port()), "secret=1",
                                       "text/plain", options);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.error, quorvel::net::tlsProblemText(quorvel::net::TlsProblem::HandshakeFailed, "127.0.0.1"));
    for (const auto& seen : plain.received()) EXPECT_FALSE(seen.body.contains("secret"));
}

TEST(HttpsFetch, CancelledMidExchangeReportsCancelledSoon)
{
    HttpsTestServer server;
    server.enqueue({200, {}, 0, true});
    std::atomic<bool> stop{false};
    HttpFetchOptions options = trusting(server);
    options.timeoutSeconds = HttpFetchOptions{}.timeoutSeconds;
    options.cancelled = [&stop] { return stop.load(); };
    // The cancel comes once the server holds the request (not after a fixed time, which a slow handshake on a
    // loaded or instrumented build may outlast). The server never answers: without the cancel only the fetch's
    // own limit would end it.
    std::chrono::steady_clock::time_point cancelledAt{};
    std::thread canceller([&stop, &server, &cancelledAt] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(quorvel::test::kSlowMachineMs);
        while (server.received().empty() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancelledAt = std::chrono::steady_clock::now();
        stop = true;
    });

    const HttpFetchResult r = httpPost(server.url(), QByteArrayLiteral("x"), "text/plain", options);
    canceller.join();
    const double took = secondsSince(cancelledAt);

    EXPECT_EQ(r.outcome, Outcome::Cancelled) << r.error.toStdString();
    // The cancel is asked several times a second while the transfer runs.
    EXPECT_LT(took, quorvel::test::kSpanMarginMs / 1000.0) << "ended by the cancel, not by the fetch's limit";
    EXPECT_EQ(server.received().size(), 1u);  // it was cancelled mid-exchange, not before
}

TEST(HttpsFetch, CancelledBeforeTheStartSendsNothing)
{
    HttpsTestServer server;
    HttpFetchOptions options = trusting(server);
    options.cancelled = [] { return true; };
    const HttpFetchResult r = httpPost(server.url(), QByteArrayLiteral("x"), "text/plain", options);
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_TRUE(server.received().empty());
}

TEST(HttpsFetch, WholeExchangeLimitBoundsAServerThatNeverAnswers)
{
    HttpsTestServer server;
    server.enqueue({200, {}, 0, true});
    HttpFetchOptions options = trusting(server);
    options.timeoutSeconds = 1;
    options.cancelled = [] { return false; };  // a callback that never cancels must not stretch the limit

    const HttpFetchResult r = httpPost(server.url(), QByteArrayLiteral("x"), "text/plain", options);

    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    // The exchange's span as the fetch records it: the limit set, not before it and not a longer one (the library
    // counts the limit in whole milliseconds from a moment after the start the fetch takes).
    EXPECT_GE(r.tookMs, options.timeoutSeconds * 1000 - 1);
    EXPECT_LT(r.tookMs, options.timeoutSeconds * 1000 + quorvel::test::kSpanMarginMs) << "the limit set";
    EXPECT_EQ(server.received().size(), 1u);
}

// A request that cannot be sent as asked is not sent at all.
TEST(HttpsFetch, RefusedBeforeSending)
{
    HttpsTestServer server;
    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("not.pem"));
    {
        QFile f(notPem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just text\n");
    }
    struct Case {
        const char* name;
        QString caFile;
        QByteArray headerName;
        QByteArray headerValue;
    };
    const Case cases[] = {
        {"missing CA file", dir.filePath(QStringLiteral("none.pem")), "Referer", "https://example.bg/"},
        {"CA file without a certificate", notPem, "Referer", "https://example.bg/"},
        {"line break in a header value", server.caFile(), "Referer", "https://example.bg/\r\nX-Injected: 1"},
        {"line feed alone in a header value", server.caFile(), "Referer", "a\nX-Injected: 1"},
        {"colon in a header name", server.caFile(), "X-A: b", "c"},
        {"empty header name", server.caFile(), "", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpFetchOptions options;
        options.extraCaFile = c.caFile;
        options.headers = {{c.headerName, c.headerValue}};
        const HttpFetchResult r = httpPost(server.url(), QByteArrayLiteral("x"), "text/plain", options);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_TRUE(server.received().empty());
    EXPECT_EQ(server.failedHandshakes(), 0);  // nothing even connected
}

TEST(HttpsFetch, ExtraRootsAreReadOncePerRunAndAgainWhenTheFileChanges)
{
    HttpsTestServer server;
    HttpsTestServer otherAuthority;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roots.pem"));
    const auto writeRoots = [&](const QString& from, int secondsAhead) {
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(from, path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A new time of change even when the copy lands within the same clock tick.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead), QFileDevice::FileModificationTime));
    };
    HttpFetchOptions options = trusting(server);
    options.extraCaFile = path;

    writeRoots(server.caFile(), 0);
    const int before = quorvel::net::trustedRootsLoads();
    for (int i = 0; i < 3; ++i) {
        server.enqueue({200, QByteArrayLiteral("ok")});
        const HttpFetchResult r = httpPost(server.url(QStringLiteral("/status")), "x", "text/plain", options);
        ASSERT_EQ(r.outcome, Outcome::Ok) << r.error.toStdString();
    }
    EXPECT_EQ(quorvel::net::trustedRootsLoads(), before + 1);

    // The file now names another authority: read again, and the server is no longer trusted.
    writeRoots(otherAuthority.caFile(), 10);
    EXPECT_EQ(httpPost(server.url(QStringLiteral("/status")), "x", "text/plain", options).outcome, Outcome::Failed);
    EXPECT_EQ(quorvel::net::trustedRootsLoads(), before + 2);

    // And back: trusted again after one more reading.
    writeRoots(server.caFile(), 20);
    server.enqueue({200, QByteArrayLiteral("ok")});
    EXPECT_EQ(httpPost(server.url(QStringLiteral("/status")), "x", "text/plain", options).outcome, Outcome::Ok);
    EXPECT_EQ(quorvel::net::trustedRootsLoads(), before + 3);
}
