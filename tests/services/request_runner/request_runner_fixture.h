/*
 * Builds requests, headers and projects for the runner tests, and turns a run into text lines that
 * a test can compare whole. runToEnd starts a run, attaches recordRun and turns the event loop
 * until a done or failed event fills RunRecord::last. A test may read result() after a done event
 * and not before, because it dereferences both optionals unchecked.
 */
#pragma once
// Requests, projects and a run recorder for the request runner tests.

#include "models/api_docs/api_docs_models.h"
#include "services/request_runner/request_runner_service.h"
#include "support/event_loop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora::test {

inline ApiParameterDefinition param(const char* name, const char* example) {
    return ApiParameterDefinition({.name = QString::fromUtf8(name), .example = QString::fromUtf8(example)});
}

inline ApiKeyValueEntry header(const char* key, const char* value, bool enabled = true) {
    return ApiKeyValueEntry({QString::fromUtf8(key), QString::fromUtf8(value), enabled});
}

inline ApiBodyFieldDefinition fileField(const char* name, const QString& path) {
    return ApiBodyFieldDefinition(
        {.name = QString::fromUtf8(name), .type = QStringLiteral("file"), .filePath = path});
}

inline ApiDocumentationProject projectWith(const QString& baseUrl, ApiAuthConfig auth = {}) {
    return ApiDocumentationProject({.id = QStringLiteral("p"),
                                    .name = QStringLiteral("P"),
                                    .baseUrl = baseUrl,
                                    .authConfig = std::move(auth)});
}

inline ApiAuthConfig bearer(const char* token, const char* headerName = "Authorization",
                            const char* scheme = "Bearer") {
    return ApiAuthConfig().copyWith(QStringLiteral("bearer"), [&](auto& f) {
        f.headerName = QString::fromUtf8(headerName);
        f.scheme = QString::fromUtf8(scheme);
        f.token = QString::fromUtf8(token);
    });
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
    // file is flushed and closed when f goes out of scope, so the bytes are on disk for the
    // caller.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Every event of a run as "stage detail" lines, and the final event.
struct RunRecord {
    QStringList lines;
    std::optional<RequestRunEvent> last;

    bool ended() const { return last.has_value(); }
    const RequestRunResult& result() const { return *last->result; }
};

inline QString stageName(RequestStage s) {
    static const char* names[] = {"resolving", "connecting", "handshake", "sending",
                                  "waiting",   "done",       "failed"};
    // The enum value is the index, so the names must stand in the order of RequestStage.
    return QString::fromLatin1(names[static_cast<int>(s)]);
}

inline void recordRun(RequestRunHandle& handle, QObject* context, RunRecord& record) {
    // The lambda keeps a reference to record, which must therefore outlive the listening.
    handle.listen(context, [&record](const RequestRunEvent& e) {
        // A detail follows after one space, as in "sending 7 Б"; a stage without one stands alone,
        // as in "done".
        record.lines << stageName(e.stage) + (e.detail ? QLatin1Char(' ') + *e.detail : QString());
        if (e.stage == RequestStage::done || e.stage == RequestStage::failed) {
            record.last = e;
        }
    });
}

// Runs the request to its end; the lines name every event.
inline RunRecord runToEnd(const RequestRunnerService& service, const ApiRequestDefinition& request,
                          const ApiDocumentationProject& project, const QString& bodyText = {},
                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    QObject context;
    RunRecord record;
    RequestRunHandle handle = service.run(request, project, bodyText, {}, {});
    recordRun(handle, &context, record);
    // This deadline bounds the wait alone. The runner has its own exchangeTimeout, so a slow test
    // has to raise both.
    EXPECT_TRUE(waitUntil([&] { return record.ended(); }, deadline))
        << record.lines.join(u" | ").toStdString();
    return record;
}

} // namespace velmora::test
