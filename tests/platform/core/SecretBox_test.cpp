// Sealing a secret for storage in a shared place: round trip, fresh nonces, refusal of altered or foreign
// values, and older plain values passed through.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "fixtures/TestEnv.h"
#include "platform/core/SecretBox.h"
#include "platform/core/Settings.h"

using namespace quorvel;

namespace {

// base64 body of a sealed value, decoded.
QByteArray body(const QString& sealed) { return QByteArray::fromBase64(sealed.mid(int(qstrlen(SecretBox::Prefix))).toLatin1()); }
QString reseal(const QByteArray& bytes) { return QLatin1String(SecretBox::Prefix) + QString::fromLatin1(bytes.toBase64()); }

}  // namespace

TEST(SecretBoxTest, SealedTextOpensToThePlainTextAndHidesIt)
{
    test::TempHome home;
    for (const QString& plain : {QStringLiteral("p"), QStringLiteral("s3cret proxy pass"), QStringLiteral("парола-Ж№1")}) {
        const QString sealed = SecretBox::seal(plain);
        EXPECT_TRUE(SecretBox::isSealed(sealed));
        if (plain.size() > 8) {  // a short text may turn up in base64 by chance
            EXPECT_FALSE(sealed.contains(plain));
            EXPECT_FALSE(body(sealed).contains(plain.toUtf8()));
        }
        EXPECT_EQ(SecretBox::open(sealed), plain);
    }
    EXPECT_EQ(SecretBox::seal(QString()), QString());
}

TEST(SecretBoxTest, EachSealUsesAFreshNonceUnderOneKeptKey)
{
    test::TempHome home;
    const QString a = SecretBox::seal("same");
    const QString b = SecretBox::seal("same");
    EXPECT_NE(a, b);
    EXPECT_NE(body(a).left(12), body(b).left(12));
    EXPECT_EQ(SecretBox::open(a), QStringLiteral("same"));
    EXPECT_EQ(SecretBox::open(b), QStringLiteral("same"));

    // The key lives in the settings file, which only its owner may read.
    const QString key = Settings::text(SecretBox::KeySetting);
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_EQ(QFile::permissions(Settings::filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST(SecretBoxTest, AlteredForeignOrMalformedValuesGiveNoText)
{
    test::TempHome home;
    const QString sealed = SecretBox::seal("proxy-password");
    const QByteArray raw = body(sealed);

    QByteArray flippedText = raw;
    flippedText[14] = char(flippedText[14] ^ 0x01);
    QByteArray flippedTag = raw;
    flippedTag[raw.size() - 1] = char(flippedTag[raw.size() - 1] ^ 0x80);
    QByteArray flippedNonce = raw;
    flippedNonce[0] = char(flippedNonce[0] ^ 0x01);

    for (const QString& bad : {reseal(flippedText), reseal(flippedTag), reseal(flippedNonce), reseal(raw.left(27)),
                               reseal(raw.left(raw.size() - 1)), QString(SecretBox::Prefix) + "@@not base64@@",
                               QString(SecretBox::Prefix)})
        EXPECT_EQ(SecretBox::open(bad), std::nullopt) << bad.toStdString();

    // Another installation has another key.
    test::TempHome other;
    EXPECT_EQ(SecretBox::open(sealed), std::nullopt);
    EXPECT_TRUE(Settings::text(SecretBox::KeySetting).isEmpty()) << "opening never makes a key";
}

TEST(SecretBoxTest, PlainOlderValuesPassThrough)
{
    test::TempHome home;
    for (const QString& plain : {QString(), QStringLiteral("old-plain"), QStringLiteral("qvbox2:looks-like-a-prefix")})
        EXPECT_EQ(SecretBox::open(plain), plain);
}
