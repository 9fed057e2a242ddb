/*
 * Routes each kind of data to its place and keeps failures away from callers. Settings go through
 * prefs(), which throws until init or initWith has supplied a store; the helpers around it catch,
 * log and give a default. Secrets go through readSecretOf and writeSecretOf, which also clear
 * plain copies out of the preferences. The documentation projects are left to m_projectsFile,
 * while the mock server's text has its own data file with a preference as fallback. Calls that
 * wait for secrets or files can interleave, which is why the mock server's text is also kept in
 * memory while it is being saved.
 */
#include "services/storage/storage_service.h"

#include "platform/stores/json_file_preferences.h"
#include "platform/stores/regular_file.h"
#include "services/api_docs/api_docs_projects_file.h"
#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "utils/file_logger.h"

#include <stdexcept>

namespace velmora {

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

// The lambda looks m_preferences up at each call, since the store is opened later by init or
// replaced by initWith. A pointer copied here would stay null.
StorageService::StorageService(Dependencies deps)
    : m_deps(deps),
      m_projectsFile({deps.files, deps.secrets, [this] { return m_preferences; }, deps.logger}) {}

StorageService::~StorageService() = default;

// Throws instead of returning null, so each caller needs to run it inside a try block; the catch
// there covers a closed store and a failing one alike.
Preferences& StorageService::prefs() const {
    if (!m_preferences) {
        throw std::logic_error("the preferences store is not open");
    }
    return *m_preferences;
}

// Nothing means the setting is missing, the store is closed or the read failed; the last two are
// logged.
std::optional<QString> StorageService::readString(const char* name) const {
    try {
        return prefs().getString(key(name));
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать настройку ") + key(name),
                   std::current_exception());
        return std::nullopt;
    }
}

// Writes only a changed value.
void StorageService::saveString(const char* name, const QString& value) {
    // The limit is inclusive: 16 * 1024 = 16384 characters are saved, 16385 are not. A refused
    // value leaves the previously stored one in place.
    if (value.size() > kMaxSettingLength) {
        if (m_deps.logger) {
            m_deps.logger->error(
                QStringLiteral("Настройка не сохранена: значение слишком длинное: ") + key(name),
                QStringLiteral("%1 characters, over %2").arg(value.size()).arg(kMaxSettingLength));
        }
        return;
    }
    try {
        // A missing setting compares unequal to any text, so even an empty value is written the
        // first time.
        if (prefs().getString(key(name)) != value) {
            prefs().setString(key(name), value);
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить настройку ") + key(name),
                   std::current_exception());
    }
}

// Takes a QString because the names of secrets can come from callers at run time, not only from
// the key constants.
void StorageService::removeIfPresent(const QString& name) {
    try {
        if (prefs().contains(name)) {
            prefs().remove(name);
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось удалить настройку ") + name,
                   std::current_exception());
    }
}

// Does nothing when a store is already set, including one given by initWith. The exceptions travel
// in the task, so a caller sees them on awaiting it.
QCoro::Task<> StorageService::init() {
    if (m_preferences) {
        co_return;
    }
    const QString base = m_deps.files->baseDirectory();
    if (base.isEmpty()) {
        throw PreferencesError("no application-support directory");
    }
    // The callback gets its own copy of the pointer and so does not depend on this service; the
    // logger has to outlive the opened store.
    FileLogger* logger = m_deps.logger;
    std::unique_ptr<JsonFilePreferences> opened =
        JsonFilePreferences::open(base + QLatin1Char('/') + key(kPreferencesFile),
                                  [logger](const QString& message, const QString& detail) {
                                      if (logger) {
                                          logger->error(message, detail);
                                      }
                                  });
    // Opening succeeded here, but with fresh settings, so this is only logged and init goes on.
    if (opened->keptAside() && m_deps.logger) {
        m_deps.logger->error(
            QStringLiteral("Файл настроек не прочитан, настройки начаты заново; прежний файл сохранён как ") +
                *opened->keptAside(),
            opened->refusal());
    }
    // m_owned keeps the store alive while m_preferences is the pointer everything uses; after
    // initWith only the second is set.
    m_owned = std::move(opened);
    m_preferences = m_owned.get();
}

// The store opened by init is destroyed first, so the argument must not be that one, and pointers
// handed out by preferences() before this call become invalid.
void StorageService::initWith(Preferences* preferences) {
    m_owned.reset();
    m_preferences = preferences;
}

QCoro::Task<std::optional<QString>> StorageService::getSessionId() {
    co_return readString(kSessionId);
}

QCoro::Task<> StorageService::saveSessionId(std::optional<QString> sessionId) {
    if (sessionId) {
        saveString(kSessionId, *sessionId);
    } else {
        removeIfPresent(key(kSessionId));
    }
    co_return;
}

