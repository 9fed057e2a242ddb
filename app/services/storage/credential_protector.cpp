#include "services/storage/credential_protector.h"

#include "platform/crypto/crypto.h"
#include "services/storage/secure_storage_service.h"

namespace velmora {

namespace {

QByteArray aadFor(const QString& field) {
    return QByteArrayLiteral("velmora.api_docs.credential.v1:") + field.toUtf8();
}

void visitAuth(Json& owner, const QString& prefix, const CredentialProtector::Visitor& visit) {
    const auto auth = owner.find("authConfig");
    if (auth == owner.end() || !auth->is_object()) {
        return;
    }
    for (const char* field : CredentialProtector::kFields) {
        const auto value = auth->find(field);
        if (value != auth->end()) {
            const QString name = QString::fromLatin1(field);
            visit(prefix + name, name, *value);
        }
    }
}

} // namespace

QString CredentialProtector::idText(const Json& object) {
    if (!object.is_object()) {
        return {};
    }
    const auto it = object.find("id");
    if (it == object.end() || it->is_null()) {
        return {};
    }
    return it->is_string() ? jsonString(*it) : QString::fromStdString(writeJson(*it));
}

bool CredentialProtector::isProtected(const QString& value) {
    return value.startsWith(QLatin1String(kPrefix));
}

void CredentialProtector::forEachCredential(Json& project, const Visitor& visit, LocationCounts& seen) {
    if (!project.is_object()) {
        return;
    }
    // Ids need not be unique (a project imported twice, a hand-edited file): a repeated one is
    // told apart by how often it came before, so every member keeps a location of its own.
    const auto unique = [&seen](QString location) {
        const int earlier = seen[location]++;
        return earlier == 0 ? location : location + QChar(0x1F) + QString::number(earlier);
    };
    const QString projectId = idText(project);
    visitAuth(project, unique(projectId + QChar(0x1F) + QChar(0x1F)), visit);
    const auto requests = project.find("requests");
    if (requests == project.end() || !requests->is_array()) {
        return;
    }
    for (Json& request : *requests) {
        if (request.is_object()) {
            visitAuth(request, unique(projectId + QChar(0x1F) + idText(request) + QChar(0x1F)), visit);
        }
    }
}

QCoro::Task<> CredentialProtector::prepare(bool forSealing) {
    if (!m_key.isEmpty()) {
        co_return;
    }
    // One key decision at a time: two saves must not each create a key.
    const async::Mutex::Lock lock = co_await m_mutex.lock();
    if (!m_key.isEmpty()) {
        co_return;
    }
    const auto stored = co_await m_secrets.readChecked(QString::fromLatin1(kKeySecret));
    if (stored.value) {
        const QByteArray key = QByteArray::fromBase64(stored.value->toLatin1());
        if (key.size() == crypto::kAesKeyBytes) {
            m_key = key;
            m_kept = !stored.heldInMemory;
            if (!m_kept && forSealing) {
                m_secrets.tellUserOnce(QString(kNoKeyNotice),
                                       QStringLiteral("the credential key is held in memory only"));
            }
            co_return;
        }
    }
    if (!forSealing) {
        co_return;
    }
    const QByteArray fresh = crypto::randomBytes(crypto::kAesKeyBytes);
    bool kept = false;
    if (!stored.value && !stored.failed) {
        kept =
            co_await m_secrets.write(QString::fromLatin1(kKeySecret), QString::fromLatin1(fresh.toBase64()));
    }
    m_key = fresh;
    m_kept = kept;
    if (!kept) {
        m_secrets.tellUserOnce(QString(kNoKeyNotice),
                               stored.failed
                                   ? QStringLiteral("the secure store cannot be read")
                                   : QStringLiteral("the secure store did not keep the credential key"));
    }
}

QString CredentialProtector::seal(const QString& plain, const QString& field) const {
    if (m_key.isEmpty()) {
        throw crypto::CryptoError("no credential key");
    }
    const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    const crypto::Sealed sealed = crypto::aesGcmSeal(m_key, nonce, plain.toUtf8(), aadFor(field));
    const QByteArray raw = QByteArray(nonce).append(sealed.ciphertext).append(sealed.tag);
    return QLatin1String(kPrefix) + QString::fromLatin1(raw.toBase64());
}

std::optional<QString> CredentialProtector::open(const QString& protectedText, const QString& field) const {
    if (m_key.isEmpty() || !isProtected(protectedText)) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        protectedText.mid(qsizetype(strlen(kPrefix))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes) {
        return std::nullopt;
    }
    const QByteArray& raw = decoded.decoded;
    const auto plain = crypto::aesGcmOpen(
        m_key, raw.left(crypto::kGcmNonceBytes),
        raw.mid(crypto::kGcmNonceBytes, raw.size() - crypto::kGcmNonceBytes - crypto::kGcmTagBytes),
        raw.right(crypto::kGcmTagBytes), aadFor(field));
    if (!plain) {
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

} // namespace velmora
