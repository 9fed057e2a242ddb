#pragma once
// Whether the signer of a verified signature is one we trust: its chain to the anchors at the time
// of a verified time stamp (else now), its code-signing purpose and the pinned publisher.

#include "platform/codesign/authenticode.h"

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <optional>

namespace velmora::codesign {

std::optional<QString> signerRefusal(X509* signer, STACK_OF(X509) * bundled, PKCS7_SIGNER_INFO* signerInfo,
                                     const TrustAnchors& anchors, const PublisherPin& pin);

} // namespace velmora::codesign
