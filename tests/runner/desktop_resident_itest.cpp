// The real program on a virtual X display: closing to the tray, quitting, one instance per user.

#include "runner/desktop_driver/program_session.h"

#include "support/event_loop.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <X11/X.h>

#include <csignal>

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

    // Nothing of a run is left once it ended: neither the socket nor the lock, beside the data or
    // in the runtime folder.
    void expectRuntimeFolderClean() {
        for (const QString& folder :
             QStringList{session.runtimeFolder(), session.dataFolder() + QStringLiteral("/instance")}) {
            EXPECT_EQ(
                QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System | QDir::Hidden),
                QStringList())
                << folder.toStdString();
        }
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
    // Still running: the tray's click below shows the window again.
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

// The second start comes from an environment without a runtime folder (another session, a
// terminal): it still finds the first instance on this home and hands over to it.
TEST_F(DesktopResident, ASecondStartHandsOverAndShowsTheHiddenWindow) {
    ASSERT_TRUE(display.startTray());
    auto first = session.start();
    const auto window = session.waitForWindow(*first);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return display.trayIconOf(first->pid()).has_value(); }, 15s));
    display.requestClose(*window);
    ASSERT_TRUE(session.waitForWindow(*first, false));

    auto second = session.start({QStringLiteral("--from-second"), QStringLiteral("файл.json")}, {}, false);
    expectCleanExit(*second);
    EXPECT_FALSE(display.mainWindowOf(second->pid()));
    EXPECT_TRUE(session.waitForWindow(*first, true, 10s));
    EXPECT_TRUE(first->isRunning());
}

// A first instance that cannot answer (stopped here) is not joined by a second one on the same
// files: the second start ends, telling the user in words of their own.
TEST_F(DesktopResident, ASecondStartBesideAStoppedInstanceEndsAndSaysWhy) {
    auto first = session.start();
    const auto window = session.waitForWindow(*first);
    ASSERT_TRUE(window);
    ASSERT_EQ(::kill(static_cast<pid_t>(first->pid()), SIGSTOP), 0);
    auto second = session.start({}, {}, false);
    // It keeps trying for its usual ten seconds first.
    const std::optional<int> code = second->waitForExit(kExitDeadline + 20s);
    ASSERT_EQ(::kill(static_cast<pid_t>(first->pid()), SIGCONT), 0);
    EXPECT_EQ(code, 1) << second->errorOutput().right(4000).toStdString();
    EXPECT_FALSE(display.mainWindowOf(second->pid()));
    QFile boxes(session.errorBoxFile());
    ASSERT_TRUE(boxes.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        QString::fromUtf8(boxes.readAll()),
        QStringLiteral("Ошибка Velmora:\nVelmora уже запущена, но не отвечает. Дождитесь, пока она снова "
                       "ответит, или закройте её и запустите программу ещё раз.\n"));

    // Going again, the first instance is the one a later start hands over to.
    auto later = session.start();
    expectCleanExit(*later);
    EXPECT_TRUE(first->isRunning());
    display.requestClose(*window);
    expectCleanExit(*first);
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
    // The survivor is the instance a later start hands over to, and it stays.
    auto later = session.start();
    expectCleanExit(*later);
    EXPECT_TRUE(survivor->isRunning());
    display.requestClose(*window);
    expectCleanExit(*survivor);
}

// The window's area once it stopped changing (the program may still be applying its placement).
QRect settledGeometry(VirtualDisplay& display, XWindowId window, const QRect& expected) {
    QRect now;
    waitUntil([&] { return (now = display.geometry(window)) == expected; }, 10s);
    return now;
}

TEST_F(DesktopResident, QuitStoresThePlacementAndTheNextStartRestoresIt) {
    auto run = session.start();
    auto window = session.waitForWindow(*run);
    ASSERT_TRUE(window);
    // Nothing stored: the default size, centred on the 1920x1080 display.
    EXPECT_EQ(settledGeometry(display, *window, {210, 90, 1500, 900}), QRect(210, 90, 1500, 900));

    const QRect moved(100, 60, 1400, 800);
    display.moveResize(*window, moved);
    ASSERT_EQ(settledGeometry(display, *window, moved), moved);
    // Closing without a tray quits, and quitting stores the placement at once.
    display.requestClose(*window);
    expectCleanExit(*run);
    EXPECT_EQ(session.preferences().value("window_bounds", ""), "100.0,60.0,1400.0,800.0");

    auto next = session.start();
    window = session.waitForWindow(*next);
    ASSERT_TRUE(window);
    EXPECT_EQ(settledGeometry(display, *window, moved), moved);
    display.requestClose(*window);
    expectCleanExit(*next);
}

TEST_F(DesktopResident, AStoredPlacementIsFittedToTheDisplaysOfTheMoment) {
    const struct {
        const char* name;
        const char* stored;
        QRect expected;
    } cases[] = {
        {"on a display no longer connected", "4000.0,100.0,1500.0,900.0", {210, 90, 1500, 900}},
        {"larger than the display", "-100.0,-50.0,3000.0,2000.0", {0, 0, 1920, 1080}},
        {"below the minimum size", "1700.0,900.0,800.0,600.0", {640, 360, 1280, 720}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.setPreferences({{"window_bounds", c.stored}});
        auto run = session.start();
        const auto window = session.waitForWindow(*run);
        ASSERT_TRUE(window);
        EXPECT_EQ(settledGeometry(display, *window, c.expected), c.expected);
        display.requestClose(*window);
        expectCleanExit(*run);
    }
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
