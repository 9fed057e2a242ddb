#pragma once
// The documentation projects list in "api_docs_projects.json", as project JSON objects: the move
// of the legacy preference into the file, the protection of credentials, copies of files that
// could not be read, and no disk write for a list that did not change.

#include "platform/async/async_mutex.h"
#include "platform/json/json.h"
#include "services/credential_protector.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class JsonFileStore;
class Preferences;
class SecureStorageService;

class ApiDocsProjectsFile {
public:
    static constexpr const char* kFileName = "api_docs_projects.json";
    static constexpr const char* kLegacyPreference = "api_documentation_projects";

    struct Dependencies {
        JsonFileStore* files = nullptr;
        // Keeps the key that protects the credentials.
        SecureStorageService* secrets = nullptr;
        // The open preferences store (the legacy list); null while it is not open.
        std::function<Preferences*()> preferences;
    };

    explicit ApiDocsProjectsFile(Dependencies deps);

    // The project objects, credentials in plain form. While a save is under way: the list last
    // handed to it. Plain credentials found on the way are saved protected before it completes.
    QCoro::Task<std::vector<Json>> load();
    // Writes the list with every credential protected; on a write failure the text goes to the
    // legacy preference, where the next load finds it.
    QCoro::Task<> save(std::vector<Json> projects);
    // Keeps a copy of the file as it is now, when a project of it could not be converted.
    QCoro::Task<> keepCopyOfFile();

private:
    // A credential as it stands in the file: its plain value and the protected text that gives it.
    // A value that did not open has an empty plain text and is written back unchanged.
    struct SealedValue {
        QString plain;
        QString sealed;
        bool undecryptable = false;
    };
    using SealedMap = QHash<QString, SealedValue>;

    struct Decoded {
        bool readable = false;     // a JSON array
        bool skippedItems = false; // elements that are not objects were left out
        bool plainCredentials = false;
        std::vector<Json> items;
        SealedMap sealed;
    };
    QCoro::Task<Decoded> decode(const QByteArray& utf8);
    QCoro::Task<std::vector<Json>> migrateLegacy(const QString& text);
    Preferences& prefs() const;

    Dependencies m_deps;
    CredentialProtector m_protector;
    async::Mutex m_mutex; // one load or save at a time
    SealedMap m_sealed;
    std::optional<QByteArray> m_fileHash; // SHA-256 of what the file holds, as far as this run knows
    int m_pendingSaves = 0;
    quint64 m_generation = 0;
    std::shared_ptr<const std::vector<Json>> m_pending;
};

} // namespace velmora
