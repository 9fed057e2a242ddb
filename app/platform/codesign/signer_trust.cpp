/*
 * Decides whether the signer of a signature is to be trusted. signerRefusal builds a store from
 * the anchors, lets verifiedTimestamp look for a proven signing time with that same store, then
 * verifies the chain at that time or at the present one. Only a chain that holds is checked for
 * its code-signing purpose and then for the publisher's name, as a name in an unproven certificate
 * says nothing. The first failure becomes the text for the user, and nothing means accepted.
 */
#include "platform/codesign/signer_trust.h"

#include "platform/codesign/openssl_handles.h"

#include <QStringList>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace velmora::codesign {

namespace {

constexpr const char* kRfc3161TimestampOid = "1.3.6.1.4.1.311.3.3.1";

// The store holds the given roots only; no system locations are added. A root that does not parse
// is skipped, which can only make fewer chains verify.
StorePtr storeOf(const TrustAnchors& anchors) {
    StorePtr store(X509_STORE_new());
    for (const QByteArray& der : anchors.roots) {
        const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
        X509Ptr certificate(d2i_X509(nullptr, &p, der.size()));
        if (certificate) {
            // The store takes its own reference, so the handle may release the certificate at the
            // end of the loop body.
            X509_STORE_add_cert(store.get(), certificate.get());
        }
    }
    ERR_clear_error();
    return store;
}

// ASN1_TIME_diff splits the distance into whole days and leftover seconds: a time one day and ten
// seconds after the epoch gives 1 and 10, so 86410.
std::optional<std::time_t> secondsSinceEpoch(const ASN1_TIME* time) {
    TimePtr epoch(ASN1_TIME_set(nullptr, 0));
    int days = 0;
    int seconds = 0;
    if (!epoch || ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1) {
        return std::nullopt;
    }
    // Widened before multiplying: 25000 days are 2160000000 seconds, more than a 32-bit int holds.
    return static_cast<std::time_t>(days) * 86400 + seconds;
}

// The time of an RFC 3161 time stamp over this signature, when one is attached and verifies: its
// imprint is the hash of the signature value, and its signer chains to the anchors at that time.
std::optional<std::time_t> verifiedTimestamp(PKCS7_SIGNER_INFO* signerInfo, X509_STORE* store) {
    ObjectPtr oid(OBJ_txt2obj(kRfc3161TimestampOid, 1));
    // The stamp is made over the finished signature, so it can only sit among the attributes the
    // signature does not cover. Its own signature has to prove it.
    const int index = X509at_get_attr_by_OBJ(signerInfo->unauth_attr, oid.get(), -1);
    if (index < 0) {
        return std::nullopt;
    }
    const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(X509at_get_attr(signerInfo->unauth_attr, index), 0);
    if (value == nullptr || value->type != V_ASN1_SEQUENCE || value->value.sequence == nullptr) {
        return std::nullopt;
    }
    const unsigned char* p = value->value.sequence->data;
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, value->value.sequence->length));
    TsInfoPtr info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
    // Still only a claim at this point. It is needed early, as the time to check the stamp's chain
    // at, and is returned only if the token verifies.
    const std::optional<std::time_t> at =
        info ? secondsSinceEpoch(TS_TST_INFO_get_time(info.get())) : std::nullopt;
    if (!at) {
        return std::nullopt;
    }
    TsVerifyPtr verify(TS_VERIFY_CTX_new());
    // TS_VFY_SIGNATURE checks the token's signature and chain, and TS_VFY_DATA hashes the data
    // given below and compares it with the imprint. Without the latter, a genuine stamp made for
    // another signature would pass.
    TS_VERIFY_CTX_set_flags(verify.get(), TS_VFY_VERSION | TS_VFY_SIGNATURE | TS_VFY_DATA);
    // The context owns what it is given.
    X509_STORE_up_ref(store);
    // Freeing the context drops the reference taken above and frees the data BIO; the caller's own
    // reference keeps the store alive for the chain check.
    TS_VERIFY_CTX_set_store(verify.get(), store);
    TS_VERIFY_CTX_set_data(verify.get(),
                           BIO_new_mem_buf(signerInfo->enc_digest->data, signerInfo->enc_digest->length));
    X509_VERIFY_PARAM* param = X509_STORE_get0_param(store);
    // The token check builds its own store context inside OpenSSL, which inherits this setting, so
    // the time has to be set on the store.
    X509_VERIFY_PARAM_set_time(param, *at);
    const bool holds = TS_RESP_verify_token(verify.get(), token.get()) == 1;
    // With the flag gone the stored time is ignored, and the store no longer checks at the stamp's
    // time.
    X509_VERIFY_PARAM_clear_flags(param, X509_V_FLAG_USE_CHECK_TIME);
    return holds ? at : std::nullopt;
}

