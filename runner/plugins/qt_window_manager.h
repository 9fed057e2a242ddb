#pragma once
// The window manager plug-in over the program's main window.

#include "platform/plugins/plugins.h"

#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <vector>

namespace velmora::runner {

class QtWindowManager : public plugins::WindowManager {
public:
    explicit QtWindowManager(QWidget* window);

    QCoro::Task<void> waitUntilReady() override;
    QCoro::Task<void> waitUntilReadyToShow(plugins::WindowStartOptions options) override;
    QCoro::Task<void> setMinimumSize(QSize size) override;
    QCoro::Task<void> setSize(QSize size) override;
    QCoro::Task<QRect> bounds() override;
    QCoro::Task<void> setBounds(QRect bounds) override;
    QCoro::Task<void> center() override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    QCoro::Task<void> focus() override;
    QCoro::Task<bool> isVisible() override;
    QCoro::Task<void> setPreventClose(bool prevent) override;
    QCoro::Task<void> destroy() override;
    void setOnCloseRequested(std::function<void()> callback) override { m_onClose = std::move(callback); }
    void setOnMovedOrResized(std::function<void()> callback) override { m_onMoved = std::move(callback); }

    // Called by the window: true when the close is refused. The notice follows on the next turn,
    // so whatever it starts never runs inside the window's own close handling.
    bool handleCloseRequest();
    void handleMovedOrResized();
    // The first frame is drawn: whoever waits to show the window goes on now.
    void markReadyToShow();

private:
    struct ReadyToShow {
        QtWindowManager* manager;
        bool await_ready() const noexcept { return manager->m_readyToShow; }
        void await_suspend(std::coroutine_handle<> h) { manager->m_waitingToShow.push_back(h); }
        void await_resume() const noexcept {}
    };

    QWidget& window(); // throws when the window is gone

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
    bool m_readyToShow = false;
    std::vector<std::coroutine_handle<>> m_waitingToShow;
    std::function<void()> m_onClose;
    std::function<void()> m_onMoved;
};

} // namespace velmora::runner
