#pragma once
// The desktop's proxy setting. On Linux the user's proxy lives in the environment (http_proxy and
// friends), so that is what is read; the answer has the form the program's settings use: "host:port".

#include <QString>

namespace quorvel::os {

// The proxy of http_proxy, else HTTP_PROXY, else https_proxy, else HTTPS_PROXY (the first one set and not
// blank), as "host:port"; empty when none is set.
QString systemProxyServer();

// One such variable's value reduced to "host:port": without the scheme ("http://"), the credentials
// ("user:pass@") and anything from the first "/" on. Blank gives the empty text.
QString proxyServerFromEnvValue(const QString& value);

}  // namespace quorvel::os
