#pragma once
// The one persistence facade: small settings in the preferences store, secrets in the secure
// store, the two JSON documents in the data folder. Reads give a usable value (a default or none)
// and writes swallow their failures, so no caller handles a storage failure; only init can fail.
// Its calls are virtual so that a test can replace single ones.

#include "models/api_docs/api_documentation_project.h"
#include "models/theme_mode.h"
#include "models/user.h"
#include "platform/json/json.h"
#include "platform/stores/preferences.h"
#include "services/api_docs/api_docs_projects_file.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class FileLogger;
class JsonFileStore;
class SecureStorageService;

class StorageService {
public:
    // Preference keys.
    static constexpr const char* kSessionId = "session_id";
    static constexpr const char* kUser = "user";
    static constexpr const char* kThemeMode = "theme_mode";
    static constexpr const char* kLastMainSection = "last_main_section";
    static constexpr const char* kAutoCheckUpdates = "auto_check_updates";
    static constexpr const char* kWindowBounds = "window_bounds";
    static constexpr const char* kLegacyFakerProject = "faker_project";
    // Secure-store keys (earlier versions kept plain copies under the same preference keys).
    static constexpr const char* kJwtToken = "jwt_token";
    static constexpr const char* kConsumerKey = "consumer_key";
    static constexpr const char* kSyncKey = "sync.key.v1";
    // Data files.
    static constexpr const char* kFakerProjectFile = "faker_project.json";
    static constexpr const char* kPreferencesFile = "preferences.json";
    // A single setting (the session, the user, the window's bounds) takes at most this many characters;
    // a longer value is not kept. With the sync records' share and the projects list kept there
    // when its file cannot be written, the preferences file stays well under what it is read up to.
    static constexpr qsizetype kMaxSettingLength = 16 * 1024;

    struct Dependencies {
        // The data files; its base directory also holds "preferences.json".
        JsonFileStore* files = nullptr;
        SecureStorageService* secrets = nullptr;
        // Where a failed write of a data file is reported.
        FileLogger* logger = nullptr;
    };

    explicit StorageService(Dependencies deps);
    virtual ~StorageService();
    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    // Opens the preferences store ("preferences.json" in the application-support directory).
    // Throws when it cannot be opened. Until then reads give their defaults and writes do nothing.
    QCoro::Task<> init();
    // Tests: a store of their own (not owned); null closes the store.
    void initWith(Preferences* preferences);
    // The program's preferences store, shared with the sync service; null before init.
    Preferences* preferences() const { return m_preferences; }

    virtual QCoro::Task<std::optional<QString>> getSessionId();
    virtual QCoro::Task<> saveSessionId(std::optional<QString> sessionId);

    // The signed-in user. Its consumer key is a secret: it is kept in the secure store only, and
    // a read puts it back into the user.
    virtual QCoro::Task<std::optional<User>> getUser();
    virtual QCoro::Task<> saveUser(User user);

    virtual QCoro::Task<std::optional<ThemeMode>> getThemeMode();
    virtual QCoro::Task<> saveThemeMode(ThemeMode mode);

    virtual QCoro::Task<std::optional<QString>> getLastSection();
    virtual QCoro::Task<> saveLastSection(QString sectionName);

    virtual QCoro::Task<bool> getAutoCheckUpdates();
    virtual QCoro::Task<> saveAutoCheckUpdates(bool enabled);

    virtual QCoro::Task<std::optional<QString>> getWindowBounds();
    virtual QCoro::Task<> saveWindowBounds(QString bounds);

    virtual QCoro::Task<std::optional<QString>> getToken();
    virtual QCoro::Task<> saveToken(std::optional<QString> token);
    virtual QCoro::Task<std::optional<QString>> getConsumerKey();
    virtual QCoro::Task<> saveConsumerKey(std::optional<QString> consumerKey);
    // A secret named by the caller; without a key, the cloud sync key.
    virtual QCoro::Task<std::optional<QString>> readSecret(QString key);
    virtual QCoro::Task<std::optional<QString>> readSecret();
    virtual QCoro::Task<> writeSecret(QString key, std::optional<QString> value);
    virtual QCoro::Task<> writeSecret(std::optional<QString> value);

    // Forgets the signed-in user; the sync key, the settings and the data files stay.
    virtual QCoro::Task<> clearAuthData();

    // The documentation projects; a project that cannot be read is left out, and the file is then
    // kept beside itself before a save replaces it.
    virtual QCoro::Task<QList<ApiDocumentationProject>> getApiDocumentationProjects();
    virtual QCoro::Task<> saveApiDocumentationProjects(QList<ApiDocumentationProject> projects);
    // The same as their JSON objects, credentials in plain form.
    virtual QCoro::Task<std::vector<Json>> getApiDocumentationProjectsJson();
    virtual QCoro::Task<> saveApiDocumentationProjectsJson(std::vector<Json> projects);
    // The same for a list of items, each project's JSON made only when its text is not kept
    // from the last save (see ApiDocsProjectsFile::Item).
    QCoro::Task<> saveApiDocumentationProjectItems(ApiDocsProjectsFile::ItemList projects);
    // See ApiDocsProjectsFile::prime.
    QFuture<ApiDocsProjectsFile::ProjectSizes>
    primeApiDocumentationProjectItems(ApiDocsProjectsFile::ItemList projects) {
        return m_projectsFile.prime(std::move(projects));
    }
    // Written before it returns, for the end of the run (see ApiDocsProjectsFile::saveNow).
    void saveApiDocumentationProjectItemsNow(ApiDocsProjectsFile::ItemList projects);
    // True while an asynchronous save of the projects file has not ended.
    bool apiDocumentationProjectsSaveUnderWay() const { return m_projectsFile.saveUnderWay(); }
    // The one limit of the projects file's text, for its writer and its reader (tests set a
    // small one).
    qint64 apiDocumentationProjectsMaxBytes() const { return m_projectsFile.maxBytes(); }
    void setApiDocumentationProjectsMaxBytes(qint64 bytes) { m_projectsFile.setMaxBytes(bytes); }
    // What the last read of the projects file set aside for passing its limit (once).
    std::optional<ApiDocsProjectsFile::OverLimit> takeApiDocumentationProjectsOverLimit() {
        return m_projectsFile.takeOverLimit();
    }

    // The mock server's project text, exactly as the mock server handed it over.
    virtual QCoro::Task<std::optional<QString>> getFakerProject();
    virtual QCoro::Task<> saveFakerProject(QString text);

private:
    QCoro::Task<std::optional<QString>> readSecretOf(QString key);
    QCoro::Task<> writeSecretOf(QString key, std::optional<QString> value);
    Preferences& prefs() const;
    std::optional<QString> readString(const char* name) const;
    void saveString(const char* name, const QString& value);
    void removeIfPresent(const QString& name);

    Dependencies m_deps;
    std::unique_ptr<Preferences> m_owned;
    Preferences* m_preferences = nullptr;
    ApiDocsProjectsFile m_projectsFile;
    int m_fakerSavesPending = 0;
    QString m_fakerPendingText;
};

} // namespace velmora
