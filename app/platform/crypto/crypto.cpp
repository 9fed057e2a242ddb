/*
 * Wraps OpenSSL's EVP functions for random bytes, SHA-256 and AES-256-GCM. Failures of the
 * library's setup, hashing, sealing or random source throw CryptoError, while a value that cannot
 * be opened gives nothing, so callers can tell a broken environment from a wrong key or altered
 * data. aesGcmOpen goes through GcmOpener, so both ways of opening follow the same rules. An
 * opener keeps one cipher context between calls, and each open restarts it with a new nonce.
 */
#include "platform/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

namespace velmora::crypto {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter is a plain function pointer, so it has to be passed along with the context.
CipherCtx newCtx() {
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) {
        throw CryptoError("cannot create a cipher context");
    }
    return ctx;
}

const unsigned char* bytes(QByteArrayView v) {
    return reinterpret_cast<const unsigned char*>(v.data());
}

int intSize(QByteArrayView v) {
    return static_cast<int>(v.size());
}

} // namespace

// A count of 0 gives an empty array without asking the random source.
QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
        throw CryptoError("the secure random source failed");
    }
    return out;
}

QByteArray sha256(QByteArrayView data) {
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()),
                   reinterpret_cast<unsigned char*>(out.data()), nullptr, EVP_sha256(), nullptr) != 1) {
        throw CryptoError("SHA-256 failed");
    }
    return out;
}

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

// The context is created in the member initializer of Context, which cannot report failure, so
// null is checked here.
Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    if (!m_context->md || EVP_DigestInit_ex(m_context->md.get(), EVP_sha256(), nullptr) != 1) {
        throw CryptoError("SHA-256 failed");
    }
}

Sha256::~Sha256() = default;

void Sha256::add(QByteArrayView data) {
    if (EVP_DigestUpdate(m_context->md.get(), data.data(), static_cast<size_t>(data.size())) != 1) {
        throw CryptoError("SHA-256 failed");
    }
}

// Finishes the context, so it comes once, after the last add().
QByteArray Sha256::result() {
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    if (EVP_DigestFinal_ex(m_context->md.get(), reinterpret_cast<unsigned char*>(out.data()), nullptr) != 1) {
        throw CryptoError("SHA-256 failed");
    }
    return out;
}

// The nonce is the caller's choice and must never repeat under the same key: in GCM a repeat
// exposes relations between the plaintexts and undermines the tags.
Sealed aesGcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad) {
    if (key.size() != kAesKeyBytes) {
        throw CryptoError("the key must be 32 bytes");
    }
    if (nonce.size() != kGcmNonceBytes) {
        throw CryptoError("the nonce must be 12 bytes");
    }
    auto ctx = newCtx();
    Sealed out;
    // GCM adds no padding: 5 bytes of plaintext give 5 bytes of ciphertext, with the 16-byte tag
    // kept apart.
    out.ciphertext.resize(plaintext.size());
    out.tag.resize(kGcmTagBytes);
    int len = 0;
    auto* ct = reinterpret_cast<unsigned char*>(out.ciphertext.data());
    // Three steps, because the nonce length can be set only once the cipher is known and must be
    // set before the nonce is given.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1) {
        throw CryptoError("cannot start AES-256-GCM");
    }
    // A null output marks the bytes as associated data: the tag covers them, but they are not
    // encrypted. They must go in before the plaintext.
    if (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), intSize(aad)) != 1) {
        throw CryptoError("AES-256-GCM failed on the associated data");
    }
    if (!plaintext.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), ct, &len, bytes(plaintext), intSize(plaintext)) != 1) {
        throw CryptoError("AES-256-GCM encryption failed");
    }
    int finalLen = 0;
    // The final call writes no more ciphertext in GCM, but it completes the tag, which can be read
    // only afterwards.
    if (EVP_EncryptFinal_ex(ctx.get(), ct + len, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, out.tag.data()) != 1) {
        throw CryptoError("AES-256-GCM encryption failed");
    }
    return out;
}

// Sets up the key for this one value. A key of the wrong size gives nothing here, where aesGcmSeal
// throws.
std::optional<QByteArray> aesGcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
                                     QByteArrayView tag, QByteArrayView aad) {
    return GcmOpener(key).open(nonce, ciphertext, tag, aad);
}

struct GcmOpener::Context {
    CipherCtx ctx = newCtx();
};

// A key of the wrong size leaves m_context null, and every open() then returns nothing. The nonce
// is left out of the last init call, since each open() brings its own.
GcmOpener::GcmOpener(QByteArrayView key) {
    if (key.size() != kAesKeyBytes) {
        return;
    }
    m_context = std::make_unique<Context>();
    EVP_CIPHER_CTX* ctx = m_context->ctx.get();
    if (EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kGcmNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, bytes(key), nullptr) != 1) {
        throw CryptoError("cannot start AES-256-GCM");
    }
}

GcmOpener::~GcmOpener() = default;

std::optional<QByteArray> GcmOpener::open(QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag,
                                          QByteArrayView aad) {
    if (!m_context || nonce.size() != kGcmNonceBytes || tag.size() != kGcmTagBytes) {
        return std::nullopt;
    }
    EVP_CIPHER_CTX* ctx = m_context->ctx.get();
    // The key stays set: only the nonce starts the value.
    if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, bytes(nonce)) != 1) {
        throw CryptoError("cannot start AES-256-GCM");
    }
    QByteArray plain(ciphertext.size(), Qt::Uninitialized);
    auto* pt = reinterpret_cast<unsigned char*>(plain.data());
    int len = 0;
    if (!aad.isEmpty() && EVP_DecryptUpdate(ctx, nullptr, &len, bytes(aad), intSize(aad)) != 1) {
        return std::nullopt;
    }
    // Writes plaintext that is not yet verified. It stays in the local array and is dropped if the
    // tag does not match.
    if (!ciphertext.isEmpty() &&
        EVP_DecryptUpdate(ctx, pt, &len, bytes(ciphertext), intSize(ciphertext)) != 1) {
        return std::nullopt;
    }
    // The control call takes a non-const pointer, so the tag is copied instead of casting const
    // away.
    QByteArray tagCopy = tag.toByteArray();
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, tagCopy.data()) != 1) {
        return std::nullopt;
    }
    int finalLen = 0;
    // Here the tag is compared. A wrong key, nonce, tag, ciphertext or associated data all fail at
    // this point and look the same to the caller.
    if (EVP_DecryptFinal_ex(ctx, pt + len, &finalLen) != 1) {
        return std::nullopt;
    }
    return plain;
}

} // namespace velmora::crypto
