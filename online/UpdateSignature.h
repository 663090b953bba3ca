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

// How the fetch of the signature published beside a file ended.
enum class SignatureFetch {
    Fetched,   // signatureFile holds what the server gave
    NotFound,  // the server says there is no such file (HTTP 404, FTP 550)
    Failed,    // anything else: another error status, a refused or broken connection, a file not writable ...
};

// What the published signature says of the file.
enum class SignatureVerdict {
    Valid,         // signed by the maker's key
    NotPublished,  // the maker publishes no signature for it: the file goes by its own checks
    Missing,       // none is published where one is required: the file cannot be trusted
    Invalid,       // a signature is there and does not hold (or cannot be checked against the maker's key)
    Unchecked,     // the signature could not be had: the file cannot be trusted either way
};

// Whether a file may go by its own checks when the maker publishes no signature for it (a price or drug list), or
// must carry one (what replaces the practice's data).
enum class SignatureRule { WhereOnePublished, Required };

// The one rule for a signature published beside an update file: only "not found" means that none is published; a
// signature that could not be fetched for any other reason leaves the file unchecked. Under the Required rule none
// published is Missing. A file is applied only on Valid or NotPublished. error says why for Invalid, Missing and
// Unchecked.
SignatureVerdict judgePublishedSignature(SignatureFetch fetch, const QString& file, const QString& signatureFile,
                                         const QString& publicKeyFile, QString* error = nullptr,
                                         SignatureRule rule = SignatureRule::WhereOnePublished);

// The user's words for a verdict that stops a file from being applied; empty for the others.
QString signatureVerdictText(SignatureVerdict verdict);

}  // namespace quorvel::online
