#include "runner/desktop_driver/program_session.h"

#include "runner/desktop_driver/accessibility_bus.h"

#include "support/event_loop.h"

#include <QDir>
#include <QFile>

#include <csignal>

namespace velmora::test {

ProgramRun::ProgramRun(const QProcessEnvironment& env, const QStringList& arguments,
                       const QString& workingDirectory) {
    m_process.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty()) {
        m_process.setWorkingDirectory(workingDirectory);
    }
    m_process.setProgram(QStringLiteral(VELMORA_BINARY_DIR "/Velmora"));
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    m_process.waitForStarted(10000);
}

ProgramRun::~ProgramRun() {
    if (isRunning()) {
        killHard();
    }
}

std::optional<int> ProgramRun::waitForExit(std::chrono::milliseconds deadline) {
    if (isRunning() && !m_process.waitForFinished(static_cast<int>(deadline.count()))) {
        return std::nullopt;
    }
    if (m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_process.exitCode();
}

void ProgramRun::killHard() {
    m_process.kill();
    m_process.waitForFinished(10000);
}

QByteArray ProgramRun::errorOutput() {
    return m_process.readAllStandardError();
}

ProgramSession::ProgramSession(VirtualDisplay& display) : m_display(display) {
    QDir(m_root.path()).mkpath(QStringLiteral("home"));
    QDir(m_root.path()).mkpath(QStringLiteral("home-2"));
    QDir(m_root.path()).mkpath(QStringLiteral("run"));
    QDir(m_root.path()).mkpath(QStringLiteral("tmp"));
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString ProgramSession::dataFolder() const {
    return home() + QStringLiteral("/.local/share/Velmora/Velmora");
}

Json ProgramSession::preferences() const {
    QFile file(dataFolder() + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return Json::object();
    }
    const QByteArray bytes = file.readAll();
    return tryParseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))
        .value_or(Json::object());
}

void ProgramSession::setPreferences(const Json& values) {
    QDir().mkpath(dataFolder());
    QFile file(dataFolder() + QStringLiteral("/preferences.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::fromStdString(writeJson(values)));
    }
}

std::unique_ptr<ProgramRun> ProgramSession::start(const QStringList& arguments, const QString& homeFolder,
                                                  bool withRuntimeFolder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    m_display.addTo(env);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), homeFolder.isEmpty() ? home() : homeFolder);
    if (withRuntimeFolder) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    } else {
        // Qt then makes a runtime folder of its own in the temporary folder: the session's.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
    }
    // A box would be a process of its own on the display, outliving the run.
    env.insert(QStringLiteral("VELMORA_ERROR_BOX_FILE"), errorBoxFile());
    // No session bus: the tray is the X11 one under test, and nothing is started on the side.
    if (!m_keepSessionBus) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    }
    if (m_exposeAccessibility) {
        AccessibilityBus::addTo(env);
    }
    // A run that ends while coroutines still wait on their timers (the splash's minimum time,
    // reconnection pauses) leaves their frames to the process's end; leak checks belong to the
    // unit tests, memory errors still end the run with a failure.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    return std::make_unique<ProgramRun>(env, arguments, m_workingDirectory);
}

std::optional<XWindowId> ProgramSession::waitForWindow(const ProgramRun& run, bool viewable,
                                                       std::chrono::milliseconds deadline) {
    std::optional<XWindowId> window;
    const bool reached = waitUntil(
        [&] {
            window = m_display.mainWindowOf(run.pid());
            return window && m_display.isViewable(*window) == viewable;
        },
        deadline);
    return reached ? window : std::nullopt;
}

} // namespace velmora::test
