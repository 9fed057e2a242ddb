#pragma once
// Starts tools/dev-service (the local log service) on a free loopback port for one test and
// stops it again. Also a small synchronous HTTP helper for driving its test switches.

#include "platform/json/json.h"

#include <QProcess>
#include <QStringList>

#include <memory>

namespace velmora::test {

struct HttpResult {
    int status = 0; // 0 when the request failed
    QByteArray body;
    Json json() const;
};

// A blocking request on the event loop, bounded by the timeout; for test set-up only.
HttpResult httpRequest(const QByteArray& method, const QString& url, const QByteArray& body = {},
                       int timeoutMs = 10000, const QByteArray& bearerToken = {});

class DevService {
public:
    // Extra arguments go to the service (e.g. {"--ping-interval", "500"}).
    explicit DevService(QStringList extraArguments = {});
    ~DevService();
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    bool start(int port = 0);
    void stop();
    // Kills the process and starts a new one on the same port.
    bool restart();

    bool isRunning() const;
    int port() const { return m_port; }
    QString baseUrl() const; // http://127.0.0.1:<port>
    QString wsUrl() const;   // ws://127.0.0.1:<port>
    QString output() const { return m_output; }

    // POST /__test/switches
    bool setSwitches(const Json& switches);
    // The requests the service received (GET /__test/requests).
    Json requests();
    HttpResult post(const QString& path, const Json& body);
    HttpResult get(const QString& path);
    // A call of the service's REST interface as another signed-in user (a second client).
    HttpResult callAs(const QString& token, const QByteArray& method, const QString& path,
                      const Json& body = Json());

    // Registers a user and logs in; returns the answer of /auth ({"token", "sessionId", ...}).
    Json registerAndLogin(const QString& login, const QString& password);

private:
    QStringList m_extra;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
    int m_port = 0;
};

} // namespace velmora::test
