#include "services/faker/faker_server.h"

#include "platform/json/json_utf8.h"
#include "services/faker/faker_http_answers.h"
#include "services/faker/faker_request_decoding.h"

#include <QPointer>

#include <climits>
#include <utility>

namespace velmora {

struct FakerServer::Exchange {
    QPointer<HttpServerConnection> connection;
    HttpRequest request;
    std::chrono::microseconds started{};
    QString method;
    QString path;
    int status = 0;
    bool logged = false;
    std::unique_ptr<UiTimers::Handle> delay;
    QMetaObject::Connection onClosed;
};

FakerServer::FakerServer(QObject* parent, FakerEngine::SeedSource seeds, const Clock& clock, UiTimers& timers)
    : QObject(parent), m_seeds(std::move(seeds)), m_clock(&clock), m_timers(&timers) {
    m_options.limits.maxBodyBytes = kFakerBodyLimit;
    m_pool.setMaxThreadCount(kFakerWorkerThreads);
    qRegisterMetaType<FakerRequestLog>();
}

FakerServer::~FakerServer() {
    m_disposed = true;
    stop();
    // Requests not begun are dropped; those running end within their budgets.
    m_pool.clear();
    m_pool.waitForDone();
}

void FakerServer::setConnectionOptions(const HttpConnectionOptions& options) {
    m_options = options;
    m_options.limits.maxBodyBytes = kFakerBodyLimit;
}

void FakerServer::start(int port, FakerEngine::ProjectGetter project) {
    if (m_engine) {
        return;
    }
    auto* http = new HttpServer(
        m_options, [this](HttpServerConnection* c, HttpRequest r) { onRequest(c, std::move(r)); }, this,
        *m_clock);
    if (port < 0 || port > 65535) {
        delete http;
        throw FakerServerStartError(QStringLiteral("Invalid port ") + QString::number(port));
    }
    if (const auto error = http->listen(static_cast<quint16>(port))) {
        delete http;
        throw FakerServerStartError(*error);
    }
    m_http = http;
    m_engine = std::make_shared<const FakerEngine>(std::move(project), m_seeds, *m_clock);
}

void FakerServer::stop() {
    m_engine.reset();
    if (m_http != nullptr) {
        HttpServer* http = m_http;
        m_http = nullptr;
        http->close(); // cuts the connections; their waiting requests log now
        http->deleteLater();
    }
}

void FakerServer::dispose() {
    stop();
    m_disposed = true;
}

std::optional<int> FakerServer::port() const {
    if (m_http == nullptr) {
        return std::nullopt;
    }
    return m_http->port();
}

void FakerServer::onRequest(HttpServerConnection* connection, HttpRequest request) {
    auto exchange = std::make_shared<Exchange>();
    exchange->started = m_clock->steady();
    exchange->connection = connection;
    exchange->method = QString::fromLatin1(request.method);
    const QByteArray path = targetPath(request.target);
    exchange->path = textOfUtf8(std::string_view(path.constData(), static_cast<size_t>(path.size())));
    exchange->request = std::move(request);
    const HttpRequest& req = exchange->request;

    if (!m_engine) {
        send(exchange, fakerUnavailableAnswer());
        return;
    }
    if (req.bodyTooLarge) {
        send(exchange, fakerTooLargeAnswer(req));
        return;
    }
    // A body that could not be read (too slow, broken chunks, a coding we do not read): the
    // connection closes after this answer.
    if (!req.bodyError.isEmpty()) {
        send(exchange, fakerFailureAnswer(req, QString::fromUtf8(req.bodyError)));
        return;
    }
    // The route is found here, where the project lives. The rest is done where it is cheapest:
    // here, on the thread that reads and writes the connection, unless the work is large enough
    // to gain from the pool. A hand-over costs more than the whole of a small request on any
    // number of cores, so a request with a small body and a route with no pattern to search is
    // tried here with a small budget of values; one that runs out of it (long lists, deep
    // objects), and every other, goes to the pool, so a costly request holds up neither this
    // thread nor other requests.
    FakerEngine::Dispatch dispatch;
    try {
        dispatch = m_engine->dispatch(exchange->method, exchange->path);
    } catch (const FakerEngineError& e) {
        send(exchange, fakerBadRequestAnswer(req, e.text()));
        return;
    } catch (...) {
        // The client reads the failure in the answer.
        send(exchange, fakerFailureAnswer(req, failureDetail(std::current_exception())));
        return;
    }
    const QByteArray peer = connection->peerAddress();
    if (m_paths == FakerServerPaths::owner) {
        onEvaluated(exchange, evaluate(*m_engine, dispatch, req, peer));
        return;
    }
    if (m_paths == FakerServerPaths::byPlan && req.body.size() <= kFakerOwnerBodyBytes &&
        (!dispatch.found || dispatch.found->plan->answersOnOwner)) {
        const Evaluated tried = evaluate(*m_engine, dispatch, req, peer,
                                         FakerGenerationBudget(kFakerOwnerValues, kFakerOwnerBytes));
        if (!tried.overBudget) {
            onEvaluated(exchange, tried);
            return;
        }
    }
    std::shared_ptr<const FakerEngine> engine = m_engine;
    QPointer<FakerServer> self(this);
    m_pool.start([self, engine, exchange, peer, dispatch = std::move(dispatch)] {
        auto evaluated = std::make_shared<Evaluated>(evaluate(*engine, dispatch, exchange->request, peer));
        // The pool is drained before the server goes, so self is alive here; the call is queued to
        // its thread and dropped if it goes meanwhile.
        QMetaObject::invokeMethod(
            self.data(),
            [self, exchange, evaluated] {
                if (self) {
                    self->onEvaluated(exchange, *evaluated);
                }
            },
            Qt::QueuedConnection);
    });
}

FakerServer::Evaluated FakerServer::evaluate(const FakerEngine& engine, const FakerEngine::Dispatch& dispatch,
                                             const HttpRequest& request, const QByteArray& peer,
                                             std::optional<FakerGenerationBudget> attempt) {
    Evaluated evaluated;
    try {
        evaluated.result = engine.answer(dispatch, fakerRequestData(request, peer),
                                         attempt.value_or(FakerGenerationBudget()));
    } catch (const FakerBudgetExceeded&) {
        if (attempt) {
            evaluated.overBudget = true;
        } else {
            evaluated.failure = failureDetail(std::current_exception());
        }
    } catch (const FakerBadRequestError& e) {
        evaluated.refusal = e.text();
    } catch (...) {
        evaluated.failure = failureDetail(std::current_exception()); // answered as a 500
    }
    return evaluated;
}

void FakerServer::onEvaluated(const std::shared_ptr<Exchange>& exchange, const Evaluated& evaluated) {
    if (evaluated.failure) {
        send(exchange, fakerFailureAnswer(exchange->request, *evaluated.failure));
        return;
    }
    if (evaluated.refusal) {
        send(exchange, fakerBadRequestAnswer(exchange->request, *evaluated.refusal));
        return;
    }
    const FakerEngineResult& result = evaluated.result;
    auto answer = [this, exchange, result] {
        try {
            send(exchange, fakerAnswerFor(result, exchange->request));
        } catch (...) {
            send(exchange, fakerFailureAnswer(exchange->request, failureDetail(std::current_exception())));
        }
    };
    // A connection cut while the request was evaluated has nothing left to wait for.
    if (result.delayMs <= 0 || !exchange->connection) {
        answer();
        return;
    }
    // The answer waits on a timer; a connection cut meanwhile ends the request with the status it
    // was going to get.
    exchange->status = static_cast<int>(std::clamp<qint64>(result.status, INT_MIN, INT_MAX));
    exchange->onClosed = connect(exchange->connection.data(), &HttpServerConnection::closed, this,
                                 [this, exchange] { log(exchange); });
    exchange->delay = m_timers->start(std::chrono::milliseconds(std::min<qint64>(result.delayMs, INT_MAX)),
                                      [exchange, answer] {
                                          // Inactive while the answer goes out (logging it cancels
                                          // the wait).
                                          const auto fired = std::move(exchange->delay);
                                          answer();
                                      });
}

void FakerServer::send(const std::shared_ptr<Exchange>& exchange, const HttpResponse& response) {
    exchange->status = response.status;
    // Logged before the write: writing may go on to answer pipelined requests behind this one.
    log(exchange);
    if (exchange->connection) {
        exchange->connection->respond(response);
    }
}

void FakerServer::log(const std::shared_ptr<Exchange>& exchange) {
    if (exchange->logged) {
        return;
    }
    exchange->logged = true;
    exchange->delay.reset();
    disconnect(exchange->onClosed);
    if (m_disposed) {
        return;
    }
    // Entries of one turn of the event loop go out together on the next one.
    if (m_pendingLogs.isEmpty()) {
        QMetaObject::invokeMethod(this, &FakerServer::publishLogs, Qt::QueuedConnection);
    }
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->steady() - exchange->started);
    m_pendingLogs.append({exchange->method, exchange->path, exchange->status, took.count()});
}

void FakerServer::publishLogs() {
    const QList<FakerRequestLog> entries = std::exchange(m_pendingLogs, {});
    for (const FakerRequestLog& entry : entries) {
        if (m_disposed) {
            return;
        }
        emit requestLogged(entry);
    }
}

} // namespace velmora
