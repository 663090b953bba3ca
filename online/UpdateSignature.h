#pragma once
// The maker's detached signatures on update files: "<name>.sig" beside the file holds a signature over the
// file's bytes made with the maker's private key (SHA-256 with an RSA or EC key, or Ed25519), checked against
// the maker's public key, a PEM file that the setting Updates/PublicKey names.

#include <QString>

namespace quorvel::online {

inline constexpr const char* kUpdatesPublicKeyKey = "Updates/PublicKey";

// True only when publicKeyFile holds a public key and signatureFile a valid signature of file by it. Every
// other case (no key, unreadable files, a wrong or damaged signature) is false with the reason in error.
bool verifyDetachedSignature(const QString& file, const QString& signatureFile, const QString& publicKeyFile,
                             QString* error = nullptr);

}  // namespace quorvel::online
