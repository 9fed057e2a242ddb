#pragma once
// The one place where the cloud sync handles keys and ciphers: the sync key and its text forms,
// canonical JSON, content hashes, associated data and the sync envelope (AES-256-GCM).
//
// The work is CPU-only and takes microseconds for a project, so it runs directly on the calling
// (UI) thread; the sync service calls it between its awaited requests.

#include "platform/json/json.h"
#include "services/sync/sync_types.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Compact JSON with the members of every object ordered by the UTF-16 code units of their names.
std::string canonicalJson(const Json& value);

class SyncCrypto {
public:
    static constexpr int kKeyBytes = 32;
    static constexpr int kKeyTextLength = 43;

    using RandomSource = std::function<QByteArray(int count)>;

    // SHA-256 over the entropy followed by 32 bytes of the secure random source. Values outside
    // 0..255 keep their low eight bits.
    static QByteArray generateKey(const std::vector<int>& entropy, const RandomSource& random = {});

    // URL-safe base64 without padding: always 43 characters for a key.
    static QString encodeKey(const QByteArray& key);
    // Reads a pasted key: white space and "." anywhere are ignored, either base64 alphabet,
    // padding optional but correct when present; exactly 32 bytes or nothing.
    static std::optional<QByteArray> decodeKey(const QString& text);
    // Groups of four joined by one blank (the last group may be shorter).
    static QString formatKeyForDisplay(const QString& keyText);

    // Lower-case hex SHA-256 of the prefix followed by the canonical JSON of the object.
    static QString hashHex(const QString& prefix, const Json& object);
    // The content hash that names a request object in the cloud.
    static QString requestHash(const QString& projectId, const QString& requestId, const Json& request);

    // Names a key without telling anything of it: 11 characters of URL-safe base64.
    static QString keyId(const QByteArray& key);

    static QByteArray manifestAad(const QString& projectId);
    static QByteArray requestAad(const QString& projectId, const QString& hash);

    // Seals the canonical JSON of an object under a fresh random nonce.
    static QString encryptJson(const Json& object, const QByteArray& key, const QByteArray& aad);
    // The same with a given 12-byte nonce (cross-checks and tests).
    static QString encryptJsonWithNonce(const Json& object, const QByteArray& key, const QByteArray& aad,
                                        const QByteArray& nonce);
    // Throws SyncDecryptException when the envelope does not authenticate (another key, altered
    // bytes, other associated data, a nonce other than 12 bytes or a tag other than 16) and
    // SyncFormatError for an envelope or plaintext that is not a JSON object or not well formed.
    static Json decryptJson(const QString& envelope, const QByteArray& key, const QByteArray& aad);
    static Json decryptJson(std::string_view envelopeUtf8, const QByteArray& key, const QByteArray& aad);

    // Names an envelope by the bytes that authenticate it (nonce, ciphertext and tag), so another
    // text form of the same envelope has the same name: URL-safe base64 of 16 bytes of their
    // SHA-256. Throws SyncFormatError for an envelope that is not well formed.
    static QString envelopeDigest(const QString& envelope);
};

} // namespace velmora