QCoro::Task<std::optional<ThemeMode>> StorageService::getThemeMode() {
    const auto name = readString(kThemeMode);
    co_return name ? std::optional<ThemeMode>(themeModeFromName(*name)) : std::nullopt;
}

QCoro::Task<> StorageService::saveThemeMode(ThemeMode mode) {
    saveString(kThemeMode, themeModeName(mode));
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getLastSection() {
    co_return readString(kLastMainSection);
}

QCoro::Task<> StorageService::saveLastSection(QString sectionName) {
    saveString(kLastMainSection, sectionName);
    co_return;
}

// Checks are on unless false is stored: a missing value, a closed store and a failed read all give
// true.
QCoro::Task<bool> StorageService::getAutoCheckUpdates() {
    try {
        co_return prefs().getBool(key(kAutoCheckUpdates)).value_or(true);
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать настройку автообновления"),
                   std::current_exception());
    }
    co_return true;
}

QCoro::Task<> StorageService::saveAutoCheckUpdates(bool enabled) {
    try {
        // A missing value differs from both true and false.
        if (prefs().getBool(key(kAutoCheckUpdates)) != enabled) {
            prefs().setBool(key(kAutoCheckUpdates), enabled);
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить настройку автообновления"),
                   std::current_exception());
    }
    co_return;
}

QCoro::Task<std::optional<QString>> StorageService::getWindowBounds() {
    co_return readString(kWindowBounds);
}

QCoro::Task<> StorageService::saveWindowBounds(QString bounds) {
    saveString(kWindowBounds, bounds);
    co_return;
}

