/*
 * Seals short texts with AES-256-GCM under one key per installation, kept in the settings file. A
 * sealed value is the prefix followed by base64 of nonce, ciphertext and tag; open takes the same
 * layout apart and releases the text only if the tag matches. The first seal creates the key,
 * while open only reads it. Failures in seal are thrown; open reports a value it cannot decrypt as
 * nullopt, though a missing libcrypto still throws.
 */
#include "platform/core/SecretBox.h"

#include <string.h>

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <memory>
#include <stdexcept>

#include "platform/core/OpenSsl.h"

#include "platform/core/Folders.h"
#include "platform/core/Settings.h"

namespace quorvel {

namespace {

// Secrets are wiped with the C library's own non-elidable clear, so that a destructor never needs OpenSSL.
void wipe(void* p, size_t n) { explicit_bzero(p, n); }

// These sizes define the stored layout as well as the cipher's parameters, so changing one makes
// existing sealed values unreadable.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// Key bytes are wiped when they go out of scope.
struct KeyBytes {
    QByteArray bytes;
    ~KeyBytes()
    {
        // data() detaches a shared array and the wipe would then hit a copy, so bytes should be
        // the key's only holder.
        if (!bytes.isEmpty()) wipe(bytes.data(), static_cast<size_t>(bytes.size()));
    }
};

// A missing key and one of the wrong length both come back empty, which installationKey treats as
// no key.
QByteArray readKey(QSettings& s)
{
    const QByteArray key = QByteArray::fromBase64(s.value(QLatin1String(SecretBox::KeySetting)).toString().toLatin1());
    return key.size() == kKeySize ? key : QByteArray();
}

// The installation's key. The main program and the service program may both reach here first, so the key is made
// under a lock and read again inside it: a second key would make the first one's sealed values unreadable.
QByteArray installationKey(bool create)
{
    {
        // The usual case, a key already present, ends here without taking the lock. With create
        // false an empty result means there is no key, and nothing is written.
        QSettings s(Settings::filePath(), QSettings::IniFormat);
        QByteArray key = readKey(s);
        if (!key.isEmpty() || !create) return key;
    }
    const QString dir = Folders::configDir();
    // The folder must exist first, because the lock file is created inside it.
    if (!Folders::ensure(dir)) throw std::runtime_error("settings folder not available");
    QLockFile lock(Folders::join(dir, QStringLiteral("local-key.lock")));
    // Waits up to ten seconds for another program, then gives up. The lock is released on return
    // and on every throw below.
    if (!lock.tryLock(10000)) throw std::runtime_error("settings file is locked");

    // Opened afresh under the lock, to see a key that another program stored since the first read.
    QSettings s(Settings::filePath(), QSettings::IniFormat);
    QByteArray key = readKey(s);
    if (key.isEmpty()) {
        key.resize(kKeySize);
        if (ossl::crypto().RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
            throw std::runtime_error("no random bytes for a key");
        s.setValue(QLatin1String(SecretBox::KeySetting), QString::fromLatin1(key.toBase64()));
        // setValue alone may stay in memory. Writing now, while the lock is held, lets the next
        // holder find the key and makes status() below tell whether it was stored.
        s.sync();
        QFile::setPermissions(Settings::filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A key that was not stored must not be used: what it sealed could not be opened after a
        // restart.
        if (s.status() != QSettings::NoError) {
            wipe(key.data(), kKeySize);
            throw std::runtime_error("the key could not be kept in the settings file");
        }
    }
    return key;
}

// Lets unique_ptr free the context on every way out, exceptions included; it is not called for a
// null context.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { ossl::crypto().EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const unsigned char* u(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* u(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

}  // namespace

// Looks at the prefix only; whether the value can be opened is known after open has checked it.
bool SecretBox::isSealed(const QString& stored) { return stored.startsWith(QLatin1String(Prefix)); }

QString SecretBox::seal(const QString& plain)
{
    // Empty text stays empty and unsealed, so it does not cause a key to be made.
    if (plain.isEmpty()) return QString();
    KeyBytes key{installationKey(true)};

    QByteArray data = plain.toUtf8();
    // For a 5-byte text this is 12 + 5 + 16 = 33 bytes: nonce at 0, ciphertext at 12, tag at 17.
    QByteArray out(kNonceSize + data.size() + kTagSize, '\0');
    // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one.
    // Sealing the same text twice therefore gives different values.
    if (ossl::crypto().RAND_bytes(u(out), kNonceSize) != 1) throw std::runtime_error("no random bytes for a nonce");

    Ctx ctx(ossl::crypto().EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce given. The tag can be read only after the final step. The chain stops at the first
    // call that fails.
    const bool ok = ctx && ossl::crypto().EVP_EncryptInit_ex(ctx.get(), ossl::crypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    ossl::crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    ossl::crypto().EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, u(key.bytes), u(out)) == 1 &&
                    ossl::crypto().EVP_EncryptUpdate(ctx.get(), u(out) + kNonceSize, &len, u(data), static_cast<int>(data.size())) == 1 &&
                    (total = len, ossl::crypto().EVP_EncryptFinal_ex(ctx.get(), u(out) + kNonceSize + total, &len) == 1) &&
                    ossl::crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, u(out) + kNonceSize + data.size()) == 1;
    // Wiped before ok is tested, so that the failure path clears the text too.
    wipe(data.data(), static_cast<size_t>(data.size()));
    if (!ok) throw std::runtime_error("the secret could not be sealed");
    return QLatin1String(Prefix) + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretBox::open(const QString& stored)
{
    // A value without the prefix comes back unchanged, so callers can pass settings that were
    // stored unsealed.
    if (!isSealed(stored)) return stored;

    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        stored.mid(static_cast<int>(qstrlen(Prefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Anything under 28 bytes cannot hold a nonce and a tag, and would make textSize negative. The
    // 33 bytes of the example in seal give 5 here.
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) return std::nullopt;
    const QByteArray& in = decoded.decoded;
    const int textSize = static_cast<int>(in.size()) - kNonceSize - kTagSize;

    // No key is created here, since a new one could not open an existing value.
    KeyBytes key{installationKey(false)};
    if (key.bytes.isEmpty()) return std::nullopt;

    // A separate, writable copy, because the control call takes a non-const pointer.
    QByteArray tag = in.right(kTagSize);
    QByteArray plain(textSize, '\0');
    Ctx ctx(ossl::crypto().EVP_CIPHER_CTX_new());
    int len = 0;
    // DecryptUpdate already writes text before anything is verified. The expected tag has to be
    // set before the final call, whose result alone decides whether that text may be used.
    const bool ok = ctx && ossl::crypto().EVP_DecryptInit_ex(ctx.get(), ossl::crypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    ossl::crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    ossl::crypto().EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, u(key.bytes), u(in)) == 1 &&
                    ossl::crypto().EVP_DecryptUpdate(ctx.get(), u(plain), &len, u(in) + kNonceSize, textSize) == 1 &&
                    ossl::crypto().EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, u(tag)) == 1 &&
                    ossl::crypto().EVP_DecryptFinal_ex(ctx.get(), u(plain) + len, &len) == 1;  // checks the tag
    if (!ok) {
        // An altered value or another key: the bytes decrypted so far are not released.
        wipe(plain.data(), static_cast<size_t>(plain.size()));
        return std::nullopt;
    }
    QString result = QString::fromUtf8(plain);
    wipe(plain.data(), static_cast<size_t>(plain.size()));
    return result;
}

}  // namespace quorvel
