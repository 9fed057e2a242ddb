#pragma once
// The mock server on 127.0.0.1: each request is decoded, answered by the engine over the
// project current at that moment, held for the answer's delay without holding anything else
// back, written with the cross-origin headers, and logged once when it ends. Connections and the
// log live on the owner's thread, where a request is answered too unless its work is large
// enough to gain from a small pool of worker threads (a large body, a pattern to search, many
// values to make).

#include "models/faker/faker_request_log.h"
#include "platform/http/http_server.h"
#include "platform/time/ui_timers.h"
#include "services/faker/faker_engine.h"

#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace velmora {

// A failure to bind, with the system's text ("Address already in use").
class FakerServerStartError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

inline constexpr int kFakerWorkerThreads = 4;
// Requests with bodies up to this size may be answered on the server's thread.
inline constexpr qsizetype kFakerOwnerBodyBytes = 64 * 1024;
// A request tried on the server's thread makes at most this many values (and bytes); one that
// needs more is done over on the pool.
inline constexpr qint64 kFakerOwnerValues = 1000;
inline constexpr qint64 kFakerOwnerBytes = 256 * 1024;

// Where requests are answered: as their work says (the server's own thread or its pool), or all
// on one of them (tests run every answer through each
// path; measurements compare them).
enum class FakerServerPaths : quint8 { byPlan, owner, pool };

class FakerServer : public QObject {
    Q_OBJECT

public:
    // The clock times the log's durations and the engine's dates and ranks the connections at
    // the cap; the answers' delays wait on the timers.
    explicit FakerServer(QObject* parent = nullptr, FakerEngine::SeedSource seeds = {},
                         const Clock& clock = Clock::system(), UiTimers& timers = UiTimers::system());
    ~FakerServer() override;

    // Listens on 127.0.0.1:port (0 picks a free port) and serves the project the getter gives at
    // each request. Does nothing when started; throws FakerServerStartError when binding fails.
    void start(int port, FakerEngine::ProjectGetter project);
    // Stops at once: open connections are cut, requests waiting for their delay are logged.
    void stop();
    // stop(), and no log entries from now on.
    void dispose();

    std::optional<int> port() const;
    bool isRunning() const { return m_engine != nullptr; }

    // Time-outs and limits of the connections of the next start; the body limit stays 1 MiB.
    void setConnectionOptions(const HttpConnectionOptions& options);
    void setPaths(FakerServerPaths paths) { m_paths = paths; }

    // Connections open now.
    qsizetype connectionCount() const { return m_http != nullptr ? m_http->connectionCount() : 0; }

signals:
    // One entry per request, delivered on a later turn of the event loop.
    void requestLogged(const velmora::FakerRequestLog& entry);

private:
    struct Exchange;
    struct Evaluated {
        FakerEngineResult result;
        std::optional<QString> failure; // answered as a 500
        std::optional<QString> refusal; // answered as a 400
        bool overBudget = false;        // the budget given ran out: to be done over with the whole one
    };
    void onRequest(HttpServerConnection* connection, HttpRequest request);
    // The request decoded and answered; touches nothing of the server, so it runs on any thread.
    // With a budget smaller than the whole one, running out of it is no failure: overBudget.
    static Evaluated evaluate(const FakerEngine& engine, const FakerEngine::Dispatch& dispatch,
                              const HttpRequest& request, const QByteArray& peer,
                              std::optional<FakerGenerationBudget> attempt = std::nullopt);
    void onEvaluated(const std::shared_ptr<Exchange>& exchange, const Evaluated& evaluated);
    void send(const std::shared_ptr<Exchange>& exchange, const HttpResponse& response);
    void log(const std::shared_ptr<Exchange>& exchange);
    void publishLogs();

    FakerEngine::SeedSource m_seeds;
    const Clock* m_clock;
    UiTimers* m_timers;
    HttpConnectionOptions m_options;
    FakerServerPaths m_paths = FakerServerPaths::byPlan;
    std::shared_ptr<const FakerEngine> m_engine;
    HttpServer* m_http = nullptr;
    bool m_disposed = false;
    QList<FakerRequestLog> m_pendingLogs;
    QThreadPool m_pool;
};

} // namespace velmora

Q_DECLARE_METATYPE(velmora::FakerRequestLog)
