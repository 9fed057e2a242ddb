/*
 * Turns keys and JSON into the texts the cloud holds, and back. Sealing writes canonical JSON,
 * runs AES-GCM over it and puts nonce, ciphertext and tag into an envelope as the base64 members
 * "n", "c" and "m"; opening parses the envelope, decodes them, authenticates and only then parses
 * the plaintext. Nothing is kept between calls, so both sides must build the same associated data
 * from the project id and, for a request, its hash. A request is therefore hashed before it is
 * sealed.
 */
#include "services/sync/sync_crypto.h"

#include "models/sync_key_text.h"
#include "platform/crypto/crypto.h"
#include "services/sync/sync_base64.h"

#include <QStringDecoder>

namespace velmora {

namespace {

// The first text is for the outer envelope, the second for plaintext that authenticated but is not
// a UTF-8 JSON object.
const QString kBadEnvelope = QStringLiteral("Некорректный конверт синхронизации");
const QString kBadContent = QStringLiteral("Некорректное содержимое конверта");

QByteArray envelopeBytes(const Json& envelope, const char* member) {
    const auto it = envelope.find(member);
    if (it == envelope.end() || !it->is_string()) {
        throw SyncFormatError(kBadEnvelope);
    }
    // The view borrows the string held by the parsed JSON, so a large ciphertext is not copied
    // before decoding. Padding is required because the sealing side writes it.
    const auto bytes =
        syncb64::decode(std::string_view(it->get_ref<const std::string&>()), syncb64::Padding::Required);
    if (!bytes) {
        throw SyncFormatError(kBadEnvelope);
    }
    return *bytes;
}

bool isKeyNoise(QChar c) {
    // JavaScript's white space set: Unicode white space plus the byte order mark.
    return c == u'.' || c.isSpace() || c == QChar(0xFEFF);
}

} // namespace

std::string canonicalJson(const Json& value) {
    return writeJson(value, JsonStyle::Canonical);
}

QByteArray SyncCrypto::generateKey(const std::vector<int>& entropy, const RandomSource& random) {
    QByteArray material;
    material.reserve(static_cast<qsizetype>(entropy.size()) + kKeyBytes);
    for (const int v : entropy) {
        material.append(static_cast<char>(v & 0xFF));
    }
    // An empty function tests false, so the default argument selects the platform generator.
    const QByteArray extra = random ? random(kKeyBytes) : crypto::randomBytes(kKeyBytes);
    // Checked before hashing: SHA-256 gives 32 bytes for input of any length, so a short answer
    // would not show in the key.
    if (extra.size() != kKeyBytes) {
        throw crypto::CryptoError("the random source gave the wrong number of bytes");
    }
    material.append(extra);
    return crypto::sha256(material);
}

// 32 bytes are 256 bits, which take 43 characters of six bits; the single "=" is dropped.
QString SyncCrypto::encodeKey(const QByteArray& key) {
    return syncb64::encodeUrl(key, false);
}

std::optional<QByteArray> SyncCrypto::decodeKey(const QString& text) {
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!isKeyNoise(c)) {
            compact.append(c);
        }
    }
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    auto bytes = syncb64::decode(compact, syncb64::Padding::Optional);
    // Well-formed base64 of another length is no key: 40 characters decode to 30 bytes and give
    // nothing.
    if (!bytes || bytes->size() != kKeyBytes) {
        return std::nullopt;
    }
    return bytes;
}

QString SyncCrypto::formatKeyForDisplay(const QString& keyText) {
    return syncKeyDisplayForm(keyText);
}

QString SyncCrypto::hashHex(const QString& prefix, const Json& object) {
    QByteArray input = prefix.toUtf8();
    input.append(QByteArray::fromStdString(canonicalJson(object)));
    return QString::fromLatin1(crypto::sha256(input).toHex());
}

// The line feeds keep the ids apart: "ab" with "c" and "a" with "bc" hash differently. The hash is
// the object's name in the cloud and part of its associated data, so changing this layout orphans
// stored objects.
QString SyncCrypto::requestHash(const QString& projectId, const QString& requestId, const Json& request) {
    return hashHex(projectId + u'\n' + requestId + u'\n', request);
}

// The label makes this differ from a plain SHA-256 of the key. Eight bytes are 64 bits, hence 11
// characters.
QString SyncCrypto::keyId(const QByteArray& key) {
    return syncb64::encodeUrl(
        crypto::sha256(QByteArray(QByteArrayLiteral("velmora sync key id\n") + key)).left(8), false);
}

