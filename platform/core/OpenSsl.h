#pragma once
// OpenSSL's libcrypto and libssl, opened the first time a password is hashed, a secret sealed or opened, an
// update's signature checked or a connection given extra trusted roots (see SystemLibrary.h). Callers reach
// every OpenSSL function through these tables; nothing in the main program links the libraries directly.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "platform/core/SystemLibrary.h"

#define QUORVEL_LIBCRYPTO_FUNCTIONS(X)                                                                        \
    X(PKCS5_PBKDF2_HMAC) X(EVP_sha256) X(CRYPTO_memcmp) X(RAND_bytes)                     \
    X(EVP_CIPHER_CTX_new) X(EVP_CIPHER_CTX_free) X(EVP_CIPHER_CTX_ctrl) X(EVP_aes_256_gcm)                  \
    X(EVP_EncryptInit_ex) X(EVP_EncryptUpdate) X(EVP_EncryptFinal_ex) X(EVP_DecryptInit_ex)                 \
    X(EVP_DecryptUpdate) X(EVP_DecryptFinal_ex) X(ERR_clear_error) X(BIO_new_mem_buf) X(BIO_free)            \
    X(PEM_read_bio_PUBKEY) X(PEM_read_bio_X509) X(EVP_PKEY_free) X(EVP_PKEY_get_base_id) X(EVP_MD_CTX_new)   \
    X(EVP_MD_CTX_free) X(EVP_DigestVerifyInit) X(EVP_DigestVerify) X(EVP_DigestVerifyUpdate)                 \
    X(EVP_DigestVerifyFinal) X(X509_free) X(X509_STORE_new) X(X509_STORE_free) X(X509_STORE_up_ref)          \
    X(X509_STORE_add_cert) X(X509_STORE_add_lookup) X(X509_LOOKUP_hash_dir) X(X509_LOOKUP_ctrl)

#define QUORVEL_LIBSSL_FUNCTIONS(X) X(SSL_CTX_set1_cert_store)

namespace quorvel::ossl {

struct Crypto {
    QUORVEL_LIBCRYPTO_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};
struct Ssl {
    QUORVEL_LIBSSL_FUNCTIONS(QUORVEL_SYSLIB_SLOT)
};

// The loaded libcrypto; throws syslib::SystemLibraryMissing (a std::runtime_error) when it cannot be had.
const Crypto& crypto();
// The same for libssl.
const Ssl& ssl();
// Null with the user's message in error instead of throwing.
const Crypto* cryptoOrNull(QString* error = nullptr);
const Ssl* sslOrNull(QString* error = nullptr);

}  // namespace quorvel::ossl
