// Stored log-in passwords: salted slow hashes, older plain-text values, and what needs a new hash.
#include <gtest/gtest.h>

#include <QStringList>

#include <openssl/evp.h>

#include "platform/core/PasswordHash.h"

using namespace quorvel;

// Checks the stored form of a log-in password from both sides: what hashPassword produces, and how
// verifyPassword and needsRehash read whatever text is already stored. The text itself chooses the
// path: the pbkdf2-sha256$ prefix leads to parsing the iterations, salt and hash, while text
// without it is compared directly as an older password. A successful check and the wish for a new
// hash are separate answers, so an old or weak value can still let its owner in while asking to be
// replaced.
TEST(PasswordHash, EachHashIsSaltedSelfDescribingAndFitsTheColumn)
{
    const QString a = hashPassword(QStringLiteral("Тайна-парола 1"));
    const QString b = hashPassword(QStringLiteral("Тайна-парола 1"));
    EXPECT_NE(a, b);  // a fresh salt every time
    for (const QString& h : {a, b}) {
        EXPECT_TRUE(h.startsWith(QLatin1String("pbkdf2-sha256$600000$"))) << h.toStdString();
        EXPECT_EQ(h.split(QLatin1Char('$')).size(), 4);
        EXPECT_LE(h.size(), 200);  // USERS.U_PASSWORD is VARCHAR(200)
        EXPECT_FALSE(h.contains(QStringLiteral("Тайна")));
        EXPECT_FALSE(needsRehash(h));
    }
    EXPECT_TRUE(verifyPassword(QStringLiteral("Тайна-парола 1"), a));
    EXPECT_TRUE(verifyPassword(QStringLiteral("Тайна-парола 1"), b));
}

TEST(PasswordHash, OnlyTheRightPasswordVerifies)
{
    // The wrong guesses are near misses, so trimming, ignoring case or comparing only a common
    // beginning would let one through.
    const QString stored = hashPassword(QStringLiteral("secret"));
    const char* wrong[] = {"", "Secret", "secret ", "secre", "secret\n", "секрет"};
    for (const char* w : wrong) EXPECT_FALSE(verifyPassword(QString::fromUtf8(w), stored)) << w;

    // An empty password gets a real hash too, and a single space must not count as empty.
    const QString empty = hashPassword(QString());
    EXPECT_TRUE(verifyPassword(QString(), empty));
    EXPECT_FALSE(verifyPassword(QStringLiteral(" "), empty));
}

TEST(PasswordHash, OlderPlainTextValuesVerifyAsTextAndAskForAHash)
{
    EXPECT_TRUE(verifyPassword(QStringLiteral("1234"), QStringLiteral("1234")));
    EXPECT_TRUE(verifyPassword(QStringLiteral("парола"), QStringLiteral("парола")));
    // One character too many and one too few: the lengths must agree as well as the shared
    // beginning.
    EXPECT_FALSE(verifyPassword(QStringLiteral("12345"), QStringLiteral("1234")));
    EXPECT_FALSE(verifyPassword(QStringLiteral("123"), QStringLiteral("1234")));
    EXPECT_FALSE(verifyPassword(QStringLiteral("ПАРОЛА"), QStringLiteral("парола")));
    EXPECT_TRUE(needsRehash(QStringLiteral("1234")));
    EXPECT_TRUE(needsRehash(QString()));
}

TEST(PasswordHash, MalformedOrWeakHashTexts)
{
    const QString good = hashPassword(QStringLiteral("x"));
    // Splitting gives scheme, iterations, salt and hash at indexes 0 to 3.
    const QStringList parts = good.split(QLatin1Char('$'));
    const QString salt = parts[2], hash = parts[3];
    struct Case {
        QString stored;
        bool rehash;
    };
    // Salt and hash come from a valid value wherever a row keeps them, so the refusal comes from
    // the damaged part. QString::arg replaces only numbered markers, so the salt %%% stays as
    // written.
    const Case malformed[] = {
        {QStringLiteral("pbkdf2-sha256$"), true},
        {QStringLiteral("pbkdf2-sha256$600000$%1").arg(salt), true},
        {QStringLiteral("pbkdf2-sha256$abc$%1$%2").arg(salt, hash), true},
        {QStringLiteral("pbkdf2-sha256$0$%1$%2").arg(salt, hash), true},
        {QStringLiteral("pbkdf2-sha256$999999999999$%1$%2").arg(salt, hash), true},  // would make a log-in spin
        {QStringLiteral("pbkdf2-sha256$600000$%%%$%1").arg(hash), true},
        {QStringLiteral("pbkdf2-sha256$600000$%1$").arg(salt), true},
        {QStringLiteral("pbkdf2-sha256$600000$%1$%2$extra").arg(salt, hash), true},
    };
    for (const Case& c : malformed) {
        EXPECT_FALSE(verifyPassword(QStringLiteral("x"), c.stored)) << c.stored.toStdString();
        // Typing the stored text itself would succeed if a malformed hash fell back to text
        // comparison.
        EXPECT_FALSE(verifyPassword(c.stored, c.stored)) << "never a plain-text comparison: " << c.stored.toStdString();
        EXPECT_EQ(needsRehash(c.stored), c.rehash) << c.stored.toStdString();
    }

    // A hash made with fewer iterations (an older setting) still verifies, and asks to be made again.
    const QByteArray saltBytes = QByteArray::fromBase64(salt.toLatin1());
    QByteArray weakHash(32, '\0');
    // Derives the hash directly with OpenSSL from the decoded salt bytes, not their base64 text.
    // Verification must then use the 10000 named in the stored text; deriving with 600000 would
    // give a different hash.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("x", 1, reinterpret_cast<const unsigned char*>(saltBytes.constData()),
                                int(saltBytes.size()), 10000, EVP_sha256(), 32,
                                reinterpret_cast<unsigned char*>(weakHash.data())),
              1);
    const QString weaker = QStringLiteral("pbkdf2-sha256$10000$%1$%2").arg(salt, QString::fromLatin1(weakHash.toBase64()));
    EXPECT_TRUE(verifyPassword(QStringLiteral("x"), weaker));
    EXPECT_FALSE(verifyPassword(QStringLiteral("y"), weaker));
    EXPECT_TRUE(needsRehash(weaker));
}
