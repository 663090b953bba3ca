#include "platform/core/OpenSsl.h"

namespace quorvel::ossl {

namespace {

template <class Table>
struct Loaded {
    Table table;
    bool ok = false;
    QString error;
};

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

template <class Table>
const Table* orNull(const Loaded<Table>& l, QString* error)
{
    if (l.ok) return &l.table;
    if (error) *error = l.error;
    return nullptr;
}

}  // namespace

const Crypto* cryptoOrNull(QString* error) { return orNull(loadedCrypto(), error); }
const Ssl* sslOrNull(QString* error) { return orNull(loadedSsl(), error); }

const Crypto& crypto()
{
    const auto& l = loadedCrypto();
    if (!l.ok) throw syslib::SystemLibraryMissing(l.error);
    return l.table;
}

const Ssl& ssl()
{
    const auto& l = loadedSsl();
    if (!l.ok) throw syslib::SystemLibraryMissing(l.error);
    return l.table;
}

}  // namespace quorvel::ossl
