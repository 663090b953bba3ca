/*
 * Checks a file against a detached signature with OpenSSL and turns the result, together with how
 * the signature's fetch ended, into a verdict and a text for the user. judgePublishedSignature
 * decides first from the fetch alone and calls verifyDetachedSignature only when a signature file
 * was really fetched. The verification loads the key, then the signature, then the file, and each
 * step that fails ends it with false and a reason.
 */
#include "online/UpdateSignature.h"

#include <QFile>

#include <memory>

#include "platform/core/OpenSsl.h"

namespace quorvel::online {

namespace {

// Empties OpenSSL's error queue, so that a failure here does not show up in a later, unrelated
// OpenSSL call on this thread. It uses ossl::crypto(), so call it only once the library is known
// to be loaded.
bool fail(QString* error, const QString& text)
{
    ossl::crypto().ERR_clear_error();
    if (error) *error = text;
    return false;
}

}  // namespace

bool verifyDetachedSignature(const QString& file, const QString& signatureFile, const QString& publicKeyFile,
                             QString* error)
{
    // OpenSSL is opened here on first use; without it no update can be trusted.
    QString missing;
    // Sets the error directly instead of through fail(), which would itself need the library that
    // is missing here.
    if (!ossl::cryptoOrNull(&missing)) {
        if (error) *error = missing;
        return false;
    }
    if (publicKeyFile.trimmed().isEmpty())
        return fail(error, QStringLiteral("Не е зададен публичният ключ за проверка на актуализациите."));
    QFile keyFile(publicKeyFile);
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("Публичният ключ %1 не може да се прочете.").arg(publicKeyFile));
    const QByteArray pem = keyFile.readAll();
    const ossl::Crypto& c = ossl::crypto();
    auto freeBio = [&c](BIO* b) { c.BIO_free(b); };
    auto freeKey = [&c](EVP_PKEY* k) { c.EVP_PKEY_free(k); };
    // The BIO reads straight from pem's bytes without copying them, so pem must outlive it. If no
    // BIO can be made, key stays null as well and the test below covers both cases.
    std::unique_ptr<BIO, decltype(freeBio)> bio(c.BIO_new_mem_buf(pem.constData(), int(pem.size())), freeBio);
    std::unique_ptr<EVP_PKEY, decltype(freeKey)> key(
        bio ? c.PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, freeKey);
    if (!key) return fail(error, QStringLiteral("Във файла %1 няма публичен ключ.").arg(publicKeyFile));

    QFile sigFile(signatureFile);
    if (!sigFile.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Липсва подпис на файла."));
    const QByteArray signature = sigFile.read(16 * 1024);  // far longer than any signature
    if (signature.isEmpty()) return fail(error, QStringLiteral("Подписът на файла е празен."));

    QFile data(file);
    if (!data.open(QIODevice::ReadOnly)) return fail(error, QStringLiteral("Файлът %1 не може да се прочете.").arg(file));

    auto freeCtx = [&c](EVP_MD_CTX* x) { c.EVP_MD_CTX_free(x); };
    std::unique_ptr<EVP_MD_CTX, decltype(freeCtx)> ctx(c.EVP_MD_CTX_new(), freeCtx);
    if (!ctx) return fail(error, QStringLiteral("Out of memory"));
    const int type = ossl::crypto().EVP_PKEY_get_base_id(key.get());
    // Ed25519 and Ed448 take no separate digest and cannot be fed in pieces, hence the null digest
    // below and the whole file in memory; other key types hash with SHA-256 chunk by chunk.
    const bool oneShot = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448;  // these sign the message itself
    if (ossl::crypto().EVP_DigestVerifyInit(ctx.get(), nullptr, oneShot ? nullptr : ossl::crypto().EVP_sha256(), nullptr, key.get()) != 1)
        return fail(error, QStringLiteral("Ключът не може да провери подпис."));
    int verdict = 0;
    if (oneShot) {
        const QByteArray all = data.readAll();
        verdict = ossl::crypto().EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                   size_t(signature.size()), reinterpret_cast<const unsigned char*>(all.constData()),
                                   size_t(all.size()));
    } else {
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        for (;;) {
            // A file of 600 KiB comes as 256, 256 and 88 KiB, then 0 ends the loop; a negative
            // count is a read error and must not pass for the end of the file.
            const qint64 n = data.read(chunk.data(), chunk.size());
            if (n < 0) return fail(error, QStringLiteral("Файлът %1 не може да се прочете.").arg(file));
            if (n == 0) break;
            if (ossl::crypto().EVP_DigestVerifyUpdate(ctx.get(), chunk.constData(), size_t(n)) != 1)
                return fail(error, QStringLiteral("Подписът не може да бъде проверен."));
        }
        verdict = ossl::crypto().EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                        size_t(signature.size()));
    }
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so testing for nonzero would accept an error as valid.
    if (verdict != 1) return fail(error, QStringLiteral("Подписът на файла не е валиден."));
    ossl::crypto().ERR_clear_error();
    return true;
}

SignatureVerdict judgePublishedSignature(SignatureFetch fetch, const QString& file, const QString& signatureFile,
                                         const QString& publicKeyFile, QString* error, SignatureRule rule)
{
    switch (fetch) {
    case SignatureFetch::NotFound:
        // The one way to a usable verdict without any cryptographic check; error is left as it
        // was.
        if (rule == SignatureRule::WhereOnePublished) return SignatureVerdict::NotPublished;
        if (error) *error = QStringLiteral("Липсва подпис на файла.");
        return SignatureVerdict::Missing;
    case SignatureFetch::Failed:
        if (error && error->isEmpty()) *error = QStringLiteral("Подписът на файла не можа да бъде изтеглен.");
        return SignatureVerdict::Unchecked;
    case SignatureFetch::Fetched: break;
    }
    // A fetched signature that cannot be checked, for instance because no public key is set, gives
    // Invalid and not Unchecked; error tells the cases apart.
    return verifyDetachedSignature(file, signatureFile, publicKeyFile, error) ? SignatureVerdict::Valid
                                                                              : SignatureVerdict::Invalid;
}

QString signatureVerdictText(SignatureVerdict verdict)
{
    switch (verdict) {
    case SignatureVerdict::Invalid:
        return QStringLiteral("Изтегленият файл не носи валиден подпис на производителя и е изтрит. Актуализацията не е "
                              "извършена.");
    case SignatureVerdict::Unchecked:
        return QStringLiteral("Подписът на изтегления файл не можа да бъде проверен и файлът е изтрит. Актуализацията "
                              "не е извършена. Опитайте отново по-късно.");
    case SignatureVerdict::Missing:
        return QStringLiteral("Изтегленият файл не носи подпис на производителя и е изтрит. Актуализацията не е "
                              "извършена.");
    // These are the verdicts under which a file may be applied, so there is nothing to tell the
    // user.
    case SignatureVerdict::Valid:
    case SignatureVerdict::NotPublished: break;
    }
    return {};
}

}  // namespace quorvel::online
