// The real program on a virtual X display: closing to the tray, quitting, one instance per user.

#include "runner/desktop_driver/program_session.h"

#include "support/event_loop.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/X.h>

using namespace std::chrono_literals;
using velmora::test::ProgramRun;
using velmora::test::ProgramSession;
using velmora::test::VirtualDisplay;
using velmora::test::waitUntil;

namespace {

constexpr auto kExitDeadline = 20s;

// The run ended by itself with code 0; its error output explains it when not.
void expectCleanExit(ProgramRun& run) {
    const std::optional<int> code = run.waitForExit(kExitDeadline);
    EXPECT_EQ(code, 0) << run.errorOutput().right(4000).toStdString();
}

class DesktopResident : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.isUp()) {
            GTEST_SKIP() << "no virtual X display (xvfb-run)";
        }
    }

    // Nothing of a run is left once it ended: neither the socket nor the lock.
    void expectRuntimeFolderClean() {
        EXPECT_EQ(
            QDir(session.runtimeFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System),
            QStringList());
    }

    VirtualDisplay display;
    ProgramSession session{display};
};

TEST_F(DesktopResident, WithATrayCloseHidesAndTheMenuQuits) {
    ASSERT_TRUE(display.startTray());
    auto run = session.start();
    const auto window = session.waitForWindow(*run);
    ASSERT_TRUE(window);
    std::optional<XWindowId> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = display.trayIconOf(run->pid())).has_value(); }, 15s));

    display.requestClose(*window);
    ASSERT_TRUE(session.waitForWindow(*run, false));
    QThread::msleep(500);
    EXPECT_TRUE(run->isRunning());

    display.clickCentre(*icon, Button1);
    ASSERT_TRUE(session.waitForWindow(*run, true, 10s)) << "a left click shows the window";

    display.requestClose(*window);
    ASSERT_TRUE(session.waitForWindow(*run, false));
    display.clickCentre(*icon, Button3);
    std::optional<XWindowId> menu;
    ASSERT_TRUE(waitUntil([&] { return (menu = display.popupOf(run->pid())).has_value(); }, 10s));
    // "Выйти" is the last entry, below the separator.
    const QRect area = display.geometry(*menu);
    display.click(QPoint(area.center().x(), area.bottom() - 10), Button1);
    expectCleanExit(*run);
    expectRuntimeFolderClean();
}

TEST_F(DesktopResident, WithoutATrayCloseQuitsInsteadOfLeavingAnInvisibleProcess) {
    auto run = session.start();
    const auto window = session.waitForWindow(*run);
    ASSERT_TRUE(window);
    display.requestClose(*window);
    expectCleanExit(*run);
    expectRuntimeFolderClean();
}

TEST_F(DesktopResident, ASecondStartHandsOverAndShowsTheHiddenWindow) {
    ASSERT_TRUE(display.startTray());
    auto first = session.start();
    const auto window = session.waitForWindow(*first);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return display.trayIconOf(first->pid()).has_value(); }, 15s));
    display.requestClose(*window);
    ASSERT_TRUE(session.waitForWindow(*first, false));

    const QByteArray logBefore = session.logText();
    auto second = session.start({QStringLiteral("--from-second"), QStringLiteral("файл.json")});
    expectCleanExit(*second);
    EXPECT_EQ(session.logText(), logBefore) << "the second start writes nothing to the log";
    EXPECT_FALSE(display.mainWindowOf(second->pid()));
    EXPECT_TRUE(session.waitForWindow(*first, true, 10s));
    EXPECT_TRUE(first->isRunning());
}

TEST_F(DesktopResident, TwoStartsRacingEndWithExactlyOneInstance) {
    auto a = session.start();
    auto b = session.start();
    ProgramRun* survivor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!a->isRunning() && b->isRunning()) {
                survivor = b.get();
            } else if (!b->isRunning() && a->isRunning()) {
                survivor = a.get();
            }
            return survivor != nullptr;
        },
        30s));
    ProgramRun* ended = survivor == a.get() ? b.get() : a.get();
    expectCleanExit(*ended);
    const auto window = session.waitForWindow(*survivor);
    ASSERT_TRUE(window);
    QThread::msleep(500);
    EXPECT_TRUE(survivor->isRunning());
    display.requestClose(*window);
    expectCleanExit(*survivor);
}

TEST_F(DesktopResident, AKilledInstanceDoesNotBlockTheNextStart) {
    auto killed = session.start();
    ASSERT_TRUE(session.waitForWindow(*killed));
    killed->killHard();

    auto next = session.start();
    const auto window = session.waitForWindow(*next);
    ASSERT_TRUE(window) << "the next start runs as the first instance";
    display.requestClose(*window);
    expectCleanExit(*next);
}

} // namespace
