#pragma once
// The one persistence facade: small settings in the preferences store, secrets in the secure
// store, the two JSON documents in the data folder. Reads give a usable value (a default or none)
// and writes swallow their failures, so no caller handles a storage failure; only init can fail.

#include "models/api_docs/api_documentation_project.h"
#include "models/theme_mode.h"
#include "models/user.h"
#include "platform/json/json.h"
#include "platform/stores/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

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

    // Opens the preferences store ("preferences.json" in the application-support directory).
    // Throws when it cannot be opened. Until then reads give their defaults and writes do nothing.
    static QCoro::Task<> init();
    // Tests: a store of their own (not owned); null closes the store.
    static void initWith(Preferences* preferences);
    // The process-wide preferences store, shared with the sync service; null before init.
    static Preferences* preferences();

    static QCoro::Task<std::optional<QString>> getSessionId();
    static QCoro::Task<> saveSessionId(std::optional<QString> sessionId);

    // The signed-in user. Its consumer key is a secret: it is kept in the secure store only, and
    // a read puts it back into the user.
    static QCoro::Task<std::optional<User>> getUser();
    static QCoro::Task<> saveUser(User user);

    static QCoro::Task<std::optional<ThemeMode>> getThemeMode();
    static QCoro::Task<> saveThemeMode(ThemeMode mode);

    static QCoro::Task<std::optional<QString>> getLastSection();
    static QCoro::Task<> saveLastSection(QString sectionName);

    static QCoro::Task<bool> getAutoCheckUpdates();
    static QCoro::Task<> saveAutoCheckUpdates(bool enabled);

    static QCoro::Task<std::optional<QString>> getWindowBounds();
    static QCoro::Task<> saveWindowBounds(QString bounds);

    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<> saveToken(std::optional<QString> token);
    static QCoro::Task<std::optional<QString>> getConsumerKey();
    static QCoro::Task<> saveConsumerKey(std::optional<QString> consumerKey);
    // A secret named by the caller; without a key, the cloud sync key.
    static QCoro::Task<std::optional<QString>> readSecret(QString key);
    static QCoro::Task<std::optional<QString>> readSecret();
    static QCoro::Task<> writeSecret(QString key, std::optional<QString> value);
    static QCoro::Task<> writeSecret(std::optional<QString> value);

    // Forgets the signed-in user; the sync key, the settings and the data files stay.
    static QCoro::Task<> clearAuthData();

    // The documentation projects; a project that cannot be read is left out, and the file is then
    // kept beside itself before a save replaces it.
    static QCoro::Task<QList<ApiDocumentationProject>> getApiDocumentationProjects();
    static QCoro::Task<> saveApiDocumentationProjects(QList<ApiDocumentationProject> projects);
    // The same as their JSON objects, credentials in plain form.
    static QCoro::Task<std::vector<Json>> getApiDocumentationProjectsJson();
    static QCoro::Task<> saveApiDocumentationProjectsJson(std::vector<Json> projects);

    // The mock server's project text, exactly as the mock server handed it over.
    static QCoro::Task<std::optional<QString>> getFakerProject();
    static QCoro::Task<> saveFakerProject(QString text);

    // Tests: forget the store, the caches and the pending writes.
    static void resetForTests();

private:
    static QCoro::Task<std::optional<QString>> readSecretOf(QString key);
    static QCoro::Task<> writeSecretOf(QString key, std::optional<QString> value);
};

} // namespace velmora
