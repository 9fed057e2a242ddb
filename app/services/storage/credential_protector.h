#pragma once
// Protection of the credentials of documented APIs where the projects list is kept: each value is
// sealed with AES-256-GCM under a random key of the current user that lives in the secure store,
// and written as "vprot:v1:aes-256-gcm:" followed by base64 of nonce, ciphertext and tag.
// Without a key the secure store keeps, a value sealed now could not be opened after the run: new
// values are still sealed (never written in the clear) under a key of the run, values stored in
// plain form by earlier versions are left as they are until a run has a kept key, and the user is
// told once.

#include "models/api_docs/api_documentation_project.h"
#include "platform/async/async_mutex.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <span>

namespace velmora {

class SecureStorageService;

class CredentialProtector {
public:
    static constexpr const char* kKeySecret = "api_docs.credential_key.v1";
    static constexpr const char* kPrefix = "vprot:v1:aes-256-gcm:";
    // The credential members of an auth config.
    static constexpr const char* kFields[] = {"token", "password", "apiKey"};

    static bool isProtected(const QString& value);

    // The key lives in (and is read from) the given secure storage.
    explicit CredentialProtector(SecureStorageService& secrets) : m_secrets(secrets) {}

    // Loads the user's key from the secure store. With forSealing, a store that holds no key gets
    // a new one; a store that cannot answer gets none written (that could replace a key it holds),
    // and neither case seals anything unless the store confirmed the key.
    QCoro::Task<> prepare(bool forSealing);
    bool hasKey() const { return !m_key.isEmpty(); }
    // The key is one the secure store keeps beyond this run.
    bool keyIsKept() const { return m_kept; }

    // Needs a key (prepare(true) first). field binds the value to its member.
    QString seal(const QString& plain, const QString& field) const;

    static inline const QString kNoKeyNotice = QStringLiteral(
        "Защищённое хранилище недоступно: учётные данные API, введённые сейчас, не сохранятся после "
        "закрытия программы");
    // Nothing when there is no key or the value does not open under it (another user or machine,
    // a keyring that was reset, a damaged value).
    std::optional<QString> open(const QString& protectedText, const QString& field) const;
    // open() of many values in a row, on one thread: the key is set up once.
    class Opener {
    public:
        explicit Opener(const CredentialProtector& protector) : m_gcm(protector.m_key) {}
        std::optional<QString> open(const QString& protectedText, const QString& field);

    private:
        crypto::GcmOpener m_gcm;
    };

    // Visits each credential member of a project object: the project's auth config and every
    // request's. location names the member within the list (project id, request id, field); seen
    // is shared by all projects of one list and keeps repeated ids apart.
    using Visitor = std::function<void(const QString& location, const QString& field, Json& value)>;
    using LocationCounts = QHash<QString, int>;
    static void forEachCredential(Json& project, const Visitor& visit, LocationCounts& seen);
    // The same walk in parts, for a project written a request at a time: its own object (its
    // requests left alone), then each of its requests in order, with the project's id.
    static void forEachOwnCredential(Json& project, const Visitor& visit, LocationCounts& seen);
    static void forEachRequestCredential(const QString& projectId, Json& request, const Visitor& visit,
                                         LocationCounts& seen);
    // The same walk over a list read into its model, at the same locations: each credential
    // whose text is not empty is visited and may be given another text, which the projects then
    // hold (changed in place: a list just read is held by its reader alone).
    using TextVisitor = std::function<void(const QString& location, const QString& field, QString& text)>;
    static void forEachCredential(QList<ApiDocumentationProject>& projects, const TextVisitor& visit);
    // Whether two credentials of the list may stand at one location (a repeated id). When none
    // may, the walk of the list is that of its parts, each of which forEachCredentialIn walks on
    // its own (on a thread of its own, if the visits allow).
    static bool locationsMayRepeat(const QList<ApiDocumentationProject>& projects);
    static void forEachCredentialIn(std::span<ApiDocumentationProject> projects, const TextVisitor& visit);
    // The id of a project or request object as its locations name it.
    static QString idText(const Json& object);

private:
    SecureStorageService& m_secrets;
    QByteArray m_key;
    bool m_kept = false;
    async::Mutex m_mutex;
};

} // namespace velmora
