#pragma once
// AES-256-GCM, SHA-256 and secure random bytes over OpenSSL.

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::crypto {

inline constexpr int kAesKeyBytes = 32;
inline constexpr int kGcmNonceBytes = 12;
inline constexpr int kGcmTagBytes = 16;

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes from the operating system's secure random source. Throws CryptoError when it fails.
QByteArray randomBytes(int count);

QByteArray sha256(QByteArrayView data);

// SHA-256 of bytes that come in pieces: the same digest as sha256 of them all.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(QByteArrayView data);
    QByteArray result();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

struct Sealed {
    QByteArray ciphertext;
    QByteArray tag; // 16 bytes
};

// Throws CryptoError for a key that is not 32 bytes or a nonce that is not 12 bytes.
Sealed aesGcmSeal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext,
                  QByteArrayView aad = {});

// Nothing when the tag does not verify. A nonce other than 12 bytes or a tag other than 16 bytes
// is refused (GCM itself would accept a shortened tag).
std::optional<QByteArray> aesGcmOpen(QByteArrayView key, QByteArrayView nonce, QByteArrayView ciphertext,
                                     QByteArrayView tag, QByteArrayView aad = {});

// aesGcmOpen of many values under one key, on one thread: the key is set up once, not for each.
class GcmOpener {
public:
    explicit GcmOpener(QByteArrayView key);
    ~GcmOpener();
    GcmOpener(const GcmOpener&) = delete;
    GcmOpener& operator=(const GcmOpener&) = delete;
    std::optional<QByteArray> open(QByteArrayView nonce, QByteArrayView ciphertext, QByteArrayView tag,
                                   QByteArrayView aad = {});

private:
    struct Context;
    std::unique_ptr<Context> m_context; // none for a key that is not 32 bytes
};

} // namespace velmora::crypto
