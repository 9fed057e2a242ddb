#pragma once
// The PKCS#7 SignedData of an Authenticode certificate table: what it claims the image hash is,
// and whether its signer is one we trust.

#include "platform/codesign/authenticode.h"

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>
#include <variant>

#include <openssl/types.h>

namespace velmora::codesign {

class SignedImage {
public:
    // The first WIN_CERTIFICATE of the table; why it cannot be read otherwise.
    static std::variant<SignedImage, QString> parse(QByteArrayView certificateTable);

    SignedImage(SignedImage&&) noexcept;
    SignedImage& operator=(SignedImage&&) noexcept;
    ~SignedImage();

    // The image hash the signature covers, and the algorithm to compute ours with.
    const QByteArray& signedImageDigest() const { return m_imageDigest; }
    const EVP_MD* digest() const { return m_digest; }

    // Nothing when the signature verifies, chains to the anchors with a signer meant for code
    // signing, and names the pinned publisher; else why not.
    std::optional<QString> refusal(const TrustAnchors& anchors, const PublisherPin& pin) const;

private:
    struct State;
    explicit SignedImage(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
    QByteArray m_imageDigest;
    const EVP_MD* m_digest = nullptr;
};

} // namespace velmora::codesign
