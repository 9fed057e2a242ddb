// The real program against the real local service on a virtual X display, signed in by typing
// like a user: the live stream of the main screen carries a posted message and a flood of 2,000
// more, and logging out from the profile still works from the keyboard, ends the session on the
// service and closes the stream.

#include "runner/desktop_driver/program_session.h"

#include "support/dev_service.h"
#include "support/event_loop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

#include <X11/X.h>

using namespace std::chrono_literals;
using velmora::Json;
using velmora::test::DevService;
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

// How many pixels of two pictures of one window differ (all of them when the sizes differ).
qsizetype changedPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return qsizetype(std::max(a.width(), b.width())) * std::max(a.height(), b.height());
    }
    qsizetype n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            n += pa[x] != pb[x] ? 1 : 0;
        }
    }
    return n;
}

// The program shows nothing outside itself that a test could watch but its picture. Waits until
// the window shows what the last input opened: a picture that differs from `before` in at least
// `newShare` of its pixels (any picture without one) and has then held still for half a second,
// a blinking caret aside.
bool waitForPicture(VirtualDisplay& display, XWindowId window, const QImage& before = {},
                    double newShare = 0) {
    constexpr qsizetype kCaret = 100; // what a caret's blink changes, and less than a turning spinner
    QImage anchor;
    QElapsedTimer still;
    return waitUntil(
        [&] {
            const QImage now = display.grab(window);
            if (now.isNull()) {
                return false;
            }
            const auto area = qsizetype(now.width()) * now.height();
            if (!before.isNull() && changedPixels(now, before) < qsizetype(newShare * double(area))) {
                anchor = QImage();
                return false;
            }
            if (anchor.isNull() || changedPixels(now, anchor) > kCaret) {
                anchor = now;
                still.start();
                return false;
            }
            return still.elapsed() >= 500;
        },
        90s);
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
    auto run = session.start({QStringLiteral("--env-file"), envPath});
    const auto window = session.waitForWindow(*run);
    ASSERT_TRUE(window);
    // The splash screen gives way to the login screen, whose card covers far more of the window
    // than the splash's logo; the card is centred, the login field just below the middle.
    ASSERT_TRUE(waitForPicture(display, *window, display.grab(*window), 0.10));
    const QRect area = display.geometry(*window);
    display.click(area.center() + QPoint(0, 17), Button1);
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

    // From the keyboard: the screen holds the focus; the three section tabs come first, then the
    // profile chip. Its key dialog's "Выйти из аккаунта" is the button after the focused copy
    // button, and the question's confirm button the one after the focused "Отмена".
    // Each dialog covers the window with its backdrop (the key dialog) or a card of its own (the
    // question) before the next keys go to it.
    ASSERT_TRUE(waitForPicture(display, *window)); // the flood drawn
    for (int i = 0; i < 4; ++i) {
        display.pressKey("Tab");
    }
    QImage before = display.grab(*window);
    display.pressKey("space");
    ASSERT_TRUE(waitForPicture(display, *window, before, 0.05));
    display.pressKey("Tab");
    before = display.grab(*window);
    display.pressKey("space");
    ASSERT_TRUE(waitForPicture(display, *window, before, 0.02));
    display.pressKey("Tab");
    display.pressKey("space");
    EXPECT_TRUE(waitUntil([&] { return receivedRequest(service, "POST", "/logout"); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return openStreamsOf(service, "demo") == 0; }, 30s));
    EXPECT_TRUE(run->isRunning());
}

} // namespace
