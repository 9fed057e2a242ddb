#pragma once
// One user's session of the real program on a virtual display: a home and a private runtime
// folder of its own, so runs never meet each other, and the program's processes in it.

#include "platform/json/json.h"
#include "runner/desktop_driver/virtual_display.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velmora::test {

class ProgramRun {
public:
    ProgramRun(const QProcessEnvironment& env, const QStringList& arguments,
               const QString& workingDirectory = {});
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

    // A run in this session; another home folder keeps its files apart. Without the runtime
    // folder the run's environment names none, as a start from another session may.
    std::unique_ptr<ProgramRun> start(const QStringList& arguments = {}, const QString& homeFolder = {},
                                      bool withRuntimeFolder = true);
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    // A second, empty home folder for such a run.
    QString spareHome() const { return m_root.filePath(QStringLiteral("home-2")); }
    QString runtimeFolder() const { return m_root.filePath(QStringLiteral("run")); }
    // The program's application-support folder in this session's home.
    QString dataFolder() const;
    // Where the runs' error boxes are written instead of shown, one after another.
    QString errorBoxFile() const { return m_root.filePath(QStringLiteral("error-boxes.txt")); }
    // The program's preferences as stored (an empty object when there are none), and a way to
    // give the next run stored ones.
    Json preferences() const;
    void setPreferences(const Json& values);

    // The folder the next runs start in (the program reads nothing from it).
    void setWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }
    // The next runs keep the test's session bus (a secure store lives there).
    void keepSessionBus() { m_keepSessionBus = true; }
    // The next runs show their controls on the session's accessibility bus (AccessibilityBus).
    void exposeAccessibility() { m_exposeAccessibility = true; }
    // Waits for the program's main window to be mapped (or unmapped).
    std::optional<XWindowId> waitForWindow(const ProgramRun& run, bool viewable = true,
                                           std::chrono::milliseconds deadline = std::chrono::seconds(30));

private:
    VirtualDisplay& m_display;
    QTemporaryDir m_root;
    QString m_workingDirectory;
    bool m_keepSessionBus = false;
    bool m_exposeAccessibility = false;
};

} // namespace velmora::test
