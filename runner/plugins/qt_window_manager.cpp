/*
 * Carries out requests on the main window and turns its events into callbacks. Requests reach the
 * window through window(), which throws once the window is destroyed; isVisible answers false
 * instead. waitUntilReadyToShow places the window, then suspends until markReadyToShow. A close is
 * refused while m_preventClose is set; destroy clears that flag, closes the window and ends the
 * event loop.
 */
#include "plugins/qt_window_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

namespace velmora::runner {

QtWindowManager::QtWindowManager(QWidget* window) : m_window(window) {}

QWidget& QtWindowManager::window() {
    if (!m_window) {
        throw std::runtime_error("the main window is gone");
    }
    return *m_window;
}

QCoro::Task<void> QtWindowManager::waitUntilReady() {
    window();
    co_return;
}

QCoro::Task<void> QtWindowManager::waitUntilReadyToShow(plugins::WindowStartOptions options) {
    // Applied while the window is still hidden, so it first appears where it belongs. Qt paints
    // nothing before the first show, and a normal title bar and a task bar entry are its defaults.
    co_await setMinimumSize(options.minimumSize);
    // Qt raises a size below the minimum set above, and center needs the final size.
    co_await setSize(options.size);
    if (options.center) {
        co_await center();
    }
    if (options.skipTaskbar) {
        // Changing a window flag hides a window that is already shown, so this belongs before the
        // first show.
        window().setWindowFlag(Qt::Tool, true);
    }
    if (!m_readyToShow) {
        co_await ReadyToShow{this};
    }
}

void QtWindowManager::markReadyToShow() {
    m_readyToShow = true;
    // The list is emptied first because resume runs the waiter right here, and a second call must
    // not resume the same handle twice. Later waiters find the flag set and do not suspend.
    for (std::coroutine_handle<> waiting : std::exchange(m_waitingToShow, {})) {
        waiting.resume();
    }
}

QCoro::Task<void> QtWindowManager::setMinimumSize(QSize size) {
    window().setMinimumSize(size);
    co_return;
}

QCoro::Task<void> QtWindowManager::setSize(QSize size) {
    window().resize(size);
    co_return;
}

QCoro::Task<QRect> QtWindowManager::bounds() {
    // The client area: what setBounds takes, so a stored placement comes back unchanged.
    co_return window().geometry();
}

QCoro::Task<void> QtWindowManager::setBounds(QRect bounds) {
    window().setGeometry(bounds);
    co_return;
}

QCoro::Task<void> QtWindowManager::center() {
    QWidget& w = window();
    QScreen* screen = QGuiApplication::screenAt(w.geometry().center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        QRect r = w.geometry();
        // An 800 by 600 window in a free area of 1920 by 1040 at the origin gets its top left at
        // (560, 220).
        r.moveCenter(screen->availableGeometry().center());
        w.move(r.topLeft());
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::show() {
    QWidget& w = window();
    // show() alone would leave a minimized window minimized.
    if (w.isMinimized()) {
        w.showNormal();
    } else {
        w.show();
    }
    co_return;
}

QCoro::Task<void> QtWindowManager::hide() {
    window().hide();
    co_return;
}

QCoro::Task<void> QtWindowManager::focus() {
    QWidget& w = window();
    w.raise();
    w.activateWindow();
    co_return;
}

QCoro::Task<bool> QtWindowManager::isVisible() {
    co_return m_window && m_window->isVisible();
}

QCoro::Task<void> QtWindowManager::setPreventClose(bool prevent) {
    window();
    m_preventClose = prevent;
    co_return;
}

QCoro::Task<void> QtWindowManager::destroy() {
    QWidget& w = window();
    // Cleared before close(), whose close event asks handleCloseRequest and would be refused with
    // the flag still set.
    m_preventClose = false;
    if (!w.close()) {
        throw std::runtime_error("the main window refused to close");
    }
    // A hidden window's close does not end the loop by itself.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    co_return;
}

bool QtWindowManager::handleCloseRequest() {
    if (m_onClose && m_window) {
        // The window is the timer's context, so the notice is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, m_window, [this] {
            if (m_onClose) {
                m_onClose();
            }
        });
    }
    return m_preventClose;
}

void QtWindowManager::handleMovedOrResized() {
    if (m_onMoved) {
        m_onMoved();
    }
}

} // namespace velmora::runner
