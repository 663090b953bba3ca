#pragma once
// Log-in passwords are stored as a salted, slow hash: PBKDF2-HMAC-SHA256 with a random salt, written as one
// self-describing text "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" so that the salt, the work
// factor and the hash travel together in the one password column. Databases made by older versions hold the
// password as plain text; such a value still verifies (compared as text) and reports that it needs a rehash,
// so the log-in can replace it with a hash the first time the user logs in.

#include <QString>

namespace quorvel {

// A fresh salt on every call: hashing one password twice gives two different texts.
QString hashPassword(const QString& plain);

// True when plain is the password that stored describes. Comparisons take the same time whatever the
// position of the first difference. A malformed hash text never verifies.
bool verifyPassword(const QString& plain, const QString& stored);

// True when stored is not a hash of the current kind and strength (plain text, malformed, fewer iterations).
bool needsRehash(const QString& stored);

namespace passwordhash {
constexpr const char* kPrefix = "pbkdf2-sha256$";
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
}  // namespace passwordhash

}  // namespace quorvel
