/*
 * Runs a documented request from building to response and reports its progress as an ordered
 * series of events. Starting a run copies the inputs into an object of its own, whose coroutine
 * prepares the URL, headers and body and then hands them to an HTTP client. Client signals become
 * events in a pending list, which the event loop delivers once a listener is set, so listening
 * after the start loses nothing. A done or failed event ends the series, and nothing is accepted
 * after it or after a cancel. The handle owns the run, and destroying or cancelling it closes the
 * client and discards undelivered events.
 */
#include "services/request_runner/request_runner_service.h"

#include "platform/async/async.h"
#include "platform/system/large_pages.h"
#include "platform/time/clock.h"
#include "utils/version.h"

namespace velmora {

namespace {

// Used twice in onFinished: the body must be no larger than this, and the unused reservation must
// exceed it, before the buffer is shrunk. Shrinking copies the body, so larger ones keep their
// buffer.
constexpr qsizetype kSqueezeBelow = 1024 * 1024;

// Request errors join the kind that execute gives to failures while building. With no default
// label, compilers can warn when an enumerator is added and not handled.
RequestRunError::Kind kindOf(HttpClientError::Kind kind) {
    switch (kind) {
    case HttpClientError::Kind::Socket:
        return RequestRunError::Kind::Socket;
    case HttpClientError::Kind::Tls:
        return RequestRunError::Kind::Tls;
    case HttpClientError::Kind::Protocol:
        return RequestRunError::Kind::Protocol;
    case HttpClientError::Kind::Request:
        break;
    }
    return RequestRunError::Kind::Other;
}

} // namespace

// One run: builds the request, sends it through a client of its own and keeps its events until
// they are delivered. Owned by its handle.
class RequestRun : public QObject {
public:
    // Held by value because the coroutine reads it after suspending, when the caller's objects may
    // no longer exist.
    struct Input {
        ApiRequestDefinition request;
        ApiDocumentationProject project;
        QString bodyText;
        OrderedStringMap pathValues;
        OrderedStringMap queryValues;
    };

    // m_clock is bound from m_dependencies rather than from the moved-from parameter, so
    // m_dependencies has to stay declared before it.
    RequestRun(RequestRunnerService::Dependencies dependencies, Input input)
        : m_dependencies(std::move(dependencies)), m_input(std::move(input)),
          m_clock(m_dependencies.clock ? *m_dependencies.clock : Clock::system()) {}

    void start() { async::detach(execute()); }

    // Events that arrived earlier are waiting in m_pending and get scheduled here. Destroying the
    // context cancels the run, so the callback is not called for an object that is gone; with a
    // null context the caller has to cancel in time.
    void listen(QObject* context, std::function<void(const RequestRunEvent&)> onEvent) {
        m_onEvent = std::move(onEvent);
        if (context) {
            connect(context, &QObject::destroyed, this, [this] { cancel(); });
        }
        scheduleDelivery();
    }

    // Ends silently, with no event of its own. The flag is set before the client is closed so that
    // whatever closing triggers is refused by push.
    void cancel() {
        m_cancelled = true;
        m_pending.clear();
        closeClient();
    }

    // Turns false as soon as the final event is queued, which can be before the listener has
    // received it.
    bool isRunning() const { return !m_ended && !m_cancelled; }

private:
    QCoro::Task<> execute();
    void send(HttpClientRequest request, QList<QByteArray> credentialHeaders);
    void onBody(QByteArrayView bytes);
    void onFinished();
    void emitEvent(RequestStage stage, std::optional<QString> detail = std::nullopt);
    void push(RequestRunEvent event);
    void fail(RequestRunError error);
    void scheduleDelivery();
    void deliver();
    void closeClient();

