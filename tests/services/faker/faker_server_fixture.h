#pragma once
// A started mock server on a free loopback port over a project the test edits, with its log and
// its clock.

#include "faker_test_support.h"
#include "platform/http/raw_http_client.h"
#include "services/faker/faker_server.h"

#include <gtest/gtest.h>

namespace velmora::test {

// Run with each way of placing requests: as their routes' plans say, and all on the server's
// thread or all on the pool, so every answer is the same on either path.
class FakerServerTest : public ::testing::TestWithParam<FakerServerPaths> {
protected:
    void SetUp() override {
        QObject::connect(&server, &FakerServer::requestLogged, &server,
                         [this](const FakerRequestLog& e) { logs.append(e); });
    }

    quint16 start(HttpConnectionOptions options = {}) {
        server.setConnectionOptions(options);
        server.setPaths(GetParam());
        server.start(0, [this] { return project; });
        return static_cast<quint16>(*server.port());
    }

    // A route answering the fixed text value "name" in the member "v".
    static FakerRoute fixed(const char* method, const char* path, const char* value) {
        FakerRoute r = route(method, path);
        FakerFieldRule v = rule("v", "any");
        v.value = QString::fromUtf8(value);
        r.responseFields = {v};
        return r;
    }
    // A POST route answering, in the member field, what reference reads of the request.
    static FakerRoute echoing(const char* path, const char* field, const char* reference) {
        FakerRoute r = route("POST", path);
        FakerFieldRule f = rule(field, "any");
        f.reference = QString::fromUtf8(reference);
        r.responseFields = {f};
        return r;
    }

    FakerProject project;
    // Times the log and the answers' delays: a delay is waited out by advancing it.
    ManualClock clock{kTestNow};
    FakerServer server{nullptr, {}, clock, clock};
    QList<FakerRequestLog> logs;
};

inline QByteArray get(const char* target, const QByteArray& extra = {}) {
    return QByteArray("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

inline QByteArray post(const char* target, const QByteArray& body, const QByteArray& extra = {}) {
    return QByteArray("POST ") + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
           extra + "\r\n" + body;
}

inline std::string pathsName(const ::testing::TestParamInfo<FakerServerPaths>& paths) {
    switch (paths.param) {
    case FakerServerPaths::byPlan:
        return "byPlan";
    case FakerServerPaths::owner:
        return "owner";
    case FakerServerPaths::pool:
        return "pool";
    }
    return {};
}

} // namespace velmora::test
