/*
 * Runs a Node child process that serves HTTP on the loopback interface and talks to it with
 * blocking requests. Starting it means reading its merged output until the listening line appears;
 * the port found there feeds the base URLs, so the request helpers need a successful start first.
 * Waits for that line, for a reply and for an exit go through waitUntil, which keeps Qt events
 * flowing meanwhile. The shared wrapper starts the process on first need and resets its switches
 * and request record on each ready().
 */
#include "support/dev_service.h"

#include "support/event_loop.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace velmora::test {

Json HttpResult::json() const {
    // A body that does not parse gives a default Json instead of an exception.
    return tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())))
        .value_or(Json());
}

HttpResult httpRequest(const QByteArray& method, const QString& url, const QByteArray& body, int timeoutMs,
                       const QByteArray& bearerToken) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearerToken.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearerToken);
    }
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
    HttpResult result;
    // Waits a second longer than the transfer timeout, so Qt normally ends a stalled reply first:
    // with 10000 ms a silent server is dropped at 10 s, and this wait gives up at 11 s.
    const bool done =
        waitUntil([reply] { return reply->isFinished(); }, std::chrono::milliseconds(timeoutMs + 1000));
    if (done) {
        // Without an HTTP answer the attribute is invalid and converts to 0. An error answer such
        // as 404 still brings its status and body.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = reply->readAll();
    }
    reply->abort();
    reply->deleteLater();
    return result;
}

DevService::DevService(QStringList extraArguments) : m_extra(std::move(extraArguments)) {}

DevService::~DevService() {
    stop();
}

bool DevService::start(int port) {
    // Ends an earlier process before clearing the output, because stop() appends what was left in
    // the pipe; an old listening line would match at once below and give the old port.
    stop();
    m_output.clear();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral(VELMORA_SOURCE_DIR "/tools/dev-service"), QStringLiteral("--port"),
                     QString::number(port), QStringLiteral("--exit-with-stdin")};
    args << m_extra;
    m_process->start(QStringLiteral("node"), args);
    if (!m_process->waitForStarted(5000)) {
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // Matches the text gathered so far, so an announcement begun in an earlier read is still
    // found. An early exit also ends the wait, sparing a failed start the full 15 seconds; the
    // isRunning() check afterwards tells the two outcomes apart.
    const bool ready = waitUntil(
        [this] {
            m_output += QString::fromUtf8(m_process->readAll());
            const auto m = listening.match(m_output);
            if (m.hasMatch()) {
                m_port = m.captured(1).toInt();
                return true;
            }
            return m_process->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(15));
    return ready && m_port > 0 && isRunning();
}

void DevService::stop() {
    if (!m_process) {
        return;
    }
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // The process has to be gone before restart() can bind the same port again.
        m_process->waitForFinished(5000);
    }
    // Keeps the last output readable through output() once the process object is gone.
    m_output += QString::fromUtf8(m_process->readAll());
    m_process.reset();
}

// Reuses the port learned from the last start, so URLs already handed out stay valid. Before the
// first start it is 0, which again means a free port.
bool DevService::restart() {
    const int port = m_port;
    stop();
    return start(port);
}

void DevService::closeInput() {
    if (m_process) {
        m_process->closeWriteChannel();
    }
}

bool DevService::waitForExit(std::chrono::milliseconds deadline) {
    return !m_process || waitUntil([this] { return m_process->state() == QProcess::NotRunning; }, deadline);
}

bool DevService::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

QString DevService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString DevService::wsUrl() const {
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

bool DevService::setSwitches(const Json& switches) {
    return post(QStringLiteral("/__test/switches"), switches).status == 200;
}

Json DevService::requests() {
    return get(QStringLiteral("/__test/requests")).json().value("requests", Json::array());
}

HttpResult DevService::post(const QString& path, const Json& body) {
    return httpRequest("POST", baseUrl() + path, QByteArray::fromStdString(writeJson(body)));
}

HttpResult DevService::get(const QString& path) {
    return httpRequest("GET", baseUrl() + path);
}

HttpResult DevService::callAs(const QString& token, const QByteArray& method, const QString& path,
                              const Json& body) {
    // A null body sends no bytes at all, not the text "null".
    const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(writeJson(body));
    return httpRequest(method, baseUrl() + path, bytes, 10000, token.toUtf8());
}

Json DevService::registerAndLogin(const QString& login, const QString& password) {
    const Json credentials = {{"login", login.toStdString()}, {"pass", password.toStdString()}};
    // The registration's answer is not checked; a failure shows in what the login returns.
    post(QStringLiteral("/registration"), credentials);
    return post(QStringLiteral("/auth"), credentials).json();
}

::testing::AssertionResult SharedDevService::ready() {
    if (!m_service) {
        m_service = std::make_unique<DevService>();
    }
    // A service that ended during an earlier test is started again here, possibly on another port.
    if (!m_service->isRunning() && !m_service->start()) {
        return ::testing::AssertionFailure()
               << "the service did not start: " << m_service->output().toStdString();
    }
    for (const char* reset : {"/__test/reset-switches", "/__test/reset-requests"}) {
        const int status = m_service->post(QString::fromLatin1(reset), Json::object()).status;
        if (status != 200) {
            return ::testing::AssertionFailure() << reset << " answered " << status;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace velmora::test
