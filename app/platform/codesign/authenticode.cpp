/*
 * Decides whether an installer's signature is accepted, stopping at the first check that fails.
 * verifyAuthenticode reads the layout from the head of the file, then loads and parses the
 * certificate table it points to. digestsOf hashes the file, and the image hash must match the
 * signed one before the signature is asked about roots and publisher. The verdict carries the file
 * hash only once that pass has succeeded.
 */
#include "platform/codesign/authenticode.h"

#include "platform/codesign/pe_image.h"
#include "platform/codesign/signed_image.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace velmora::codesign {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;

// The image hash uses the algorithm the signature names; the file hash is SHA-256 whatever that
// is.
struct Digests {
    QByteArray image;
    QByteArray file;
};

using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Ends the context, which takes no more data afterwards. The buffer fits the largest digest, and
// size cuts the copy to the real length.
QByteArray finish(EVP_MD_CTX* ctx) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, out, &size);
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
}

// One pass over the file: every byte goes into the file's SHA-256, every byte but the checksum,
// the certificate-table entry and the table itself into the image hash. The table as read here
// must be the one the signature was taken from.
std::optional<Digests> digestsOf(QFile& file, const PeLayout& layout, const EVP_MD* imageDigest,
                                 QByteArrayView expectedTable) {
    MdCtxPtr image(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    MdCtxPtr whole(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!image || !whole || EVP_DigestInit_ex(image.get(), imageDigest, nullptr) != 1 ||
        EVP_DigestInit_ex(whole.get(), EVP_sha256(), nullptr) != 1 || !file.seek(0)) {
        return std::nullopt;
    }
    // These ranges must stand in ascending file order: from only moves forward, so a range lying
    // before an earlier one would already have been hashed when its turn came.
    const std::pair<qint64, qint64> skipped[] = {
        {layout.checksumOffset, 4},
        {layout.certificateEntryOffset, 8},
        {layout.certificateTableOffset, layout.certificateTableSize},
    };
    QByteArray table;
    qint64 position = 0;
    QByteArray chunk;
    while (!file.atEnd()) {
        chunk = file.read(kChunkBytes);
        // An empty read before the end means the read failed; without this return the loop could
        // go on forever.
        if (chunk.isEmpty()) {
            return std::nullopt;
        }
        EVP_DigestUpdate(whole.get(), chunk.constData(), static_cast<size_t>(chunk.size()));
        const qint64 end = position + chunk.size();
        qint64 from = position;
        for (const auto& [offset, size] : skipped) {
            // Clamping lets a range span chunks. With a table at 2000000 of 200000 bytes, the
            // chunk from 1048576 to 2097152 is hashed up to 2000000 and the rest goes to table; in
            // the next chunk the cut runs from 2097152 to 2200000 and hashing resumes there.
            const qint64 cutStart = std::clamp(offset, from, end);
            const qint64 cutEnd = std::clamp(offset + size, from, end);
            if (cutStart > from) {
                EVP_DigestUpdate(image.get(), chunk.constData() + (from - position),
                                 static_cast<size_t>(cutStart - from));
            }
            if (offset == layout.certificateTableOffset && cutEnd > cutStart) {
                table.append(chunk.constData() + (cutStart - position), cutEnd - cutStart);
            }
            from = std::max(from, cutEnd);
        }
        if (end > from) {
            EVP_DigestUpdate(image.get(), chunk.constData() + (from - position),
                             static_cast<size_t>(end - from));
        }
        position = end;
    }
    // The image hash leaves the table out, so a table replaced between the two reads would not
    // change it; only this comparison shows that. The position check catches a file whose size no
    // longer matches the bytes read.
    if (position != file.size() || table != expectedTable) {
        return std::nullopt;
    }
    return Digests{finish(image.get()), finish(whole.get())};
}

SignatureVerdict refused(QString reason, QByteArray sha256 = {}) {
    return {false, std::move(reason), std::move(sha256)};
}

} // namespace

PublisherPin PublisherPin::builtIn() {
    return {QStringLiteral("Velmora"), QStringLiteral("Velmora")};
}

TrustAnchors TrustAnchors::system() {
    TrustAnchors anchors;
    for (const QSslCertificate& certificate : QSslConfiguration::systemCaCertificates()) {
        anchors.roots.append(certificate.toDer());
    }
    return anchors;
}

bool TrustAnchors::addPem(const QByteArray& pem) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
    for (const QSslCertificate& certificate : certificates) {
        roots.append(certificate.toDer());
    }
    return !certificates.isEmpty();
}

SignatureVerdict verifyAuthenticode(const QString& path, const TrustAnchors& anchors,
                                    const PublisherPin& pin) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(QStringLiteral("не удалось прочитать установщик: ") + file.errorString());
    }
    const qint64 size = file.size();
    const auto layout = readPeLayout(file.read(std::min(size, kPeHeadBytes)), size);
    if (const auto* reason = std::get_if<QString>(&layout)) {
        return refused(*reason);
    }
    const PeLayout& pe = std::get<PeLayout>(layout);
    QByteArray table;
    if (file.seek(pe.certificateTableOffset)) {
        table = file.read(pe.certificateTableSize);
    }
    // A failed seek leaves the table empty and a failed read leaves it short, so for a table of
    // nonzero size this one test covers both.
    if (table.size() != pe.certificateTableSize) {
        return refused(QStringLiteral("не удалось прочитать установщик: ") + file.errorString());
    }
    auto parsed = SignedImage::parse(table);
    if (const auto* reason = std::get_if<QString>(&parsed)) {
        return refused(*reason);
    }
    const SignedImage& signature = std::get<SignedImage>(parsed);
    const std::optional<Digests> digests = digestsOf(file, pe, signature.digest(), table);
    if (!digests) {
        return refused(QStringLiteral("установщик изменился во время проверки"));
    }
    // This comparison ties the signature to these bytes: refusal() below is given only the roots
    // and the pin, not the computed hash.
    if (digests->image != signature.signedImageDigest()) {
        return refused(QStringLiteral("содержимое установщика изменено после подписания"), digests->file);
    }
    if (auto reason = signature.refusal(anchors, pin)) {
        return refused(*reason, digests->file);
    }
    return {true, {}, digests->file};
}

void releaseThreadState() {
    OPENSSL_thread_stop();
}

} // namespace velmora::codesign