// The date errors refer to the time the chain was checked at, so their wording depends on whether
// that was the stamp's time or the present.
QString chainRefusal(int error, bool stamped) {
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return stamped ? QStringLiteral("сертификат подписи не действовал в момент метки времени")
                       : QStringLiteral("срок действия сертификата подписи истёк");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return stamped ? QStringLiteral("сертификат подписи не действовал в момент метки времени")
                       : QStringLiteral("сертификат подписи ещё не действует");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return QStringLiteral("сертификат подписи выдан не доверенным центром");
    default:
        return QStringLiteral("цепочка сертификатов подписи не проверяется: ") +
               QString::fromUtf8(X509_verify_cert_error_string(error));
    }
}

// The signer must be marked for code signing; a certificate above it that limits its own use must
// allow code signing too.
bool meantForCodeSigning(STACK_OF(X509) * chain) {
    const int count = sk_X509_num(chain);
    // The root at the end is trusted as it is.
    const int checked = count > 1 ? count - 1 : count;
    // The chain runs from the signer to the root: of three certificates, 0 and 1 are checked and 2
    // is not. A chain of one is checked itself.
    for (int i = 0; i < checked; ++i) {
        X509* certificate = sk_X509_value(chain, i);
        // Without the extension X509_get_extended_key_usage returns all bits set, which would look
        // like permission for everything, so its presence is read from the flags.
        const bool limited = (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0;
        const quint32 usage = X509_get_extended_key_usage(certificate);
        if (i == 0) {
            const quint32 keyUsage = X509_get_key_usage(certificate);
            // The signer must name code signing itself; "any usage" is enough only for the
            // certificates above it. UINT32_MAX means there is no key usage extension, and then
            // nothing is limited.
            if (!limited || (usage & XKU_CODE_SIGN) == 0 ||
                (keyUsage != UINT32_MAX && (keyUsage & KU_DIGITAL_SIGNATURE) == 0)) {
                return false;
            }
        } else if (limited && (usage & (XKU_CODE_SIGN | XKU_ANYEKU)) == 0) {
            return false;
        }
    }
    return true;
}

// The search resumes after index i, so repeated entries are all found. An entry that cannot be
// converted still adds an empty string, so it counts when the list is compared.
QStringList subjectValues(X509* certificate, int nid) {
    QStringList values;
    const X509_NAME* name = X509_get_subject_name(certificate);
    for (int i = X509_NAME_get_index_by_NID(name, nid, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(name, nid, i)) {
        unsigned char* text = nullptr;
        const int size = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i)));
        values.append(size >= 0 ? QString::fromUtf8(reinterpret_cast<const char*>(text), size) : QString());
        OPENSSL_free(text);
    }
    return values;
}

// The whole list must equal the one pinned value, so a certificate with the common names A and B
// is refused for a pin of A. The organization is compared only when the pin has one.
std::optional<QString> publisherRefusal(X509* signer, const PublisherPin& pin) {
    const QStringList names = subjectValues(signer, NID_commonName);
    if (names != QStringList{pin.commonName}) {
        return QStringLiteral("установщик подписан другим издателем: «%1»")
            .arg(names.join(QStringLiteral(", ")));
    }
    if (pin.organization) {
        const QStringList organizations = subjectValues(signer, NID_organizationName);
        if (organizations != QStringList{*pin.organization}) {
            return QStringLiteral("установщик подписан другой организацией: «%1»")
                .arg(organizations.join(QStringLiteral(", ")));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> signerRefusal(X509* signer, STACK_OF(X509) * bundled, PKCS7_SIGNER_INFO* signerInfo,
                                     const TrustAnchors& anchors, const PublisherPin& pin) {
    StorePtr store = storeOf(anchors);
    const std::optional<std::time_t> stamped = verifiedTimestamp(signerInfo, store.get());
    ERR_clear_error();
    StoreCtxPtr context(X509_STORE_CTX_new());
    // The bundled certificates only help to build the chain; trust comes from the store alone.
    if (!store || !context || X509_STORE_CTX_init(context.get(), store.get(), signer, bundled) != 1) {
        return QStringLiteral("не удалось проверить цепочку сертификатов подписи");
    }
    // A certificate that has expired since still passes if a verified stamp shows it was valid
    // when signing. Without a stamp it must be valid now.
    X509_STORE_CTX_set_time(context.get(), 0, stamped.value_or(std::time(nullptr)));
    if (X509_verify_cert(context.get()) != 1) {
        return chainRefusal(X509_STORE_CTX_get_error(context.get()), stamped.has_value());
    }
    if (!meantForCodeSigning(X509_STORE_CTX_get0_chain(context.get()))) {
        return QStringLiteral("сертификат подписи не предназначен для подписи программ");
    }
    return publisherRefusal(signer, pin);
}

} // namespace velmora::codesign
