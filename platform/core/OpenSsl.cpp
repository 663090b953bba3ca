/*
 * Opens each OpenSSL library on first use and serves its function table from a function-local
 * static. The outcome is kept either way, so a failed load is not tried again in the same run. The
 * OrNull and throwing accessors read the same stored result and differ only in how they report a
 * failure.
 */
#include "platform/core/OpenSsl.h"

namespace quorvel::ossl {

namespace {

using syslib::Loaded;

const Loaded<Crypto>& loadedCrypto()
{
    static const Loaded<Crypto> l = [] {
        Loaded<Crypto> r;
        Crypto& t = r.table;
        r.ok = syslib::openAndResolve({"libcrypto.so.3", "libcrypto.so"}, QStringLiteral("шифроване (OpenSSL libcrypto)"),
                                      {QUORVEL_LIBCRYPTO_FUNCTIONS(QUORVEL_SYSLIB_PAIR)}, &r.error);
        return r;
    }();
    return l;
}

const Loaded<Ssl>& loadedSsl()
{
    static const Loaded<Ssl> l = [] {
        Loaded<Ssl> r;
        Ssl& t = r.table;
        r.ok = syslib::openAndResolve({"libssl.so.3", "libssl.so"}, QStringLiteral("защитени връзки (OpenSSL libssl)"),
                                      {QUORVEL_LIBSSL_FUNCTIONS(QUORVEL_SYSLIB_PAIR)}, &r.error);
        return r;
    }();
    return l;
}


}  // namespace

const Crypto* cryptoOrNull(QString* error) { return loadedCrypto().orNull(error); }
const Ssl* sslOrNull(QString* error) { return loadedSsl().orNull(error); }

const Crypto& crypto() { return loadedCrypto().orThrow(); }
const Ssl& ssl() { return loadedSsl().orThrow(); }

}  // namespace quorvel::ossl
