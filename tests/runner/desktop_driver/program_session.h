#pragma once
// One user's session of the real program on a virtual display: a home and a private runtime
// folder of its own, so runs never meet each other, and the program's processes in it.

#include "runner/desktop_driver/virtual_display.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velmora::test {

class ProgramRun {
public:
    explicit ProgramRun(const QProcessEnvironment& env, const QStringList& arguments);
    ~ProgramRun();

    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // The exit code once the process ended normally within the deadline; nothing otherwise.
    std::optional<int> waitForExit(std::chrono::milliseconds deadline);
    void killHard();
    QByteArray errorOutput();

private:
    QProcess m_process;
};

class ProgramSession {
public:
    explicit ProgramSession(VirtualDisplay& display);

    std::unique_ptr<ProgramRun> start(const QStringList& arguments = {});
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("run")); }
    // The program's log file as it stands (empty when there is none).
    QByteArray logText() const;

    // Waits for the program's main window to be mapped (or unmapped).
    std::optional<XWindowId> waitForWindow(const ProgramRun& run, bool viewable = true,
                                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

private:
    VirtualDisplay& m_display;
    QTemporaryDir m_root;
};

} // namespace velmora::test
