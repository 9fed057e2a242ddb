#pragma once
// Sends one documented request and reports its progress as a stream of events: the lookup, each
// connection attempt, the TLS handshake, sending, waiting for the answer, and then the answer or
// the failure. The request (URL, headers, body) is built from the request definition, its project
// and the payload the user confirmed; the construction functions are public because the payload
// and runner dialogs show what they build.
//
// A run belongs to its RequestRunHandle: dropping or cancelling the handle ends the run, its
// connection included, so a closed or repeated dialog leaves nothing running behind it.

#include "models/api_docs/api_documentation_project.h"
#include "models/api_docs/request_run.h"
#include "platform/http/http_staged_client.h"
#include "services/console/api_exceptions.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

namespace velmora {

// The request cannot be built; the text says why, for the user.
class RequestBuildError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

struct RequestBodyPayload {
    QByteArray bytes;
    std::optional<QString> contentType;
};

class Clock;
class RequestRun;

class RequestRunHandle {
public:
    RequestRunHandle() = default;
    explicit RequestRunHandle(RequestRun* run);
    ~RequestRunHandle();
    RequestRunHandle(RequestRunHandle&& other) noexcept;
    RequestRunHandle& operator=(RequestRunHandle&& other) noexcept;
    RequestRunHandle(const RequestRunHandle&) = delete;
    RequestRunHandle& operator=(const RequestRunHandle&) = delete;

    // Delivers the run's events in order, each on its own turn of the event loop; the events
    // that came before this call come first. The last event is done or failed. When context is
    // destroyed the run is cancelled.
    void listen(QObject* context, std::function<void(const RequestRunEvent&)> onEvent);
    // Stops the delivery and aborts the run: its connection is cut and no event follows.
    void cancel();
    // The run has neither ended nor been cancelled.
    bool isRunning() const;

private:
    QPointer<RequestRun> m_run;
};

class RequestRunnerService {
public:
    static constexpr qsizetype kBodyCap = RequestRunResult::kBodyCap;
    static constexpr std::chrono::seconds kConnectTimeout{20};
    // The whole exchange once started, redirects and the body included: a server that stays
    // silent or trickles its answer ends the run as a failure instead of keeping it for ever.
    static constexpr std::chrono::seconds kExchangeTimeout{30};
    // How long a connection left open after an answer may wait for the next request.
    static constexpr std::chrono::seconds kIdleTimeout{5};
    static constexpr int kMaxRedirects = 5;
    static inline const QString kBoundaryPrefix = QStringLiteral("----VelmoraBoundary");

    struct Dependencies {
        HttpResolver resolve;                                // empty: the system's
        std::function<QSslConfiguration()> tlsConfiguration; // empty: the process's default
        std::chrono::milliseconds connectTimeout = kConnectTimeout;
        std::chrono::milliseconds idleTimeout = kIdleTimeout;
        std::chrono::milliseconds exchangeTimeout = kExchangeTimeout;
        qsizetype bodyCap = kBodyCap;
        const Clock* clock = nullptr; // the answer's time; none: the system's
    };

    RequestRunnerService();
    explicit RequestRunnerService(Dependencies dependencies);

    // Starts one run and returns at once; the run never throws, every failure ends it with a
    // failed event.
    [[nodiscard]] RequestRunHandle run(const ApiRequestDefinition& request,
                                       const ApiDocumentationProject& project, const QString& bodyText,
                                       const OrderedStringMap& pathValues,
                                       const OrderedStringMap& queryValues) const;

    // The request URL; throws RequestBuildError when it is no http or https URL with a host.
    static HttpUrl buildUri(const ApiRequestDefinition& request, const ApiDocumentationProject& project,
                            const OrderedStringMap& pathValues, const OrderedStringMap& queryValues);
    // The headers in order, names unique as written (case may differ), Accept added last.
    static OrderedStringMap buildHeaders(const ApiDocumentationProject& project,
                                         const ApiRequestDefinition& request);
    // The body by the request's body mode; files are read off the UI thread. Throws
    // RequestBuildError when a file cannot be read or a form-data name cannot be written.
    static QCoro::Task<RequestBodyPayload> buildBodyBytes(ApiRequestDefinition request, QString editedText);
    // The body text the payload dialog starts with.
    static QString buildBodyText(const ApiRequestDefinition& request);
    // Every local file a send of the request reads, with its size now.
    static QList<RequestLocalFile> localFilesToRead(const ApiRequestDefinition& request);

    // The authentication in effect: the project's or the request's own.
    static const ApiAuthConfig& effectiveAuth(const ApiDocumentationProject& project,
                                              const ApiRequestDefinition& request);
    // The name under which the authentication sends its secret: the bearer header
    // ("Authorization" when not set), "Authorization" for basic, the API key's header or query
    // parameter ("X-API-Key" when not set); empty for any other type.
    static QString authName(const ApiAuthConfig& auth);
    // A header of that name in any letter case is there.
    static bool hasHeader(const OrderedStringMap& headers, QStringView name);
    // Adds or replaces query parameters and writes the whole query anew in form encoding.
    static void setQueryValues(HttpUrl& url, const OrderedStringMap& values);
    // name=value lines, in order and with repetitions.
    static QList<std::pair<QString, QString>> parsePairs(const QString& text);
    static QString mimeForPath(const QString& path);

private:
    Dependencies m_dependencies;
};

} // namespace velmora
