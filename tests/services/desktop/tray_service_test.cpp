/*
 * Runs TrayService against a fake window manager and a fake tray that write their calls into one
 * shared journal, so a test can compare the order of calls across both. The rig builds the
 * service, tests fire the callbacks the service left in the fakes, and the event loop runs before
 * the journal is read. Failures are injected by call name through failOn, and exitCode stays empty
 * until the service asks for the process to end.
 */
#include "services/desktop/tray_service.h"

#include "support/event_loop.h"
#include "support/fake_desktop_plugins.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmora::TrayService;
using velmora::test::FakeTray;
using velmora::test::FakeWindowManager;
using velmora::test::processPendingEvents;
using velmora::test::runTask;

namespace {

// Member order matters: the journal comes first because both fakes are built from it, and the
// service comes last so that it is destroyed while the fakes it points to still exist. The
// callbacks capture this, so a rig has to stay where it was built.
struct TrayRig {
    velmora::test::Journal journal = std::make_shared<QStringList>();
    FakeWindowManager wm{journal};
    FakeTray tray{journal};
    std::optional<int> exitCode;
    std::unique_ptr<TrayService> service;

    TrayRig() {
        wm.readyToShow = true;
        wm.visible = true;
        TrayService::Dependencies deps;
        deps.windowManager = &wm;
        deps.tray = &tray;
        deps.iconPath = QStringLiteral("/opt/velmora/data/assets/images/tray_icon.ico");
        deps.savePlacement = [this]() -> QCoro::Task<void> {
            journal->append(QStringLiteral("savePlacement"));
            co_return;
        };
        // Records the code instead of ending the test program; an empty optional tells "not
        // called" apart from a call with 0.
        deps.exitProcess = [this](int code) { exitCode = code; };
        service = std::make_unique<TrayService>(std::move(deps));
    }

    void initialize() {
        runTask(service->initialize());
        journal->clear();
    }

    // Notices arrive from the plug-ins; what they start runs on the event loop.
    QStringList after(const std::function<void()>& notice) {
        // Cleared first, so the returned copy holds only what this notice led to.
        journal->clear();
        notice();
        processPendingEvents();
        return *journal;
    }
};

// The placement is saved while the window still exists, and destroying the window comes last.
const QStringList kQuitSteps{"savePlacement", "tray.destroy", "setPreventClose 0", "destroy"};

TEST(TrayService, InitializeTurnsOnClosePreventionThenSetsUpTheTray) {
    TrayRig rig;
    runTask(rig.service->initialize());
    EXPECT_EQ(*rig.journal, QStringList({
                                "setPreventClose 1",
                                "tray.setIcon /opt/velmora/data/assets/images/tray_icon.ico",
                                "tray.setToolTip Velmora",
                                "tray.setContextMenu open=Открыть Velmora|-|quit=Выйти",
                            }));
    EXPECT_TRUE(rig.service->hasWorkingTray());
    rig.journal->clear();
    // A second initialize adds no calls, so the set-up takes place once.
    runTask(rig.service->initialize());
    EXPECT_TRUE(rig.journal->isEmpty());
}

// Close prevention is the one set-up step here whose failure reaches the caller; a refused tray
// icon or menu is survived and only changes what a close does.
TEST(TrayService, ARefusedClosePreventionFailsTheStart) {
    TrayRig rig;
    rig.wm.failOn = {QStringLiteral("setPreventClose")};
    EXPECT_THROW(runTask(rig.service->initialize()), std::runtime_error);
}

TEST(TrayService, CloseHidesToAWorkingTray) {
    TrayRig rig;
    rig.initialize();
    EXPECT_EQ(rig.after(rig.wm.onClose), QStringList({"hide"}));
    EXPECT_FALSE(rig.wm.visible);
    EXPECT_FALSE(rig.wm.destroyed);
}

TEST(TrayService, CloseWithoutAWorkingTrayQuitsInsteadOfHiding) {
    const struct {
        const char* name;
        bool available;
        const char* failingCall;
        bool trayGoesAwayLater;
    } cases[] = {
        {"desktop without a tray", false, "tray.setIcon", false},
        {"icon refused", true, "tray.setIcon", false},
        {"menu refused", true, "tray.setContextMenu", false},
        {"tray gone after set-up", true, "", true},
    };
    for (const auto& c : cases) {
        TrayRig rig;
        rig.tray.available = c.available;
        rig.tray.failOn = {QString::fromLatin1(c.failingCall)};
        EXPECT_NO_THROW(rig.initialize()) << c.name;
        if (c.trayGoesAwayLater) {
            // The set-up succeeded here, so the quit below shows that the tray is checked again at
            // the moment of closing.
            rig.tray.available = false;
        }
        EXPECT_EQ(rig.after(rig.wm.onClose), kQuitSteps) << c.name;
        EXPECT_TRUE(rig.wm.destroyed) << c.name;
        // The window could be destroyed, so the process is not ended by force.
        EXPECT_EQ(rig.exitCode, std::nullopt) << c.name;
    }
}

TEST(TrayService, IconClicksAndMenuItems) {
    TrayRig rig;
    rig.initialize();
    rig.wm.visible = false;
    EXPECT_EQ(rig.after(rig.tray.onLeft), QStringList({"show", "focus"}));
    EXPECT_EQ(rig.after(rig.tray.onRight), QStringList({"tray.popUpContextMenu"}));
    EXPECT_EQ(rig.after([&] { rig.tray.onItem(QStringLiteral("open")); }), QStringList({"show", "focus"}));
    // A menu key the service does not know is ignored.
    EXPECT_TRUE(rig.after([&] { rig.tray.onItem(QStringLiteral("settings")); }).isEmpty());
    EXPECT_EQ(rig.after([&] { rig.tray.onItem(QStringLiteral("quit")); }), kQuitSteps);
}

TEST(TrayService, AfterQuitCloseAndShowDoNothing) {
    TrayRig rig;
    rig.initialize();
    runTask(rig.service->quit());
    EXPECT_TRUE(rig.service->isQuitting());
    EXPECT_TRUE(rig.after(rig.wm.onClose).isEmpty());
    EXPECT_TRUE(rig.after(rig.tray.onLeft).isEmpty());
    EXPECT_TRUE(rig.after([&] { rig.tray.onItem(QStringLiteral("quit")); }).isEmpty());
}

TEST(TrayService, ShowWindowBeforeInitializeDoesNothing) {
    TrayRig rig;
    runTask(rig.service->showWindow());
    EXPECT_TRUE(rig.journal->isEmpty());
}

TEST(TrayService, QuitEndsTheProcessWhenTheWindowCannotBeDestroyed) {
    TrayRig rig;
    rig.initialize();
    rig.tray.failOn = {QStringLiteral("tray.destroy")};
    rig.wm.failOn = {QStringLiteral("destroy")};
    EXPECT_NO_THROW(runTask(rig.service->quit()));
    // A failed tray.destroy does not stop the later steps, and the failing calls are journalled
    // too; only the failed window destroy leads to exitProcess with 0.
    EXPECT_EQ(*rig.journal, kQuitSteps);
    EXPECT_EQ(rig.exitCode, 0);
}

TEST(TrayService, HideAndShowSwallowWindowFailures) {
    TrayRig rig;
    rig.initialize();
    rig.wm.failOn = {QStringLiteral("hide"), QStringLiteral("show")};
    EXPECT_NO_THROW(runTask(rig.service->hideToTray()));
    EXPECT_NO_THROW(runTask(rig.service->showWindow()));
}

} // namespace
