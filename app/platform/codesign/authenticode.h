#pragma once
// The Authenticode check of a Windows executable over OpenSSL, the same on every system: the image
// hash against the signed one, the PKCS#7 signature, the signer's chain to trusted roots (at the
// time of an RFC 3161 time stamp when one verifies, else now), its code-signing purpose, and the
// publisher named in the signer's certificate.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace velmora::codesign {

// Whose signature is accepted, by the signer certificate's subject: a renewed certificate of the
// same publisher still passes, a valid certificate of anyone else does not.
struct PublisherPin {
    QString commonName;
    std::optional<QString> organization; // checked when set

    // The publisher of our own installers.
    static PublisherPin builtIn();
};

// The root certificates a signature may chain to, in DER.
struct TrustAnchors {
    QList<QByteArray> roots;

    // The roots the system gives Qt.
    static TrustAnchors system();
    // Adds the certificates of a PEM text; false when it holds none.
    bool addPem(const QByteArray& pem);
};

struct SignatureVerdict {
    bool accepted = false;
    QString reason;        // why it was refused, in Russian
    QByteArray fileSha256; // of the bytes the check read, when the file could be read whole
};

// Reads the file once. Safe on any thread.
SignatureVerdict verifyAuthenticode(const QString& path, const TrustAnchors& anchors,
                                    const PublisherPin& pin);

// Frees what the crypto library keeps for the calling thread (its error queue and caches). A
// worker of a thread pool calls it when its check is done: pool threads outlive their jobs.
void releaseThreadState();

} // namespace velmora::codesign
