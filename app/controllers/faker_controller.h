#pragma once
// The mock server's one owner of state for the whole run: the project (edited in place by the
// section's views, then touched), the loopback server that reads it at every request, the request
// log, the selected route, the group that receives new routes and the last start failure. The
// project is saved 400 ms after the last edit. Views are rebuilt when the section is shown again;
// this object is not, so a started server keeps serving while other sections are shown.

#include "models/faker/faker_models.h"
#include "models/faker/faker_type_catalog.h"
#include "platform/async/turn_coalescer.h"
#include "platform/time/clock.h"
#include "platform/time/ui_timers.h"
#include "services/faker/faker_server.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <optional>

namespace velmora {

class FileLogger;
class StorageService;

class FakerController : public QObject {
    Q_OBJECT

public:
    static constexpr int kSaveDelayMs = 400;
    static constexpr int kMaxLogs = 100;
    static constexpr int kMinPort = 1024;
    static constexpr int kMaxPort = 65535;

    struct Dependencies {
        // Where the project is read from and saved to; without it nothing is read or saved.
        StorageService* storage = nullptr;
        // Where a stored project that cannot be used is reported.
        FileLogger* logger = nullptr;
        // The save's wait and the server's answer delays run on them.
        UiTimers* timers = &UiTimers::system();
        // The request log's durations and the generated dates read it.
        const Clock* clock = &Clock::system();
    };

    explicit FakerController(Dependencies deps, QObject* parent = nullptr);
    ~FakerController() override;

    // Edited in place by the views, which then call touch().
    FakerProject& project() { return m_project; }
    const FakerProject& project() const { return m_project; }
    const std::optional<QString>& selectedRouteId() const { return m_selectedRouteId; }
    const std::optional<QString>& currentGroupId() const { return m_currentGroupId; }
    const std::optional<QString>& error() const { return m_error; }
    bool isStarting() const { return m_starting; }
    bool isRunning() const { return m_server.isRunning(); }
    std::optional<int> runningPort() const { return m_server.port(); }
    // Newest first, at most kMaxLogs.
    const QList<FakerRequestLog>& logs() const { return m_logs; }
    bool isLoaded() const { return m_loaded; }
    // The value types the rules can name, for the views that show and pick them.
    static const FakerTypeCatalog& types();

    // The route with the id, ungrouped routes first, then the groups in order; null when none.
    FakerRoute* findRoute(const std::optional<QString>& routeId);
    FakerRoute* selectedRoute() { return findRoute(m_selectedRouteId); }
    FakerGroup* findGroup(const QString& groupId);
    // The id of the group that holds the route, or none for an ungrouped one.
    std::optional<QString> groupIdOf(const QString& routeId) const;

    // Loads the stored project once per run (later calls return at once).
    QCoro::Task<> initialize();
    void startServer();
    void stopServer();
    void setPort(qint64 port);
    void selectRoute(const QString& routeId);
    // The new route's id.
    QString addRoute(const std::optional<QString>& groupId);
    void duplicateRoute(const QString& routeId);
    void removeRoute(const QString& routeId);
    // The new group's id.
    QString addGroup(const QString& name);
    void renameGroup(const QString& groupId, const QString& name);
    void removeGroup(const QString& groupId);
    // A route or rule was changed in place.
    void touch();
    void clearLogs();

    FakerServer& server() { return m_server; }

signals:
    // Anything changed; at most once per turn of the event loop.
    void changed();
    // The stored project has replaced the default one (or there was none).
    void loaded();
    // One entry went in at the top of the log (the oldest beyond kMaxLogs dropped).
    void logAdded(const velmora::FakerRequestLog& entry);
    void logsCleared();

private:
    void notify();
    void projectChanged();
    void scheduleSave();
    void save();
    void onLog(const FakerRequestLog& entry);
    QList<FakerRoute>& bucket(const std::optional<QString>& groupId);
    void reportUnusableProject(const QString& why);

    Dependencies m_deps;
    FakerProject m_project;
    FakerServer m_server{nullptr, {}, *m_deps.clock, *m_deps.timers};
    std::optional<QString> m_selectedRouteId;
    std::optional<QString> m_currentGroupId;
    std::optional<QString> m_error;
    bool m_starting = false;
    QList<FakerRequestLog> m_logs;
    UiDelay m_saveDelay{*m_deps.timers, [this] { save(); }};
    bool m_initialized = false;
    bool m_loaded = false;
    bool m_saveWanted = false; // an edit came before the load ended
    async::TurnCoalescer m_notify{this, [this] { emit changed(); }};
};

} // namespace velmora
