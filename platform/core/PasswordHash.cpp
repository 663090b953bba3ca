/*
 * Turns passwords into self-describing hash texts and checks them. Verification parses the stored
 * text and derives again with the salt, iterations and length found there, so texts made with
 * other settings still verify; needsRehash then compares those settings with the current ones.
 * Text without the prefix is treated as a plain password. Hashing needs libcrypto and throws when
 * it cannot be loaded.
 */
#include "platform/core/PasswordHash.h"

#include <QByteArray>
#include <QStringList>
#include <stdexcept>

#include "platform/core/OpenSsl.h"

namespace quorvel {

namespace {

using namespace passwordhash;

// Work factors outside this range are refused when read back, so a tampered row cannot make a log-in spin.
constexpr qint64 kMinIterations = 1000;
// Also keeps the value within int, which makes the narrowing cast in parse lossless.
constexpr qint64 kMaxIterations = 10000000;

QByteArray derive(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    const int ok = ossl::crypto().PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, ossl::crypto().EVP_sha256(), length,
                                     reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1) throw std::runtime_error("PBKDF2 failed");
    return out;
}

// Arrays of different length are unequal at once; for equal lengths CRYPTO_memcmp takes the same
// time wherever they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    if (a.isEmpty()) return true;
    return ossl::crypto().CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// Tests the prefix alone; the rest may still be malformed.
bool isHashText(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

// Fills p only on success, so a refused text leaves it untouched.
bool parse(const QString& stored, Parsed* p)
{
    if (!isHashText(stored)) return false;
    // Base64 has no '$', so a well-formed text splits into exactly iterations, salt and hash.
    const QStringList parts = stored.mid(int(qstrlen(kPrefix))).split(QLatin1Char('$'));
    if (parts.size() != 3) return false;
    bool ok = false;
    const qint64 iterations = parts[0].toLongLong(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations) return false;
    const auto opts = QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), opts);
    const auto hash = QByteArray::fromBase64Encoding(parts[2].toLatin1(), opts);
    // verifyPassword derives as many bytes as the stored hash holds, so a very short hash would
    // match many passwords; below 16 bytes it is refused.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() < 16) return false;
    p->iterations = static_cast<int>(iterations);
    p->salt = salt.decoded;
    p->hash = hash.decoded;
    return true;
}

}  // namespace

// With the current constants the text has 90 characters: 14 for the prefix, 6 for 600000, 24 for
// the salt, 44 for the hash and two separators.
QString hashPassword(const QString& plain)
{
    QByteArray salt(kSaltBytes, '\0');
    if (ossl::crypto().RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        throw std::runtime_error("no random bytes for a password salt");
    const QByteArray hash = derive(plain.toUtf8(), salt, kIterations, kHashBytes);
    return QLatin1String(kPrefix) + QString::number(kIterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool verifyPassword(const QString& plain, const QString& stored)
{
    // Asks for the prefix, not for a successful parse: a malformed hash must fail below, or the
    // stored text itself would pass as the password.
    if (!isHashText(stored)) return sameBytes(plain.toUtf8(), stored.toUtf8());  // an older plain-text value
    Parsed p;
    if (!parse(stored, &p)) return false;
    return sameBytes(derive(plain.toUtf8(), p.salt, p.iterations, static_cast<int>(p.hash.size())), p.hash);
}

bool needsRehash(const QString& stored)
{
    Parsed p;
    if (!parse(stored, &p)) return true;
    // Only weaker settings count: 100000 iterations ask for a rehash, 1000000 do not.
    return p.iterations < kIterations || p.salt.size() < kSaltBytes || p.hash.size() < kHashBytes;
}

}  // namespace quorvel
