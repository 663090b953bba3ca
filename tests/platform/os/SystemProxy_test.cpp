#include "platform/os/SystemProxy.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include "fixtures/TestEnv.h"

using namespace quorvel::os;

TEST(SystemProxy, ReducesAValueToHostAndPort)
{
    const struct {
        const char* value;
        const char* server;
    } cases[] = {
        {"http://proxy.local:3128/", "proxy.local:3128"},
        {"proxy.local:3128", "proxy.local:3128"},
        {"proxy.local", "proxy.local"},
        {"http://user:secret@proxy.local:8080", "proxy.local:8080"},
        {"http://user:p@ss@proxy.local:8080/", "proxy.local:8080"},
        {"https://10.0.0.1:443/path?x=1", "10.0.0.1:443"},
        {"socks5://h:1080", "h:1080"},
        {"http://[::1]:3128/", "[::1]:3128"},
        {"  http://proxy:80/  ", "proxy:80"},
        {"http://", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(proxyServerFromEnvValue(QString::fromUtf8(c.value)), QString::fromUtf8(c.server));
    }
}

// The proxy variables unset for the test and restored after it.
class SystemProxyEnv : public testing::Test {
private:
    quorvel::test::EnvVar proxy1_{"http_proxy"}, proxy2_{"HTTP_PROXY"}, proxy3_{"https_proxy"}, proxy4_{"HTTPS_PROXY"};
};

TEST_F(SystemProxyEnv, FirstVariableSetWins)
{
    EXPECT_EQ(systemProxyServer(), QString());

    qputenv("HTTPS_PROXY", "http://secure:443");
    EXPECT_EQ(systemProxyServer(), QStringLiteral("secure:443"));

    qputenv("https_proxy", "http://lower-secure:8443");
    EXPECT_EQ(systemProxyServer(), QStringLiteral("lower-secure:8443"));

    qputenv("http_proxy", "   ");  // blank counts as not set
    qputenv("HTTP_PROXY", "http://upper:3128");
    EXPECT_EQ(systemProxyServer(), QStringLiteral("upper:3128"));

    qputenv("http_proxy", "http://u:p@lower:8080/");
    EXPECT_EQ(systemProxyServer(), QStringLiteral("lower:8080"));
}
