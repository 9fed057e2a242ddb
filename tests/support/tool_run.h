#pragma once
// Runs one of the build's command-line tools to its end.

#include "support/event_loop.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <chrono>

namespace velmora::test {

struct ToolRun {
    int exitCode = -1; // -1 when the tool did not start or did not end in time
    QByteArray out;
    QByteArray err;
};

// The event loop keeps turning while the tool runs, since a test's peers may live on it; a tool
// still running at the deadline is killed.
inline ToolRun runTool(const char* name, const QStringList& args, const QByteArray& input = {},
                       std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    QProcess p;
    p.start(QStringLiteral(VELMORA_BINARY_DIR "/") + QLatin1String(name), args);
    ToolRun run;
    if (!p.waitForStarted(5000)) {
        return run;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, deadline)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace velmora::test
