#pragma once
// Protects a secret that must be stored in a shared place (a database column) so that reading that place alone
// does not give it away. The secret is sealed with AES-256-GCM under a key of this installation: 32 random bytes
// made on first use and kept in the settings file, which only its owner may read. Both the main program and the
// service program run as that owner and open what either of them sealed.
//
// A sealed value is text: a versioned prefix followed by base64(nonce | ciphertext | tag). A value without the
// prefix is an older plain value and is returned as it is, so rows written before protection stay usable.

#include <QString>
#include <optional>

namespace quorvel {

class SecretBox {
public:
    // The settings key that holds the installation's key (base64).
    static constexpr const char* KeySetting = "Security/LocalKey";
    // Marks a sealed value; the digit is the format's version.
    static constexpr const char* Prefix = "qvbox1:";

    // Seals plain text; an empty text stays empty (nothing to protect). Each call uses a fresh random nonce.
    // Throws std::runtime_error when no key can be had or the cipher fails.
    static QString seal(const QString& plain);

    // Opens a sealed value; a value without the prefix is returned unchanged. std::nullopt when the value was
    // altered, was sealed under another installation's key, or is not well formed; no partial text is ever
    // returned.
    static std::optional<QString> open(const QString& stored);

    static bool isSealed(const QString& stored);
};

}  // namespace quorvel