QByteArray SyncCrypto::manifestAad(const QString& projectId) {
    return (projectId + QStringLiteral("|manifest")).toUtf8();
}

// Binds the ciphertext to its project and hash: an object served under another hash, or a manifest
// in place of a request, fails to authenticate.
QByteArray SyncCrypto::requestAad(const QString& projectId, const QString& hash) {
    return (projectId + QStringLiteral("|request|") + hash).toUtf8();
}

QString SyncCrypto::encryptJson(const Json& object, const QByteArray& key, const QByteArray& aad) {
    // GCM must not see the same nonce twice under one key, so each call draws a new one; sealing
    // the same object again gives a different envelope.
    return encryptJsonWithNonce(object, key, aad, crypto::randomBytes(crypto::kGcmNonceBytes));
}

QString SyncCrypto::encryptJsonWithNonce(const Json& object, const QByteArray& key, const QByteArray& aad,
                                         const QByteArray& nonce) {
    const std::string plain = canonicalJson(object);
    const auto sealed = crypto::aesGcmSeal(
        key, nonce, QByteArrayView(plain.data(), static_cast<qsizetype>(plain.size())), aad);
    // Compact JSON with the members in this fixed order (the envelope itself is not sorted);
    // written directly, as base64 texts need no escaping.
    std::string envelope;
    // Base64 grows the ciphertext by a third. The fixed text takes 44 characters, the nonce 16 and
    // the tag 24, so 96 leaves 12 for rounding and padding.
    envelope.reserve(static_cast<size_t>(sealed.ciphertext.size()) * 4 / 3 + 96);
    envelope += R"({"v":1,"alg":"A256GCM","n":")";
    syncb64::appendUrl(envelope, nonce, true);
    envelope += R"(","c":")";
    syncb64::appendUrl(envelope, sealed.ciphertext, true);
    envelope += R"(","m":")";
    syncb64::appendUrl(envelope, sealed.tag, true);
    envelope += R"("})";
    return QString::fromLatin1(envelope.data(), static_cast<qsizetype>(envelope.size()));
}

Json SyncCrypto::decryptJson(const QString& envelope, const QByteArray& key, const QByteArray& aad) {
    const QByteArray utf8 = envelope.toUtf8();
    return decryptJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), key, aad);
}

Json SyncCrypto::decryptJson(std::string_view envelopeUtf8, const QByteArray& key, const QByteArray& aad) {
    const auto parsed = tryParseJson(envelopeUtf8);
    if (!parsed || !parsed->is_object()) {
        throw SyncFormatError(kBadEnvelope);
    }
    const QByteArray ciphertext = envelopeBytes(*parsed, "c");
    const QByteArray nonce = envelopeBytes(*parsed, "n");
    const QByteArray tag = envelopeBytes(*parsed, "m");
    // "v" and "alg" are not examined. Sizes are checked here as well as in the primitive: GCM
    // itself would accept a shortened tag.
    if (key.size() != kKeyBytes || nonce.size() != crypto::kGcmNonceBytes ||
        tag.size() != crypto::kGcmTagBytes) {
        // Wrong sizes count as a failed decryption, not as a malformed envelope, so a key of the
        // wrong length is reported like a wrong key.
        throw SyncDecryptException();
    }
    const auto plain = crypto::aesGcmOpen(key, nonce, ciphertext, tag, aad);
    if (!plain) {
        throw SyncDecryptException();
    }
    // This pass only validates; the parser below reads the original bytes. Stateless makes a
    // sequence cut off at the end an error, and the conversion runs when the result becomes a
    // QString, so hasError must come after it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*plain);
    if (utf8.hasError()) {
        throw SyncFormatError(kBadContent);
    }
    auto object = tryParseJson(std::string_view(plain->constData(), static_cast<size_t>(plain->size())));
    if (!object || !object->is_object()) {
        throw SyncFormatError(kBadContent);
    }
    return std::move(*object);
}

QString SyncCrypto::envelopeDigest(const QString& envelope) {
    const QByteArray utf8 = envelope.toUtf8();
    const auto parsed = tryParseJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!parsed || !parsed->is_object()) {
        throw SyncFormatError(kBadEnvelope);
    }
    // The decoded bytes are hashed, so spacing and member order in the JSON do not matter. The
    // order n, c, m is fixed: digests are stored and compared later, and another order would make
    // a known manifest look foreign.
    QByteArray material = envelopeBytes(*parsed, "n");
    material += envelopeBytes(*parsed, "c");
    material += envelopeBytes(*parsed, "m");
    return syncb64::encodeUrl(crypto::sha256(material).left(16), false);
}

} // namespace velmora
