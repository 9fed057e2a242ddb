// The records the storage service keeps through their owners' JSON: the user and the
// documentation projects.

#include "models/api_docs/api_docs_json_read.h"
#include "platform/async/background.h"
#include "services/api_docs/api_docs_projects_file.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"
#include "utils/file_logger.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>

namespace velmora {

namespace {

// The user as stored: without the consumer key, which lives in the secure store.
QString storedUserText(const User& user) {
    Json json = user.toJson();
    json.erase("consumerKey");
    return QString::fromStdString(writeJson(json, JsonStyle::Compact));
}

} // namespace

QCoro::Task<std::optional<User>> StorageService::getUser() {
    try {
        Preferences* prefs = preferences();
        if (!prefs) {
            co_return std::nullopt;
        }
        const auto text = prefs->getString(QString::fromLatin1(kUser));
        if (!text) {
            co_return std::nullopt;
        }
        const auto json = tryParseJson(*text);
        if (!json || !json->is_object()) {
            co_return std::nullopt;
        }
        User user = User::fromJson(*json);
        const std::optional<QString> secureKey = co_await getConsumerKey();
        if (user.consumerKey) {
            // An earlier version kept the key in the clear here: it goes to the secure store, and
            // leaves this text once the store holds it.
            bool held = secureKey.has_value();
            if (!held) {
                const QString name = QString::fromLatin1(kConsumerKey);
                held = co_await m_deps.secrets->write(name, *user.consumerKey);
            }
            if (held) {
                prefs->setString(QString::fromLatin1(kUser), storedUserText(user));
            }
        }
        if (secureKey) {
            user.consumerKey = secureKey;
        }
        co_return user;
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать пользователя"),
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> StorageService::saveUser(User user) {
    try {
        if (Preferences* prefs = preferences()) {
            const QString text = storedUserText(user);
            if (text.size() > kMaxSettingLength) {
                if (m_deps.logger) {
                    m_deps.logger->error(QStringLiteral("Не удалось сохранить пользователя"),
                                         QStringLiteral("the record takes %1 characters, over %2")
                                             .arg(text.size())
                                             .arg(kMaxSettingLength));
                }
            } else if (prefs->getString(QString::fromLatin1(kUser)) != text) {
                prefs->setString(QString::fromLatin1(kUser), text);
            }
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить пользователя"),
                   std::current_exception());
    }
    co_return;
}

namespace {

struct ConvertedProjects {
    QList<ApiDocumentationProject> projects;
    apidocs::SharedTexts texts; // across the projects, dropped with the read
    std::exception_ptr skipped; // the first project that could not be read
};

} // namespace

QCoro::Task<QList<ApiDocumentationProject>> StorageService::getApiDocumentationProjects() {
    ConvertedProjects converted;
    bool loaded = false;
    try {
        // The file's projects are read straight into their model. A list from elsewhere comes as
        // JSON: each project is converted as soon as it is read, off the UI thread, and its JSON
        // freed right after, so that the whole tree is never held beside the list.
        const bool stands = co_await m_projectsFile.load(
            [&converted](Json&& item) {
                try {
                    const apidocs::SharedTexts::Use use(converted.texts);
                    converted.projects.append(ApiDocumentationProject::fromJson(item));
                } catch (...) {
                    // Logged and kept aside below, on the UI thread.
                    if (!converted.skipped) {
                        converted.skipped = std::current_exception();
                    }
                }
            },
            [&converted](QList<ApiDocumentationProject>&& projects) {
                converted.projects = std::move(projects);
            });
        if (!stands) {
            co_return {};
        }
        loaded = true;
        if (converted.skipped) {
            logFailure(m_deps.logger, QStringLiteral("Проект документации не прочитан и пропущен"),
                       converted.skipped);
            co_await m_projectsFile.keepCopyOfFile();
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось прочитать проекты документации"),
                   std::current_exception());
        if (!loaded) {
            converted.projects.clear();
        }
    }
    co_return std::move(converted.projects);
}

QCoro::Task<> StorageService::saveApiDocumentationProjects(QList<ApiDocumentationProject> projects) {
    std::vector<Json> items;
    try {
        items.reserve(size_t(projects.size()));
        for (const ApiDocumentationProject& project : projects) {
            items.push_back(project.toJson());
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось подготовить проекты документации к сохранению"),
                   std::current_exception());
        co_return;
    }
    co_await saveApiDocumentationProjectsJson(std::move(items));
}

} // namespace velmora
