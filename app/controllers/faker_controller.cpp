/*
 * Holds the mock server's project, runs the server on it and saves it after edits. Edits change
 * the project in place, then ask for a delayed save and a coalesced changed signal. Until
 * initialize() has finished, an edit is only remembered as wanting a save, so the default project
 * cannot overwrite the stored one before it is read. The server gets the project through a
 * callback into this object, so it must be disposed of before the object's members go.
 */
#include "controllers/faker_controller.h"

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "services/faker/faker_types.h"
#include "services/storage/storage_service.h"
#include "utils/file_logger.h"

#include <QPointer>

namespace velmora {

const FakerTypeCatalog& FakerController::types() {
    return fakerTypeCatalog();
}

// The default initialisers of the server and the save delay dereference the clock and timers in
// m_deps, so both pointers must be set, and m_deps must stay declared before those members.
FakerController::FakerController(Dependencies deps, QObject* parent) : QObject(parent), m_deps(deps) {}

FakerController::~FakerController() {
    // The delay and the server both hold callbacks into this object, so they are shut down here,
    // while the project is still alive.
    m_saveDelay.stop();
    m_server.dispose();
}

void FakerController::notify() {
    m_notify.request();
}

void FakerController::projectChanged() {
    scheduleSave();
    notify();
}

QCoro::Task<> FakerController::initialize() {
    if (m_initialized) {
        co_return;
    }
    // Set before the first wait, so a second call made during the load returns at once instead of
    // loading twice. Such a caller has to watch loaded() or isLoaded() to know when the project is
    // there.
    m_initialized = true;
    QPointer<FakerController> self(this);
    std::optional<QString> text;
    if (m_deps.storage) {
        text = co_await m_deps.storage->getFakerProject();
        if (!self) {
            co_return;
        }
    }
    bool replaced = false;
    // A missing or blank file is the normal first run: the default project stays and nothing is
    // reported.
    if (text && !text->trimmed().isEmpty()) {
        const std::optional<Json> json = tryParseJson(*text);
        if (!json) {
            reportUnusableProject(QStringLiteral("файл не является JSON"));
        } else if (!json->is_object()) {
            reportUnusableProject(QStringLiteral("в файле не объект JSON"));
        } else {
            m_project = FakerProject::fromJson(*json);
            replaced = true;
        }
    }
    // Must come before scheduleSave() below, which would otherwise only set m_saveWanted again and
    // start no delay.
    m_loaded = true;
    connect(&m_server, &FakerServer::requestLogged, this, &FakerController::onLog);
    if (replaced) {
        // Edits made to the default project before the stored one arrived are gone with it.
        m_saveWanted = false;
    } else if (m_saveWanted) {
        // Nothing stored took the default project's place, so edits made to it during the load are
        // kept and saved now.
        scheduleSave();
    }
    emit loaded();
    notify();
}

void FakerController::reportUnusableProject(const QString& why) {
    // The storage keeps a copy of the file beside it before the first save replaces it.
    if (m_deps.logger) {
        m_deps.logger->error(QStringLiteral("Проект фейкера не прочитан (") + why +
                             QStringLiteral("); его копия сохранена рядом с ") +
                             QString::fromLatin1(StorageService::kFakerProjectFile) +
                             QStringLiteral(", открыт новый проект"));
    }
}

void FakerController::startServer() {
    if (isRunning() || m_starting) {
        return;
    }
    const qint64 port = m_project.port;
    // setPort() accepts any number; the range is enforced only here. Port 80 ends in the error,
    // while 1024 and 65535 themselves are accepted. The check also guarantees that the value fits
    // the int passed to start().
    if (port < kMinPort || port > kMaxPort) {
        m_error = QStringLiteral("Порт должен быть в диапазоне 1024–65535");
        notify();
        return;
    }
    m_starting = true;
    m_error.reset();
    notify();
    try {
        // The callback returns the project as it is at the moment of each call, so edits reach a
        // running server without a restart.
        m_server.start(static_cast<int>(port), [this] { return m_project; });
    } catch (const FakerServerStartError& e) {
        const QString message = e.text().trimmed();
        // A blank reason falls back to naming the port, so the user never sees a message that ends
        // at the colon.
        m_error = message.isEmpty()
                      ? QStringLiteral("Не удалось запустить сервер на порту ") + QString::number(port)
                      : QStringLiteral("Не удалось запустить сервер: ") + message;
    } catch (...) {
        m_error = QStringLiteral("Не удалось запустить сервер: ") +
                  userTextLogged(m_deps.logger, QStringLiteral("Не удалось запустить мок-сервер"),
                                 std::current_exception());
    }
    m_starting = false;
    notify();
}

void FakerController::stopServer() {
    if (!isRunning()) {
        return;
    }
    try {
        m_server.stop();
    } catch (...) {
        // A failed stop leaves nothing to show, only the log entry.
        logFailure(m_deps.logger, QStringLiteral("Не удалось остановить мок-сервер"),
                   std::current_exception());
    }
    notify();
}

void FakerController::setPort(qint64 port) {
    if (port == m_project.port) {
        return;
    }
    // A running server is not restarted here; startServer() reads the port when it is next called.
    m_project.port = port;
    scheduleSave();
    notify();
}

void FakerController::selectRoute(const QString& routeId) {
    // The id is not checked: for an unknown one selectedRoute() returns null. The selection is not
    // part of the project, so no save is scheduled.
    m_selectedRouteId = routeId;
    notify();
}

// An unknown group id falls back to the ungrouped routes, so a route added to a group that has
// just been removed still lands in the project.
QList<FakerRoute>& FakerController::bucket(const std::optional<QString>& groupId) {
    if (groupId) {
        if (FakerGroup* group = findGroup(*groupId)) {
            return group->routes;
        }
    }
    return m_project.routes;
}

// The pointer leads into the project's own list; adding or removing groups can invalidate it, so
// it must not be kept across such a change.
FakerGroup* FakerController::findGroup(const QString& groupId) {
    for (FakerGroup& group : m_project.groups) {
        if (group.id == groupId) {
            return &group;
        }
    }
    return nullptr;
}

FakerRoute* FakerController::findRoute(const std::optional<QString>& routeId) {
    if (!routeId) {
        return nullptr;
    }
    for (FakerRoute& route : m_project.routes) {
        if (route.id == *routeId) {
            return &route;
        }
    }
    for (FakerGroup& group : m_project.groups) {
        for (FakerRoute& route : group.routes) {
            if (route.id == *routeId) {
                return &route;
            }
        }
    }
    return nullptr;
}

std::optional<QString> FakerController::groupIdOf(const QString& routeId) const {
    for (const FakerGroup& group : m_project.groups) {
        for (const FakerRoute& route : group.routes) {
            if (route.id == routeId) {
                return group.id;
            }
        }
    }
    return std::nullopt;
}

QString FakerController::addRoute(const std::optional<QString>& groupId) {
    FakerRoute route(QStringLiteral("GET"), QStringLiteral("Новый роут"), QStringLiteral("/new"));
    // Read before the route is moved into the list; after the move the local object must not be
    // relied on.
    const QString id = route.id;
    bucket(groupId).append(std::move(route));
    m_selectedRouteId = id;
    projectChanged();
    return id;
}

void FakerController::duplicateRoute(const QString& routeId) {
    const FakerRoute* original = findRoute(routeId);
    if (!original) {
        return;
    }
    // Copied out before the append, which may reallocate the very list that original points into.
    FakerRoute copy = original->copy();
    copy.name += QStringLiteral(" (копия)");
    // Lookups return the first route with a matching id, so the copy needs its own id to be
    // reachable.
    copy.id = fakerNewId();
    const QString id = copy.id;
    bucket(groupIdOf(routeId)).append(std::move(copy));
    m_selectedRouteId = id;
    projectChanged();
}

void FakerController::removeRoute(const QString& routeId) {
    // For an unknown id groupIdOf() gives none and this is the ungrouped list; nothing matches
    // there, and the method returns without a save or a signal.
    QList<FakerRoute>& list = bucket(groupIdOf(routeId));
    const auto removed = list.removeIf([&](const FakerRoute& r) { return r.id == routeId; });
    if (removed == 0) {
        return;
    }
    if (m_selectedRouteId == routeId) {
        m_selectedRouteId.reset();
    }
    projectChanged();
}

QString FakerController::addGroup(const QString& name) {
    FakerGroup group(name);
    const QString id = group.id;
    m_project.groups.append(std::move(group));
    m_currentGroupId = id;
    projectChanged();
    return id;
}

void FakerController::renameGroup(const QString& groupId, const QString& name) {
    if (FakerGroup* group = findGroup(groupId)) {
        group->name = name;
        projectChanged();
    }
}

void FakerController::removeGroup(const QString& groupId) {
    // The group's routes are stored inside it and are removed with it.
    const auto removed = m_project.groups.removeIf([&](const FakerGroup& g) { return g.id == groupId; });
    if (removed == 0) {
        return;
    }
    if (m_currentGroupId == groupId) {
        m_currentGroupId.reset();
    }
    projectChanged();
}

void FakerController::touch() {
    projectChanged();
}

void FakerController::clearLogs() {
    m_logs.clear();
    emit logsCleared();
    notify();
}

void FakerController::onLog(const FakerRequestLog& entry) {
    m_logs.prepend(entry);
    // The new entry is already at the front, so cutting the tail drops the oldest: with 100
    // entries kept, the 101st arrival makes 101 and the resize brings it back to 100.
    if (m_logs.size() > kMaxLogs) {
        m_logs.resize(kMaxLogs);
    }
    emit logAdded(entry);
    notify();
}

void FakerController::scheduleSave() {
    if (!m_loaded) {
        m_saveWanted = true;
        return;
    }
    m_saveDelay.start(std::chrono::milliseconds(kSaveDelayMs));
}

void FakerController::save() {
    if (m_deps.storage) {
        // The project is turned into text before the write is detached, so later edits do not
        // change what this save writes. No caller waits for the result.
        async::detach(m_deps.storage->saveFakerProject(writeJsonQ(m_project.toJson())));
    }
}

} // namespace velmora
