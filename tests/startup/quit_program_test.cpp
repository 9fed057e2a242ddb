// The quit after an update hand-off takes the tray's "Выйти" path.

#include "platform/stores/memory_secure_store.h"
#include "platform/time/manual_clock.h"
#include "startup/app_services.h"
#include "startup/desktop_shell.h"

#include "support/event_loop.h"
#include "support/fake_desktop_plugins.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::FakeHost;
using velmora::test::runTask;

namespace {

// The journal is declared before the window manager and the tray, which take it in their
// initialisers and write to the same list; that is what makes the order of calls across both
// comparable. `services` comes last so that it is destroyed before the fakes it uses.
struct QuitRig {
    QuitRig() {
        wm.readyToShow = true;
        wm.current = QRect(100, 80, 1400, 900);
        host.m_plugins.secureStore = &secure;
        host.m_plugins.windowManager = &wm;
        host.m_plugins.displayList = &displays;
        host.m_plugins.systemTray = &tray;
        services = std::make_unique<AppServices>(host, dataDir.path());
        runTask(services->storage.init());
    }

    QTemporaryDir dataDir;
    test::Journal journal = std::make_shared<QStringList>();
    test::FakeWindowManager wm{journal};
    test::FakeDisplayList displays;
    test::FakeTray tray{journal};
    MemorySecureStore secure;
    FakeHost host;
    std::unique_ptr<AppServices> services;
};

TEST(QuitProgram, SavesThePlacementRemovesTheIconAndDestroysTheWindow) {
    QuitRig rig;
    runTask(startup::initializeMainWindow(*rig.services));
    runTask(startup::initializeTray(*rig.services));
    // Drops what the set-up recorded, so the positions below belong to the quit alone.
    rig.journal->clear();
    ManualClock clock;
    rig.services->timers = &clock;
    runTask(startup::quitProgram(*rig.services));
    const QStringList& calls = *rig.journal;
    const qsizetype bounds = calls.indexOf(QStringLiteral("bounds"));
    const qsizetype icon = calls.indexOf(QStringLiteral("tray.destroy"));
    const qsizetype window = calls.indexOf(QStringLiteral("destroy"));
    // `indexOf` gives -1 for a missing entry. With `bounds` at 0 or above, the two comparisons
    // that follow also prove that the other two entries were found.
    ASSERT_GE(bounds, 0) << calls.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(bounds, icon);
    EXPECT_LT(icon, window);
    EXPECT_TRUE(rig.wm.destroyed);
    EXPECT_TRUE(runTask(rig.services->storage.getWindowBounds()).has_value());
    EXPECT_TRUE(rig.services->tray->isQuitting());
    // Destroying the window ends the program's event loop; should it not, the last resort does.
    EXPECT_TRUE(rig.host.exitCodes.empty());
    // 4999 ms pass without an exit and one more brings it, which fixes the deadline at exactly
    // 5000 ms.
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_TRUE(rig.host.exitCodes.empty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(rig.host.exitCodes, std::vector<int>{0});
    // `clock` was declared after `rig` and is destroyed before it, so the deadline has to be
    // dropped while its clock still exists.
    rig.services->quitDeadline.reset();
}

// Neither the window nor the tray has been initialised here, so the quit can't rely on a closing
// window and asks the host to exit directly, with no deadline to wait for.
TEST(QuitProgram, WithoutATrayTheProcessEndsWithCodeZero) {
    QuitRig rig;
    runTask(startup::quitProgram(*rig.services));
    EXPECT_EQ(rig.host.exitCodes, std::vector<int>{0});
}

} // namespace
