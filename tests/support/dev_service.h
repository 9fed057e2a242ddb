#pragma once
// Starts tools/dev-service (the local log service) on a free loopback port for one test and
// stops it again; SharedDevService keeps one for a whole suite. Also a small synchronous HTTP
// helper for driving its test switches.

#include "platform/json/json.h"

#include <QProcess>
#include <QStringList>

#include <chrono>

#include <gtest/gtest.h>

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
    // The service ends when its standard input closes. This program's end closes it, however
    // the program ends; closeInput() does the same while it runs.
    void closeInput();
    bool waitForExit(std::chrono::milliseconds deadline);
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

// One service for all the tests of a suite, kept as a static member of the fixture:
//     static inline SharedDevService s_service;
//     void SetUp() override { ASSERT_TRUE(s_service.ready()); }
//     static void TearDownTestSuite() { s_service.stop(); }
// Started by the first test rather than in SetUpTestSuite (a failure there would only skip the
// tests); every test then finds its switches and its record of requests empty.
class SharedDevService {
public:
    ::testing::AssertionResult ready();
    void stop() { m_service.reset(); }

    DevService& operator*() const { return *m_service; }
    DevService* operator->() const { return m_service.get(); }

private:
    std::unique_ptr<DevService> m_service;
};

} // namespace velmora::test
