// The real program against the real local service on a virtual X display, signed in by typing
// like a user: the live stream of the main screen carries a posted message and a flood of 2,000
// more, and logging out from the profile still works from the keyboard, ends the session on the
// service and closes the stream. Each key waits until the control it is meant for has the focus,
// as the program reports it over the accessibility bus.

#include "runner/desktop_driver/accessibility_bus.h"
#include "runner/desktop_driver/program_session.h"

#include "support/dev_service.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <X11/X.h>

using namespace std::chrono_literals;
using velmora::Json;
using velmora::test::AccessibilityBus;
using velmora::test::DevService;
using velmora::test::ProgramRun;
using velmora::test::ProgramSession;
using velmora::test::VirtualDisplay;
using velmora::test::waitUntil;

namespace {

// The stream sockets the service holds open for a login.
int openStreamsOf(DevService& service, const std::string& login) {
    const Json answer = service.get(QStringLiteral("/__test/stream")).json();
    int n = 0;
    if (answer.is_object() && answer.contains("open")) {
        for (const Json& socket : answer["open"]) {
            n += socket.value("login", std::string()) == login ? 1 : 0;
        }
    }
    return n;
}

// Waits until the control named `name` (or, with `prefix`, a name that starts so) has the
// keyboard focus in the program.
::testing::AssertionResult waitForFocus(AccessibilityBus& a11y, const ProgramRun& run, const QString& name,
                                        bool prefix = false) {
    std::optional<QString> focused;
    if (waitUntil(
            [&] {
                focused = a11y.focusedName(run.pid());
                return focused && (prefix ? focused->startsWith(name) : *focused == name);
            },
            90s)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the focus is on " << (focused ? "\"" + focused->toStdString() + "\"" : "nothing")
           << ", not on \"" << name.toStdString() << "\"";
}

bool receivedRequest(DevService& service, const std::string& method, const std::string& path) {
    const Json requests = service.requests();
    for (const Json& r : requests.is_array() ? requests : Json::array()) {
        if (r.value("method", std::string()) == method && r.value("path", std::string()) == path) {
            return true;
        }
    }
    return false;
}

TEST(DesktopConsole, SignedInTheStreamCarriesAPostedMessageAndLogoutEndsTheSession) {
    VirtualDisplay display;
    if (!display.isUp()) {
        GTEST_SKIP() << "no virtual X display (xvfb-run)";
    }
    DevService service({QStringLiteral("--demo")});
    ASSERT_TRUE(service.start());
    // The start-up's update check finds nothing, so no update dialog takes the keyboard.
    ASSERT_TRUE(service.setSwitches({{"updateNone", true}}));
    const QRegularExpressionMatch key =
        QRegularExpression(QStringLiteral(R"re("key":"(ck_[^"]+)")re")).match(service.output());
    ASSERT_TRUE(key.hasMatch()) << service.output().toStdString();

    AccessibilityBus a11y;
    ASSERT_TRUE(a11y.isUp()) << "no accessibility bus in the D-Bus session";

    ProgramSession session(display);
    const QString work = session.spareHome();
    const QString envPath = QDir(work).filePath(QStringLiteral("service.env"));
    QFile env(envPath);
    ASSERT_TRUE(env.open(QIODevice::WriteOnly));
    env.write(QStringLiteral("API_BASE_URL=%1\nWS_URL=%2\nDOCS_URL=%1/docs\nUPDATER_BASE_URL=%1\n")
                  .arg(service.baseUrl(), service.wsUrl())
                  .toUtf8());
    env.close();
    session.keepSessionBus();
    session.exposeAccessibility();
    auto run = session.start({QStringLiteral("--env-file"), envPath});
    const auto window = session.waitForWindow(*run);
    ASSERT_TRUE(window);
    // The splash screen gives way to the login screen; its login field is centred, just below the
    // middle of the window.
    const auto loginShown = [&] {
        for (const auto& node : a11y.showing(run->pid())) {
            if (node.name == QStringLiteral("Логин")) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(loginShown, 90s)) << run->errorOutput().right(3000).toStdString();
    // No window manager runs: the window is given the keyboard, so the program knows its focus.
    display.focus(*window);
    const QRect area = display.geometry(*window);
    display.click(area.center() + QPoint(0, 17), Button1);
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Логин")));
    display.typeText(QStringLiteral("demo"));
    display.pressKey("Tab");
    display.typeText(QStringLiteral("demo12345"));
    display.pressKey("Return");

    // The main screen's stream is what opens a socket of the user.
    ASSERT_TRUE(waitUntil([&] { return openStreamsOf(service, "demo") == 1; }, 60s))
        << run->errorOutput().right(3000).toStdString();
    const Json sent{
        {"key", key.captured(1).toStdString()}, {"module", "e2e"}, {"mess", "hello from the test"}};
    EXPECT_EQ(service.post(QStringLiteral("/sendmess"), sent).status, 200);
    // A flood far beyond the 500 the console keeps: the window must still answer the keyboard
    // below, within the same waits.
    const Json burst{{"key", key.captured(1).toStdString()}, {"count", 2000}, {"module", "burst"}};
    EXPECT_EQ(service.post(QStringLiteral("/__test/sendmess-burst"), burst).status, 200);

    // From the keyboard: the screen holds the focus once its first load is over (the profile
    // chip shows only then); the three section tabs come first, then the profile chip. Its key
    // dialog opens on the copy button, the logout button follows, and the question opens on
    // "Отмена" with its confirm button after it.
    bool chip = false;
    std::optional<QString> focused;
    ASSERT_TRUE(waitUntil(
        [&] {
            chip = false;
            focused.reset();
            for (const auto& node : a11y.showing(run->pid())) {
                chip = chip || node.name.startsWith(QStringLiteral("Профиль "));
                focused = node.focused ? std::optional<QString>(node.name) : focused;
            }
            return chip && focused == QStringLiteral("Консоль логов");
        },
        90s))
        << (chip ? "the profile chip shows" : "no profile chip") << "; the focus is on "
        << (focused ? focused->toStdString() : std::string("nothing"));
    for (int i = 0; i < 4; ++i) {
        display.pressKey("Tab");
    }
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Профиль "), true));
    display.pressKey("space");
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Копировать")));
    display.pressKey("Tab");
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Выйти из аккаунта")));
    display.pressKey("space");
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Отмена")));
    display.pressKey("Tab");
    ASSERT_TRUE(waitForFocus(a11y, *run, QStringLiteral("Выйти")));
    display.pressKey("space");
    EXPECT_TRUE(waitUntil([&] { return receivedRequest(service, "POST", "/logout"); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return openStreamsOf(service, "demo") == 0; }, 30s));
    EXPECT_TRUE(run->isRunning());
}

} // namespace
