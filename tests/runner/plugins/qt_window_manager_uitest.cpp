/*
 * Checks QtWindowManager against plain widgets: start options, the wait for the first frame, held
 * closes, bounds and calls after the window is gone. ManagedWindow passes its close events to its
 * manager, so close() exercises the same decision a user's click would. Tasks are run to their end
 * with runTask, except the one that has to stay suspended until markReadyToShow().
 */
#include "plugins/qt_window_manager.h"

#include "support/event_loop.h"

#include <QCloseEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using velmora::runner::QtWindowManager;
using velmora::test::processPendingEvents;
using velmora::test::runTask;
using velmora::test::waitUntil;

namespace {

// Asks the window manager about every close, as the program's window does.
class ManagedWindow : public QWidget {
public:
    QtWindowManager manager{this};

protected:
    void closeEvent(QCloseEvent* event) override {
        // True means the close is held: ignoring the event makes close() return false and leaves
        // the window up.
        if (manager.handleCloseRequest()) {
            event->ignore();
        } else {
            event->accept();
        }
    }
};

TEST(QtWindowManager, StartOptionsApplyWhileHiddenAndShowingWaitsForTheFirstFrame) {
    ManagedWindow window;
    velmora::plugins::WindowStartOptions options;
    options.size = QSize(1500, 900);
    options.minimumSize = QSize(1280, 720);
    bool ready = false;
    // The lambda has no captures because its object is gone after this statement while the
    // coroutine is still suspended. What it needs comes in as parameters, which live in the
    // coroutine's frame.
    auto waiting = [](QtWindowManager& m, velmora::plugins::WindowStartOptions o,
                      bool& done) -> QCoro::Task<> {
        co_await m.waitUntilReadyToShow(o);
        done = true;
    }(window.manager, options, ready);

    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(1500, 900));
    EXPECT_EQ(window.minimumSize(), QSize(1280, 720));
    processPendingEvents();
    EXPECT_FALSE(ready);

    window.manager.markReadyToShow();
    // No events are processed in between, so markReadyToShow() itself must resume the waiting
    // task.
    EXPECT_TRUE(ready);
    // Once ready, later waits pass at once.
    runTask(window.manager.waitUntilReadyToShow(options), 1s);
}

TEST(QtWindowManager, APreventedCloseKeepsTheWindowAndNotifiesOnTheNextTurn) {
    ManagedWindow window;
    int notices = 0;
    window.manager.setOnCloseRequested([&] { ++notices; });
    runTask(window.manager.setPreventClose(true));
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(notices, 0);
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));

    runTask(window.manager.setPreventClose(false));
    EXPECT_TRUE(window.close());
}

TEST(QtWindowManager, BoundsComeBackAsTheyWereSet) {
    ManagedWindow window;
    runTask(window.manager.setBounds(QRect(120, 80, 1500, 900)));
    EXPECT_EQ(runTask(window.manager.bounds()), QRect(120, 80, 1500, 900));
}

TEST(QtWindowManager, CallsOnAWindowThatIsGoneFail) {
    auto window = std::make_unique<QWidget>();
    QtWindowManager manager(window.get());
    // The manager outlives its window here and has to notice that, turning each call into an
    // exception.
    window.reset();
    EXPECT_THROW(runTask(manager.show()), std::runtime_error);
    EXPECT_THROW(runTask(manager.destroy()), std::runtime_error);
}

} // namespace
