/*
 * Takes the certificate table of a signed executable apart and judges the signature in it.
 * SignedImage::parse works from the outside in: the entry header, the PKCS#7, then the signed
 * content, from which it keeps the image hash and its algorithm. refusal() later uses the PKCS#7
 * and the content bytes kept in State to check the signature, then hands the signer to
 * signerRefusal. Parsing proves nothing about the signer, so the image hash means something only
 * once refusal() has returned nothing.
 */
#include "platform/codesign/signed_image.h"

#include "platform/codesign/openssl_handles.h"
#include "platform/codesign/signer_trust.h"

#include <QtEndian>

#include <algorithm>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

namespace velmora::codesign {

namespace {

constexpr const char* kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* kPeImageDataOid = "1.3.6.1.4.1.311.2.1.15";
constexpr quint16 kRevision2 = 0x0200;
constexpr quint16 kPkcsSignedData = 0x0002;

QString damaged() {
    return QStringLiteral("подпись установщика повреждена");
}

// The last argument asks for the dotted numbers, never a name, so the result can be compared with
// the constants above. OBJ_obj2txt returns the length the whole text needs even when it had to cut
// it, so a result of 128 or more means a truncated text and gives an empty array, as a failure
// does.
QByteArray oidText(const ASN1_OBJECT* object) {
    char text[128] = {};
    const int n = OBJ_obj2txt(text, sizeof text, object, 1);
    return n > 0 && n < static_cast<int>(sizeof text) ? QByteArray(text, n) : QByteArray();
}

// Declared ahead because the two types need each other: take() returns a DerElement, and a
// DerElement holds a Der by value.
struct DerElement;

// A cursor over DER elements: each take() consumes one element of the expected universal tag.
class Der {
public:
    // Only a view: the bytes must outlive the cursor and the elements taken from it.
    Der(const unsigned char* data, long size) : m_p(data), m_end(data + size) {}

    std::optional<DerElement> take(int tag);

