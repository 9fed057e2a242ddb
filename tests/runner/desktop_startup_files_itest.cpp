// The real program on a virtual X display with a FIFO, a link to a device or a huge file in place
// of a file it reads at start: the window still comes, what stood there is kept aside, and
// SIGTERM ends the run the orderly way at once.

#include "platform/stores/regular_file.h"
#include "runner/desktop_driver/program_session.h"
#include "support/event_loop.h"
#include "support/odd_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;
using velmora::test::ProgramSession;
using velmora::test::VirtualDisplay;

namespace {

struct StartupFile {
    const char* name;
    // Where the file lives in the session, and whether the program moves what it refused aside.
    std::function<QString(const ProgramSession&)> path;
    qint64 cap;
    bool keptAside;
};

const std::vector<StartupFile>& startupFiles() {
    static const std::vector<StartupFile> files = {
        {"preferences",
         [](const ProgramSession& s) -> QString {
             return s.dataFolder() + QStringLiteral("/preferences.json");
         },
         velmora::files::kMaxPreferencesBytes, true},
        {"env", [](const ProgramSession& s) -> QString { return s.home() + QStringLiteral("/dev.env"); },
         velmora::files::kMaxEnvBytes, false},
        {"log",
         [](const ProgramSession& s) -> QString {
             return s.dataFolder() + QStringLiteral("/logs/velmora_log.txt");
         },
         0, true},
    };
    return files;
}

// One test per file, each starting the program once per kind of odd file, so that a slow machine
// meets each test's time limit.
class DesktopStartupFiles : public ::testing::TestWithParam<size_t> {};

TEST_P(DesktopStartupFiles, ASpecialOrHugeStartUpFileNeitherStopsTheStartNorTheQuit) {
    VirtualDisplay display;
    if (!display.isUp()) {
        GTEST_SKIP() << "no virtual X display (xvfb-run)";
    }
    const StartupFile& file = startupFiles().at(GetParam());
    for (const velmora::test::SpecialFile& special : velmora::test::specialFiles(file.cap + 1)) {
        if (file.cap == 0 && std::string(special.name) == "oversized file") {
            continue; // a large log is rotated, not refused
        }
        SCOPED_TRACE(std::string(file.name) + ": " + special.name);
        ProgramSession session(display);
        // Loopback only: the start-up's calls have nowhere else to go.
        session.setPreferences({{"auto_check_updates", false}});
        const QString envPath = session.home() + QStringLiteral("/dev.env");
        QFile env(envPath);
        ASSERT_TRUE(env.open(QIODevice::WriteOnly));
        env.write("API_BASE_URL=http://127.0.0.1:9\nWS_URL=ws://127.0.0.1:9\n"
                  "DOCS_URL=http://127.0.0.1:9/docs\nUPDATER_BASE_URL=http://127.0.0.1:9\n");
        env.close();
        const QString path = file.path(session);
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        special.make(path);

        auto run = session.start({QStringLiteral("--env-file"), envPath});
        ASSERT_TRUE(session.waitForWindow(*run)) << run->errorOutput().right(3000).toStdString();
        ASSERT_EQ(::kill(pid_t(run->pid()), SIGTERM), 0);
        EXPECT_EQ(run->waitForExit(10s), 0) << run->errorOutput().right(3000).toStdString();
        const QFileInfo info(path);
        if (file.keptAside) {
            EXPECT_EQ(velmora::test::keptAside(info.path(), info.fileName()).size(), 1);
            EXPECT_TRUE(!info.exists() || (info.isFile() && !info.isSymLink()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachFile, DesktopStartupFiles, ::testing::Range<size_t>(0, 3),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return std::string(startupFiles().at(param.param).name);
                         });

} // namespace
