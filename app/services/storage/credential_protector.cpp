/*
 * Finds the credentials in API projects, names each by a location, and seals or opens their texts
 * with AES-GCM. One walk goes over JSON and one over the model; both build a location from project
 * id, 0x1F, request id, 0x1F and field, so what one walk records can be looked up by the other.
 * prepare(true) has to come before seal: it loads or creates the key under a mutex and notes
 * whether the secure store keeps it. seal and open share one layout and bind each value to its
 * field name.
 */
#include "services/storage/credential_protector.h"

#include "platform/crypto/crypto.h"
#include "services/storage/secure_storage_service.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

namespace velmora {

namespace {

// This text is authenticated with the value but not stored in it: a value sealed as "token" does
// not open as "password". Changing the text would make every value already sealed unreadable.
QByteArray aadFor(const QString& field) {
    return QByteArrayLiteral("velmora.api_docs.credential.v1:") + field.toUtf8();
}

void visitAuth(Json& owner, const QString& prefix, const CredentialProtector::Visitor& visit) {
    const auto auth = owner.find("authConfig");
    if (auth == owner.end() || !auth->is_object()) {
        return;
    }
    // A member is visited whatever its JSON type, null and empty text included, so the visitor
    // must check what it gets. It receives a reference and may replace the value in place.
    for (const char* field : CredentialProtector::kFields) {
        const auto value = auth->find(field);
        if (value != auth->end()) {
            const QString name = QString::fromLatin1(field);
            visit(prefix + name, name, *value);
        }
    }
}

// A repeated location is told apart by how often it came before.
QString uniqueLocation(const QString& location, CredentialProtector::LocationCounts& seen) {
    // The first use of a location returns it unchanged, the second appends 0x1F and "1", the third
    // 0x1F and "2". Because the first stays bare, a walk without counting yields the same
    // locations when none repeats.
    const int earlier = seen[location]++;
    return earlier == 0 ? location : location + QChar(0x1F) + QString::number(earlier);
}

// The credentials of an auth config visited; a text the visit changed is changed in place.
void visitAuthTexts(ApiAuthConfig& auth, const QString& prefix,
                    const CredentialProtector::TextVisitor& visit) {
    if (auth.holdsDefaultsOnly()) {
        return; // no credential
    }
    // The order here, in texts and in kFields must be the same: index i picks the member, its text
    // and its name together. A mismatch would hand one credential to the visitor under another's
    // field name.
    QString ApiAuthConfig::Fields::*const members[] = {
        &ApiAuthConfig::Fields::token, &ApiAuthConfig::Fields::password, &ApiAuthConfig::Fields::apiKey};
    const QString texts[] = {auth.token(), auth.password(), auth.apiKey()};
    for (size_t i = 0; i < std::size(members); ++i) {
        QString text = texts[i];
        if (text.isEmpty()) {
            continue;
        }
        const QString name = QString::fromLatin1(CredentialProtector::kFields[i]);
        const QString before = text;
        visit(prefix + name, name, text);
        // edit is reached only when the text differs, so a visit that merely looks does not write
        // the member.
        if (text != before) {
            auth.edit(members[i]) = std::move(text);
        }
    }
}

// The credentials of projects walked, repeated locations counted in seen when there is one.
void walkCredentials(std::span<ApiDocumentationProject> projects,
                     const CredentialProtector::TextVisitor& visit,
                     CredentialProtector::LocationCounts* seen) {
    const auto located = [&](const QString& location) {
        return seen != nullptr ? uniqueLocation(location, *seen) : location;
    };
    const auto holdsCredentials = [](const ApiAuthConfig& auth) { return !auth.holdsDefaultsOnly(); };
    for (ApiDocumentationProject& project : projects) {
        const QString projectId = project.id();
        // Located before the credentials check, so that a project without any still takes its
        // number, as in the JSON walk. With two projects of id "a", the second gets the suffix 1
        // even if the first holds no credential.
        const QString projectAuth = located(projectId + QChar(0x1F) + QChar(0x1F));
        if (holdsCredentials(project.authConfig())) {
            visitAuthTexts(project.edit(&ApiDocumentationProject::Fields::authConfig), projectAuth, visit);
        }
        const QList<ApiRequestDefinition>& read = project.requests();
        for (qsizetype i = 0; i < read.size(); ++i) {
            // Skipping is allowed only when nothing is counted; otherwise a skipped request would
            // shift the numbers of later ones with the same id.
            if (seen == nullptr && !holdsCredentials(read[i].authConfig())) {
                continue;
            }
            const QString prefix = located(projectId + QChar(0x1F) + read[i].id() + QChar(0x1F));
            if (holdsCredentials(read[i].authConfig())) {
                ApiRequestDefinition& request = project.edit(&ApiDocumentationProject::Fields::requests)[i];
                visitAuthTexts(request.edit(&ApiRequestDefinition::Fields::authConfig), prefix, visit);
            }
        }
    }
}

} // namespace

// A string id gives its text and any other value its JSON text, so the number 7 and the string "7"
// both give 7. A missing or null id gives an empty text.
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

// Looks at the prefix alone; whether the rest decodes and opens is found out by open.
bool CredentialProtector::isProtected(const QString& value) {
    return value.startsWith(QLatin1String(kPrefix));
}

// Repeated ids are numbered in walking order: the project's own auth config, then its requests as
// listed. walkCredentials follows the same order, and the two must change together.
void CredentialProtector::forEachCredential(Json& project, const Visitor& visit, LocationCounts& seen) {
    if (!project.is_object()) {
        return;
    }
    forEachOwnCredential(project, visit, seen);
    const auto requests = project.find("requests");
    if (requests == project.end() || !requests->is_array()) {
        return;
    }
    const QString projectId = idText(project);
    for (Json& request : *requests) {
        forEachRequestCredential(projectId, request, visit, seen);
    }
}

void CredentialProtector::forEachOwnCredential(Json& project, const Visitor& visit, LocationCounts& seen) {
    // Ids need not be unique (a project imported twice, a hand-edited file): a repeated one is
    // told apart by how often it came before, so every member keeps a location of its own.
    if (project.is_object()) {
        // uniqueLocation runs before visitAuth looks for an auth config, so an object without one
        // still uses up a number.
        visitAuth(project, uniqueLocation(idText(project) + QChar(0x1F) + QChar(0x1F), seen), visit);
    }
}

void CredentialProtector::forEachRequestCredential(const QString& projectId, Json& request,
                                                   const Visitor& visit, LocationCounts& seen) {
    if (request.is_object()) {
        visitAuth(request, uniqueLocation(projectId + QChar(0x1F) + idText(request) + QChar(0x1F), seen),
                  visit);
    }
}

void CredentialProtector::forEachCredential(QList<ApiDocumentationProject>& projects,
                                            const TextVisitor& visit) {
    // The locations of the walk over JSON (idText gives the same ids: a read keeps an id that is
    // no text as its JSON text). Each is counted only when some may repeat.
    LocationCounts seen;
    walkCredentials(projects, visit, locationsMayRepeat(projects) ? &seen : nullptr);
}

void CredentialProtector::forEachCredentialIn(std::span<ApiDocumentationProject> projects,
                                              const TextVisitor& visit) {
    // With no counter, repeated ids would share one location, so this needs a list for which
    // locationsMayRepeat returned false.
    walkCredentials(projects, visit, nullptr);
}

bool CredentialProtector::locationsMayRepeat(const QList<ApiDocumentationProject>& projects) {
    // Told by a hash of each location's text, without making it; a hash met twice (a repeated
    // id, an id that holds the separator, or the rare two that share a hash) has them counted.
    const auto hashOf = [](QStringView a, QStringView b) {
        quint64 h = 0xcbf29ce484222325ULL;
        const auto add = [&h](char16_t c) { h = (h ^ c) * 0x100000001b3ULL; };
        for (const QChar c : a) {
            add(c.unicode());
        }
        // The separator closes each part, as in the location itself; without it the ids "ab" and
        // "c" would hash like "a" and "bc".
        add(0x1F);
        for (const QChar c : b) {
            add(c.unicode());
        }
        add(0x1F);
        return h;
    };
    std::vector<quint64> hashes;
    for (const ApiDocumentationProject& project : projects) {
        // A project's own location has an empty request id, so a request with an empty id in that
        // project counts as a repeat.
        hashes.push_back(hashOf(project.id(), {}));
        for (const ApiRequestDefinition& request : project.requests()) {
            hashes.push_back(hashOf(project.id(), request.id()));
        }
    }
    std::sort(hashes.begin(), hashes.end());
    // Equal locations have equal hashes, so a repeat is not missed; a chance collision merely
    // turns counting on, which leaves the locations unchanged.
    return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
}

QCoro::Task<> CredentialProtector::prepare(bool forSealing) {
    // Once a key is set the store is not asked again: a key that was not kept stays in use, and
    // m_kept stays false, for the life of this object.
    if (!m_key.isEmpty()) {
        co_return;
    }
    // One key decision at a time: two saves must not each create a key.
    const async::Mutex::Lock lock = co_await m_mutex.lock();
    // Another prepare may have set the key while this one waited for the lock.
    if (!m_key.isEmpty()) {
        co_return;
    }
    const auto stored = co_await m_secrets.readChecked(QString::fromLatin1(kKeySecret));
    if (stored.value) {
        const QByteArray key = QByteArray::fromBase64(stored.value->toLatin1());
        // A stored value of the wrong length is not used as a key. It is not overwritten either,
        // because the write below requires that no value was found.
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
    // A caller that only opens values does without a key; a later prepare(true) can still create
    // one.
    if (!forSealing) {
        co_return;
    }
    const QByteArray fresh = crypto::randomBytes(crypto::kAesKeyBytes);
    bool kept = false;
    // Writes only when the store answered and held nothing. After a failed read a key may still be
    // there, and replacing it would make the values sealed under it unreadable.
    if (!stored.value && !stored.failed) {
        kept =
            co_await m_secrets.write(QString::fromLatin1(kKeySecret), QString::fromLatin1(fresh.toBase64()));
    }
    // Set after the awaited write, together with m_kept, so nobody sees the new key before it is
    // known whether it was kept.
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
    // GCM must not use a nonce twice under one key, so each call draws a new one. Sealing the same
    // text twice therefore gives different results, and sealed texts cannot be compared to see
    // whether a credential changed.
    const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    const crypto::Sealed sealed = crypto::aesGcmSeal(m_key, nonce, plain.toUtf8(), aadFor(field));
    const QByteArray raw = QByteArray(nonce).append(sealed.ciphertext).append(sealed.tag);
    return QLatin1String(kPrefix) + QString::fromLatin1(raw.toBase64());
}

std::optional<QString> CredentialProtector::open(const QString& protectedText, const QString& field) const {
    // Sets up the key for this one value; for many values a single Opener spares that work.
    return Opener(*this).open(protectedText, field);
}

std::optional<QString> CredentialProtector::Opener::open(const QString& protectedText, const QString& field) {
    if (!isProtected(protectedText)) {
        return std::nullopt;
    }
    // Strict decoding turns a stray character into a failure instead of skipping it.
    const auto decoded = QByteArray::fromBase64Encoding(
        QStringView(protectedText).sliced(qsizetype(strlen(kPrefix))).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // Guards the slices below, which need at least a nonce and a tag. Exactly that length is
    // accepted: it is a sealed empty text, with no ciphertext between the two.
    if (!decoded || decoded.decoded.size() < crypto::kGcmNonceBytes + crypto::kGcmTagBytes) {
        return std::nullopt;
    }
    const QByteArrayView raw(decoded.decoded);
    const auto plain = m_gcm.open(
        raw.first(crypto::kGcmNonceBytes),
        raw.sliced(crypto::kGcmNonceBytes, raw.size() - crypto::kGcmNonceBytes - crypto::kGcmTagBytes),
        raw.last(crypto::kGcmTagBytes), aadFor(field));
    if (!plain) {
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

} // namespace velmora