    RequestRunnerService::Dependencies m_dependencies;
    Input m_input;
    const Clock& m_clock;
    std::chrono::microseconds m_started{0};
    HttpStagedClient* m_client = nullptr;
    // Set by headReceived. onBody and onFinished dereference it, so the head must have arrived
    // before either runs.
    std::optional<HttpResponseHead> m_head;
    QByteArray m_body;
    bool m_truncated = false;
    QList<RequestRunEvent> m_pending;
    std::function<void(const RequestRunEvent&)> m_onEvent;
    // Keeps at most one deliver call in the event queue; that one call drains all that is pending.
    bool m_deliveryQueued = false;
    bool m_ended = false;
    bool m_cancelled = false;
};

// The handle can delete the run while a file is being read, so after the await self must be tested
// before any member is touched, in the failure path too.
QCoro::Task<> RequestRun::execute() {
    QPointer<RequestRun> self(this);
    // Taken before building, so the reported elapsed time includes reading the body's files.
    m_started = m_clock.steady();
    const Input& in = m_input;
    const ApiAuthConfig& auth = RequestRunnerService::effectiveAuth(in.project, in.request);
    const bool keyInQuery =
        auth.type() == QLatin1String("apiKey") && auth.apiKeyLocation() == QLatin1String("query");
    HttpClientRequest request;
    OrderedStringMap headers;
    RequestBodyPayload body;
    try {
        request.url = RequestRunnerService::buildUri(in.request, in.project, in.pathValues, in.queryValues);
        headers = RequestRunnerService::buildHeaders(in.project, in.request);
        // Done after buildUri so that the key replaces a documented parameter of the same name.
        if (keyInQuery && !auth.apiKey().isEmpty()) {
            OrderedStringMap key;
            key.set(RequestRunnerService::authName(auth), auth.apiKey());
            RequestRunnerService::setQueryValues(request.url, key);
        }
        QCoro::Task<RequestBodyPayload> building =
            RequestRunnerService::buildBodyBytes(in.request, in.bodyText);
        body = co_await std::move(building);
    } catch (...) {
        // The run's failure event is the trace: it carries the user's text.
        if (self) {
            fail({RequestRunError::Kind::Other, currentUserText()});
        }
        co_return;
    }
    // The object may still exist but have been cancelled during the await; without the second test
    // a cancelled run would go on to open a connection.
    if (!self || !isRunning()) {
        co_return;
    }
    // A documented Content-Type takes precedence over the one derived from the body mode.
    if (body.contentType && !RequestRunnerService::hasHeader(headers, u"content-type")) {
        headers.set(QStringLiteral("Content-Type"), *body.contentType);
    }
    for (const auto& [name, value] : headers.entries()) {
        setHttpHeader(request.headers, name.toUtf8(), value.toUtf8());
    }
    request.method = in.request.method().toUtf8();
    request.body = std::move(body.bytes);

    // The header the authentication added does not follow a redirect to another origin.
    QList<QByteArray> credentials;
    // The name is listed by authentication type, even when the token is empty and the header of
    // that name came from the documented ones. A key in the query adds no header, so the list
    // stays empty.
    const QString authHeader = keyInQuery ? QString() : RequestRunnerService::authName(auth);
    if (!authHeader.isEmpty()) {
        credentials.append(authHeader.toUtf8());
    }
    send(std::move(request), std::move(credentials));
}

void RequestRun::send(HttpClientRequest request, QList<QByteArray> credentialHeaders) {
    HttpClientOptions options;
    options.connectTimeout = m_dependencies.connectTimeout;
    options.idleTimeout = m_dependencies.idleTimeout;
    options.maxRedirects = RequestRunnerService::kMaxRedirects;
    options.resolve = m_dependencies.resolve;
    options.exchangeTimeout = m_dependencies.exchangeTimeout;
    options.tls = m_dependencies.tlsConfiguration;
    options.userAgent = "Velmora/" + AppVersion::fullVersion().toLatin1();
    // The client is a child of the run and is destroyed with it if closeClient has not already
    // released it.
    m_client = new HttpStagedClient(std::move(options), this);
    // Read before the request is moved away; the sending event needs the size later.
    const qsizetype bodySize = request.body.size();
    HttpExchange* exchange = m_client->request(std::move(request), std::move(credentialHeaders));
    connect(exchange, &HttpExchange::resolving, this,
            [this](const QString& host) { emitEvent(RequestStage::resolving, host); });
    connect(exchange, &HttpExchange::connecting, this, [this](const QHostAddress& address, quint16 port) {
        emitEvent(RequestStage::connecting, address.toString() + QLatin1Char(':') + QString::number(port));
    });
    connect(exchange, &HttpExchange::handshake, this,
            [this](const QString& host) { emitEvent(RequestStage::handshake, host); });
    // The request is written again for each redirect, but sending is reported only for the first.
    // The text is the body size in bytes, or a note that there is no body.
    connect(exchange, &HttpExchange::requestWriting, this, [this, bodySize](int redirects) {
        if (redirects == 0) {
            emitEvent(RequestStage::sending, bodySize == 0
                                                 ? QStringLiteral("без тела")
                                                 : QString::number(bodySize) + QStringLiteral(" Б"));
        }
    });
    connect(exchange, &HttpExchange::headReceived, this, [this](const HttpResponseHead& head) {
        m_head = head;
        emitEvent(RequestStage::waiting);
    });
    connect(exchange, &HttpExchange::bodyReceived, this, &RequestRun::onBody);
    connect(exchange, &HttpExchange::finished, this, &RequestRun::onFinished);
    connect(exchange, &HttpExchange::failed, this, [this](const HttpClientError& error) {
        fail({kindOf(error.kind), error.message});
    });
    // Started only after the signals are connected, so that an early stage or failure is not
    // missed.
    exchange->start();
}

void RequestRun::onBody(QByteArrayView bytes) {
    // One buffer, sized once for what can be kept: the declared length, or the cap when none is
    // declared (memory the body never reaches is never touched). Appending then never moves what
    // is held, and past the cap nothing is copied at all.
    if (m_body.capacity() == 0) {
        bool known = false;
        const qint64 declared = m_head->value("content-length").toLongLong(&known);
        // The declared length is only a hint and is limited by the cap, so a huge one cannot
        // reserve more than may be kept. A body that outgrows its declaration still gets appended
        // up to the cap.
        m_body.reserve(known ? std::min<qint64>(declared, m_dependencies.bodyCap) : m_dependencies.bodyCap);
        adviseLargePages(m_body.data(), m_body.capacity());
    }
    // Past the cap the rest is read and dropped, so the answer is still read to its end.
    const qsizetype room = m_dependencies.bodyCap - m_body.size();
    if (bytes.size() <= room) {
        m_body.append(bytes);
        return;
    }
    // With a cap of 10, 8 bytes held and 5 arriving, room is 2: two bytes are kept and the result
    // is marked truncated. Later chunks find no room and add nothing.
    m_body.append(bytes.first(room));
    m_truncated = true;
}

void RequestRun::onFinished() {
    RequestRunResult result;
    result.statusCode = m_head->status;
    result.reasonPhrase = QString::fromUtf8(m_head->reason);
    for (const auto& [name, value] : m_head->headers) {
        const QString key = QString::fromLatin1(name);
        const QString text = QString::fromUtf8(value);
        // Repeated headers are joined, since the map holds one value per name: "a" followed by "b"
        // becomes "a, b".
        const std::optional<QString> earlier = result.headers.value(key);
        result.headers.set(key, earlier ? *earlier + QStringLiteral(", ") + text : text);
    }
    // A small body of an answer without a length does not keep the cap's reservation.
    if (m_body.size() <= kSqueezeBelow && m_body.capacity() > m_body.size() + kSqueezeBelow) {
        m_body.squeeze();
    }
    // Hands the buffer over without copying it and leaves m_body empty.
    result.bodyBytes = std::exchange(m_body, QByteArray());
    result.elapsed = m_clock.steady() - m_started;
    result.truncated = m_truncated;
    closeClient();
    push(RequestRunEvent{RequestStage::done, std::nullopt, std::move(result), std::nullopt});
}

// Also reached from execute before a client exists, which closeClient tolerates.
void RequestRun::fail(RequestRunError error) {
    closeClient();
    // Taken before error is moved into the event, which carries both the text and the error.
    const QString text = error.text();
    push(RequestRunEvent{RequestStage::failed, text, std::nullopt, std::move(error)});
}

void RequestRun::emitEvent(RequestStage stage, std::optional<QString> detail) {
    push(RequestRunEvent{stage, std::move(detail), std::nullopt, std::nullopt});
}

// The single entry for events and the place where a run ends: the first done or failed event sets
// m_ended, and later ones are dropped. The stage is read before the event is moved into the list.
void RequestRun::push(RequestRunEvent event) {
    if (!isRunning()) {
        return;
    }
    m_ended = event.stage == RequestStage::done || event.stage == RequestStage::failed;
    m_pending.append(std::move(event));
    scheduleDelivery();
}

// Called from both push and listen, so delivery starts whichever comes last, the first event or
// the listener.
void RequestRun::scheduleDelivery() {
    if (m_deliveryQueued || !m_onEvent || m_pending.isEmpty() || m_cancelled) {
        return;
    }
    m_deliveryQueued = true;
    // Queued so that the callback does not run inside listen or inside a client signal. Qt
    // discards the call if the run is destroyed first.
    QMetaObject::invokeMethod(this, &RequestRun::deliver, Qt::QueuedConnection);
}

void RequestRun::deliver() {
    // Cleared before the loop so that events pushed during or after a callback can schedule
    // another delivery.
    m_deliveryQueued = false;
    QPointer<RequestRun> self(this);
    while (self && !m_cancelled && !m_pending.isEmpty()) {
        // Taken out of the list before the call, because the callback may cancel the run, which
        // clears the list. The loop then rechecks self and the flag before touching another
        // member.
        const RequestRunEvent event = m_pending.takeFirst();
        m_onEvent(event);
    }
}

void RequestRun::closeClient() {
    if (m_client) {
        // A forced close: open connections are cut. The client may be the sender of the signal
        // being handled, so it goes on the next turn.
        m_client->close();
        m_client->deleteLater();
        m_client = nullptr;
    }
}

RequestRunHandle::RequestRunHandle(RequestRun* run) : m_run(run) {}

// Dropping the handle stops the run, so the caller must keep it for as long as events are wanted.
RequestRunHandle::~RequestRunHandle() {
    cancel();
}

// Leaves the source empty, so its destructor does not cancel the run that has moved here.
RequestRunHandle::RequestRunHandle(RequestRunHandle&& other) noexcept
    : m_run(std::exchange(other.m_run, nullptr)) {}

RequestRunHandle& RequestRunHandle::operator=(RequestRunHandle&& other) noexcept {
    if (this != &other) {
        // The run held until now is cancelled before the new one is taken. The self-assignment
        // test prevents a handle from cancelling the run it is meant to keep.
        cancel();
        m_run = std::exchange(other.m_run, nullptr);
    }
    return *this;
}

void RequestRunHandle::listen(QObject* context, std::function<void(const RequestRunEvent&)> onEvent) {
    if (m_run) {
        m_run->listen(context, std::move(onEvent));
    }
}

void RequestRunHandle::cancel() {
    if (RequestRun* run = m_run) {
        // Cleared first, so a nested or repeated cancel does nothing. Deletion is deferred because
        // this may be called from the run's own callback, with deliver still on the stack.
        m_run = nullptr;
        run->cancel();
        run->deleteLater();
    }
}

bool RequestRunHandle::isRunning() const {
    return m_run && m_run->isRunning();
}

RequestRunnerService::RequestRunnerService() = default;

RequestRunnerService::RequestRunnerService(Dependencies dependencies)
    : m_dependencies(std::move(dependencies)) {}

RequestRunHandle RequestRunnerService::run(const ApiRequestDefinition& request,
                                           const ApiDocumentationProject& project, const QString& bodyText,
                                           const OrderedStringMap& pathValues,
                                           const OrderedStringMap& queryValues) const {
    // The arguments are copied into the run, so the caller may release them once this returns. The
    // run has already started when the handle is handed out, and its events wait for listen.
    auto* run = new RequestRun(m_dependencies, {request, project, bodyText, pathValues, queryValues});
    run->start();
    return RequestRunHandle(run);
}

} // namespace velmora
