#include "online/UpdateSignature.h"

#include <QFile>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace quorvel::online {

namespace {

bool fail(QString* error, const QString& text)
{
    ERR_clear_error();
    if (error) *error = text;
    return false;
}

}  // namespace

bool verifyDetachedSignature(const QString& file, const QString& signatureFile, const QString& publicKeyFile,
                             QString* error)
{
    if (publicKeyFile.trimmed().isEmpty())
        return fail(error, QStringLiteral("Не е зададен публичният ключ за проверка на актуализациите."));
    QFile keyFile(publicKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Публичният ключ %1 не може да се прочете.").arg(publicKeyFile));
    const QByteArray pem = keyFile.readAll();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key) return fail(error, QStringLiteral("Във файла %1 няма публичен ключ.").arg(publicKeyFile));

    QFile sigFile(signatureFile);
    if (!sigFile.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Липсва подпис на файла."));
    const QByteArray signature = sigFile.read(16 * 1024);  // far longer than any signature
    if (signature.isEmpty()) return fail(error, QStringLiteral("Подписът на файла е празен."));

    QFile data(file);
    if (!data.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Файлът %1 не може да се прочете.").arg(file));

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) return fail(error, QStringLiteral("Out of memory"));
    const int type = EVP_PKEY_get_base_id(key.get());
    const bool oneShot = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448;  // these sign the message itself
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, oneShot ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
        return fail(error, QStringLiteral("Ключът не може да провери подпис."));
    int verdict = 0;
    if (oneShot) {
        const QByteArray all = data.readAll();
        verdict = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                   size_t(signature.size()), reinterpret_cast<const unsigned char*>(all.constData()),
                                   size_t(all.size()));
    } else {
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = data.read(chunk.data(), chunk.size());
            if (n < 0) return fail(error, QStringLiteral("Файлът %1 не може да се прочете.").arg(file));
            if (n == 0) break;
            if (EVP_DigestVerifyUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1)
                return fail(error, QStringLiteral("Подписът не може да бъде проверен."));
        }
        verdict = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        size_t(signature.size()));
    }
    if (verdict != 1) return fail(error, QStringLiteral("Подписът на файла не е валиден."));
    ERR_clear_error();
    return true;
}

}  // namespace quorvel::online