// The secure store's value wins, and a plain copy in the preferences is used only when there is
// none. With no preferences store open, prefs() throws and the result is nothing, so init has to
// come first.
QCoro::Task<std::optional<QString>> StorageService::readSecretOf(QString name) {
    try {
        const auto secure = co_await m_deps.secrets->readChecked(name);
        const std::optional<QString> plain = prefs().getString(name);
        if (secure.value) {
            // A value the store did not take is no reason to drop the only durable copy.
            if (!secure.heldInMemory && prefs().contains(name)) {
                prefs().remove(name);
            }
            co_return secure.value;
        }
        // A store that failed to answer also gets here, not just one without the secret, so the
        // plain copy still serves the caller.
        if (!plain) {
            co_return std::nullopt;
        }
        // An earlier version's plain copy: into the secure store, and gone once it is there.
        const bool confirmed = co_await m_deps.secrets->write(name, *plain);
        // When the store refuses the secret, the plain copy stays. The secret is then also held in
        // memory, so later reads in this run report heldInMemory and keep the copy, and the next
        // run tries the move again.
        if (confirmed) {
            prefs().remove(name);
        }
        co_return plain;
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать секрет ") + name,
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> StorageService::writeSecretOf(QString name, std::optional<QString> value) {
    try {
        if (value) {
            // Whatever the outcome, a secret never goes to the preferences.
            co_await m_deps.secrets->write(name, *value);
        } else {
            co_await m_deps.secrets->remove(name);
        }
        // The plain copy goes even when the store did not take the new value. It holds an older
        // secret, which readSecretOf in a later run would move back into the secure store, undoing
        // this save or removal.
        removeIfPresent(name);
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить секрет ") + name,
                   std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> StorageService::getToken() {
    co_return co_await readSecretOf(key(kJwtToken));
}

QCoro::Task<> StorageService::saveToken(std::optional<QString> token) {
    co_await writeSecretOf(key(kJwtToken), std::move(token));
}

QCoro::Task<std::optional<QString>> StorageService::getConsumerKey() {
    co_return co_await readSecretOf(key(kConsumerKey));
}

QCoro::Task<> StorageService::saveConsumerKey(std::optional<QString> consumerKey) {
    co_await writeSecretOf(key(kConsumerKey), std::move(consumerKey));
}

QCoro::Task<std::optional<QString>> StorageService::readSecret(QString name) {
    co_return co_await readSecretOf(std::move(name));
}

QCoro::Task<std::optional<QString>> StorageService::readSecret() {
    co_return co_await readSecretOf(key(kSyncKey));
}

QCoro::Task<> StorageService::writeSecret(QString name, std::optional<QString> value) {
    co_await writeSecretOf(std::move(name), std::move(value));
}

QCoro::Task<> StorageService::writeSecret(std::optional<QString> value) {
    co_await writeSecretOf(key(kSyncKey), std::move(value));
}

QCoro::Task<> StorageService::clearAuthData() {
    // Started together (tasks run until their first wait), then awaited; one failing removal does
    // not keep the others from happening.
    QCoro::Task<> token = m_deps.secrets->remove(key(kJwtToken));
    QCoro::Task<> consumerKey = m_deps.secrets->remove(key(kConsumerKey));
    // The two secret names are listed as well because plain copies may remain under them; the next
    // getToken would otherwise bring a removed token back. This runs before either removal is
    // awaited, so it does not depend on how they end.
    for (const char* name : {kUser, kSessionId, kJwtToken, kConsumerKey}) {
        removeIfPresent(key(name));
    }
    co_await std::move(token);
    co_await std::move(consumerKey);
}

// An empty list stands for no projects and also for a load that threw; only the log tells them
// apart.
QCoro::Task<std::vector<Json>> StorageService::getApiDocumentationProjectsJson() {
    try {
        co_return co_await m_projectsFile.load();
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать проекты документации"),
                   std::current_exception());
    }
    co_return {};
}

// Wraps the JSON objects as items so that both asynchronous saves share one path and one error
// handler.
QCoro::Task<> StorageService::saveApiDocumentationProjectsJson(std::vector<Json> projects) {
    co_await saveApiDocumentationProjectItems(ApiDocsProjectsFile::itemsOf(std::move(projects)));
}

QCoro::Task<> StorageService::saveApiDocumentationProjectItems(ApiDocsProjectsFile::ItemList projects) {
    try {
        co_await m_projectsFile.save(std::move(projects));
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить проекты документации"),
                   std::current_exception());
    }
}

void StorageService::saveApiDocumentationProjectItemsNow(ApiDocsProjectsFile::ItemList projects) {
    try {
        m_projectsFile.saveNow(std::move(projects));
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить проекты документации"),
                   std::current_exception());
    }
}

// Tries three sources in order: the text of a save still running, the data file, then the old
// preference.
QCoro::Task<std::optional<QString>> StorageService::getFakerProject() {
    try {
        // The file may still hold the previous text at this point, so the newest one is answered
        // from memory.
        if (m_fakerSavesPending > 0) {
            // What was last handed over, copied: GCC 12 moves a member named in co_return.
            const QString pending = m_fakerPendingText;
            co_return pending;
        }
        const QString fileName = key(kFakerProjectFile);
        const auto file = co_await m_deps.files->readText(fileName, files::kMaxMockProjectBytes);
        if (file) {
            // The mock server cannot use a text that is not a JSON object and would soon save a
            // fresh project over it: keep what the user had.
            const auto unusable = [&] {
                // An empty or blank file has nothing worth keeping, so no copy is made of it.
                if (file->bytes.trimmed().isEmpty()) {
                    return false;
                }
                // Valid JSON is not enough: an array such as [1] parses but is not an object, and
                // so counts as unusable.
                const auto json = tryParseJson(std::string_view(file->bytes.constData(), file->bytes.size()));
                return !json || !json->is_object();
            };
            // Broken UTF-8 settles it without parsing. The copy is awaited before the text is
            // returned, so it is made before the caller can save over the file in response.
            if (!file->validUtf8 || unusable()) {
                co_await m_deps.files->keepUnreadableCopy(fileName, file->bytes);
            }
            co_return file->text;
        }
        // Reached when the file gave no text, whether it is missing or could not be read.
        const auto legacy = prefs().getString(key(kLegacyFakerProject));
        if (!legacy || legacy->isEmpty()) {
            co_return std::nullopt;
        }
        // The preference is removed only once the file holds the text; after a failed write it
        // stays, and the next read tries the move again.
        const bool moved = co_await m_deps.files->write(fileName, *legacy);
        if (moved) {
            prefs().remove(key(kLegacyFakerProject));
        }
        co_return legacy;
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать проект мок-сервера"),
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> StorageService::saveFakerProject(QString text) {
    // Both are set before the first wait, so a read during the write already sees this text. It is
    // a count because saves can overlap: with A and then B under way it is 2 and the pending text
    // is B; when A ends it is 1 and reads still give B; at 0 they go to the file.
    ++m_fakerSavesPending;
    m_fakerPendingText = text;
    // The destructor lowers the count on every way out, including an exception; a count left above
    // zero would keep reads on the pending text for good. It refers to a member, so the service
    // must outlive the save.
    struct Pending {
        int& count;
        ~Pending() { --count; }
    } pending{m_fakerSavesPending};
    try {
        const QString fileName = key(kFakerProjectFile);
        const bool written = co_await m_deps.files->write(fileName, text);
        if (written) {
            // An old preference left behind would come back as the project if the file later went
            // missing.
            removeIfPresent(key(kLegacyFakerProject));
        } else {
            // The fallback that getFakerProject reads when there is no file; saveString's length
            // limit applies to it.
            saveString(kLegacyFakerProject, text);
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить проект мок-сервера"),
                   std::current_exception());
    }
}

} // namespace velmora