    const unsigned char* data() const { return m_p; }
    long size() const { return static_cast<long>(m_end - m_p); }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
};

struct DerElement {
    const unsigned char* start; // the tag
    long size;                  // tag, length and content
    Der content;
};

// ASN1_get_object moves q past the tag and length, so q + length is the start of the next element.
// For the bytes 30 03 02 01 05 the content is the last 3 bytes, size is 5 and the cursor moves by
// 5. When the element is refused the cursor stays where it was.
std::optional<DerElement> Der::take(int tag) {
    if (m_p >= m_end) {
        return std::nullopt;
    }
    const unsigned char* start = m_p;
    const unsigned char* q = m_p;
    long length = 0;
    int gotTag = 0;
    int gotClass = 0;
    const int flags = ASN1_get_object(&q, &length, &gotTag, &gotClass, m_end - m_p);
    // 0x80: broken or longer than what is left; bit 0: indefinite length, which DER forbids.
    if ((flags & 0x81) != 0 || gotClass != V_ASN1_UNIVERSAL || gotTag != tag) {
        return std::nullopt;
    }
    m_p = q + length;
    return DerElement{start, static_cast<long>(m_p - start), Der(q, length)};
}

// d2i_ASN1_OBJECT wants the whole element, tag and length included, hence start and size instead
// of content.
QByteArray oidOf(const DerElement& element) {
    const unsigned char* p = element.start;
    ObjectPtr object(d2i_ASN1_OBJECT(nullptr, &p, element.size));
    return object ? oidText(object.get()) : QByteArray();
}

// Only digests without practical collisions: a signed SHA-1 or MD5 hash can be matched by another file.
const EVP_MD* acceptedDigest(int nid) {
    switch (nid) {
    case NID_sha256:
        return EVP_sha256();
    case NID_sha384:
        return EVP_sha384();
    case NID_sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

QString unsupportedDigest(int nid) {
    const char* name = OBJ_nid2sn(nid);
    return QStringLiteral("алгоритм хеша подписи не поддерживается: ") +
           QString::fromLatin1(name != nullptr ? name : "?");
}

} // namespace

// What refusal() needs after parse has returned. The content is a copy, while the PKCS#7 owns the
// certificates and signer data that refusal() points into.
struct SignedImage::State {
    Pkcs7Ptr pkcs7;
    // The SpcIndirectDataContent without its SEQUENCE header: what the signer's message digest
    // covers.
    QByteArray signedContent;
};

SignedImage::SignedImage(std::unique_ptr<State> state) : m_state(std::move(state)) {}
// Defaulted here and not in the header, because destroying a unique_ptr<State> needs the complete
// State.
SignedImage::SignedImage(SignedImage&&) noexcept = default;
SignedImage& SignedImage::operator=(SignedImage&&) noexcept = default;
SignedImage::~SignedImage() = default;

std::variant<SignedImage, QString> SignedImage::parse(QByteArrayView table) {
    if (table.size() < 8) {
        return damaged();
    }
    const quint32 length = qFromLittleEndian<quint32>(table.data());
    const quint16 revision = qFromLittleEndian<quint16>(table.data() + 4);
    const quint16 type = qFromLittleEndian<quint16>(table.data() + 6);
    // length counts the 8 header bytes too, so a smaller value would make length - 8 below wrap
    // around.
    if (length < 8 || length > static_cast<quint64>(table.size()) || revision != kRevision2 ||
        type != kPkcsSignedData) {
        return damaged();
    }
    // The image hash leaves the table out, so every byte of it beside the one signature is a
    // place to hide data in a signed file: the table holds one entry and its padding, nothing else.
    const qsizetype entryEnd = static_cast<qsizetype>(length);
    // Rounds up to a multiple of 8: an entry of 1001 bytes may fill a table of 1001 or 1008 bytes.
    // A table of 1004 is damaged, and one of 1016 has bytes after the entry.
    const qsizetype paddedEnd = (entryEnd + 7) / 8 * 8;
    if (table.size() > paddedEnd) {
        const QByteArrayView rest = table.sliced(paddedEnd);
        const bool anotherEntry =
            rest.size() >= 8 && qFromLittleEndian<quint16>(rest.data() + 4) == kRevision2;
        return anotherEntry ? QStringLiteral("в таблице подписей установщика больше одной записи")
                            : QStringLiteral("в таблице подписей установщика после записи подписи есть "
                                             "посторонние байты");
    }
    if (table.size() != paddedEnd && table.size() != entryEnd) {
        return damaged();
    }
    const auto* start = reinterpret_cast<const unsigned char*>(table.data()) + 8;
    const unsigned char* der = start;
    auto state = std::make_unique<State>();
    // d2i_PKCS7 moves der to the end of what it parsed, which may lie before the end of the entry;
    // the check for leftover bytes below relies on that.
    state->pkcs7.reset(d2i_PKCS7(nullptr, &der, static_cast<long>(length - 8)));
    ERR_clear_error();
    PKCS7* p7 = state->pkcs7.get();
    if (p7 == nullptr || !PKCS7_type_is_signed(p7) || p7->d.sign == nullptr ||
        p7->d.sign->contents == nullptr) {
        return damaged();
    }
    // After the signature only the zeros that pad the entry to 8 bytes.
    const QByteArrayView after = table.sliced(8 + (der - start));
    // Runs to the end of the table, so it covers padding counted in length as well as padding
    // after it. Seven zeros pass; eight bytes of anything do not.
    if (after.size() >= 8 || std::any_of(after.begin(), after.end(), [](char c) { return c != 0; })) {
        return QStringLiteral("в записи подписи установщика после самой подписи есть посторонние байты");
    }
    PKCS7* inner = p7->d.sign->contents;
    if (oidText(inner->type) != kIndirectDataOid) {
        return QStringLiteral("подпись не относится к программе Windows");
    }
    const ASN1_TYPE* other = inner->d.other;
    // OpenSSL has no structure of its own for this content type and keeps it as a generic value.
    // For a SEQUENCE that value is the full encoding with its header, which is why the cursor
    // below starts by taking a SEQUENCE.
    if (other == nullptr || other->type != V_ASN1_SEQUENCE || other->value.sequence == nullptr) {
        return damaged();
    }
    // SpcIndirectDataContent ::= SEQUENCE { data SEQUENCE { type OID, value ANY }, DigestInfo }
    Der outer(other->value.sequence->data, other->value.sequence->length);
    auto indirect = outer.take(V_ASN1_SEQUENCE);
    if (!indirect) {
        return damaged();
    }
    // Must be copied before the takes below: they move the cursor in indirect->content, and the
    // copy would then miss the elements already taken.
    state->signedContent =
        QByteArray(reinterpret_cast<const char*>(indirect->content.data()), indirect->content.size());
    auto data = indirect->content.take(V_ASN1_SEQUENCE);
    auto digestInfo = indirect->content.take(V_ASN1_SEQUENCE);
    if (!data || !digestInfo) {
        return damaged();
    }
    const auto dataType = data->content.take(V_ASN1_OBJECT);
    if (!dataType || oidOf(*dataType) != kPeImageDataOid) {
        return QStringLiteral("подпись не относится к программе Windows");
    }
    auto algorithm = digestInfo->content.take(V_ASN1_SEQUENCE);
    // Taken after the algorithm, in the order the elements have inside DigestInfo.
    const auto digest = digestInfo->content.take(V_ASN1_OCTET_STRING);
    const auto algorithmOid = algorithm ? algorithm->content.take(V_ASN1_OBJECT) : std::nullopt;
    if (!digest || !algorithmOid) {
        return damaged();
    }
    const int nid = OBJ_txt2nid(oidOf(*algorithmOid).constData());
    // Moving the state moves only the pointer to it, so digest still points into the living PKCS#7
    // when its bytes are copied below.
    SignedImage image(std::move(state));
    image.m_digest = acceptedDigest(nid);
    if (image.m_digest == nullptr) {
        return unsupportedDigest(nid);
    }
    image.m_imageDigest =
        QByteArray(reinterpret_cast<const char*>(digest->content.data()), digest->content.size());
    return image;
}

// Goes from the cheap checks to the chain: one signer, an accepted digest, a signature that holds
// over signedContent, then trust in the signer. With exactly one signer, the signature verified
// here and the certificate judged at the end belong together.
std::optional<QString> SignedImage::refusal(const TrustAnchors& anchors, const PublisherPin& pin) const {
    PKCS7* p7 = m_state->pkcs7.get();
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
    if (infos == nullptr || sk_PKCS7_SIGNER_INFO_num(infos) != 1) {
        return QStringLiteral("у подписи установщика не один подписант");
    }
    PKCS7_SIGNER_INFO* signerInfo = sk_PKCS7_SIGNER_INFO_value(infos, 0);
    // This is the digest of the signer's own signature, a separate field from the image hash
    // algorithm that parse checked. Both must be acceptable, or the weaker one would decide.
    const int signerDigest = OBJ_obj2nid(signerInfo->digest_alg->algorithm);
    if (acceptedDigest(signerDigest) == nullptr) {
        return unsupportedDigest(signerDigest);
    }
    BioPtr content(
        BIO_new_mem_buf(m_state->signedContent.constData(), static_cast<int>(m_state->signedContent.size())));
    // The chain is checked below with our own rules; this checks the signature and its digest.
    const bool signatureHolds = content && PKCS7_verify(p7, nullptr, nullptr, content.get(), nullptr,
                                                        PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
    // OpenSSL keeps errors in a queue per thread; what a failed check leaves there could be taken
    // for the error of a later call.
    ERR_clear_error();
    if (!signatureHolds) {
        return QStringLiteral("подпись установщика не сходится с его содержимым");
    }
    STACK_OF(X509)* signers = PKCS7_get0_signers(p7, nullptr, 0);
    X509* signer = signers != nullptr && sk_X509_num(signers) == 1 ? sk_X509_value(signers, 0) : nullptr;
    // Frees only the list. The certificate belongs to the PKCS#7, so signer stays valid as long as
    // m_state does.
    sk_X509_free(signers);
    if (signer == nullptr) {
        return damaged();
    }
    auto refused = signerRefusal(signer, p7->d.sign->cert, signerInfo, anchors, pin);
    ERR_clear_error();
    return refused;
}

} // namespace velmora::codesign
