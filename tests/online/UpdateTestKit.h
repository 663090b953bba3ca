#pragma once
// Helpers of the update tests: a throwaway signing key of "the maker" (EC P-256, SHA-256), detached signatures,
// and program packages made with minizip, including entries no real package may hold.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <minizip/zip.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quorvel::test {

class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free)
    {
        if (!key_) throw std::runtime_error("no test key");
    }
    // Writes the public key as PEM to path.
    void writePublic(const QString& path) const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write key");
        f.write(data, n);
    }
    QByteArray sign(const QByteArray& data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        size_t len = 0;
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get());
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        QByteArray sig(qsizetype(len), '\0');
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        sig.resize(qsizetype(len));
        return sig;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

struct ZipEntry {
    QString name;
    QByteArray data;
    unsigned unixMode = 0100644;  // file type and permissions as a unix zip tool stores them
};

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write file");
    f.write(data);
}

// Writes a zip of entries at path and returns its bytes.
inline QByteArray makeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z) throw std::runtime_error("cannot make zip");
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.external_fa = uLong(e.unixMode) << 16;
        const QByteArray name = e.name.toUtf8();
        zipOpenNewFileInZip4_64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0);
        zipWriteInFileInZip(z, e.data.constData(), unsigned(e.data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    return readBytes(path);
}

}  // namespace quorvel::test
