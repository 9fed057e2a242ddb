/*
 * Turns window and tray events into coroutines that drive the window and tray plug-ins.
 * initialize() installs the callbacks, turns close prevention on and sets up the icon; a close
 * request then leads to hideToTray() while the tray works and to quit() otherwise. The callbacks
 * start their work detached, so the coroutines behind them catch and log plug-in failures
 * themselves. m_quitting is set once and not cleared again, which turns later closes, shows and
 * quits into no-ops.
 */
#include "services/desktop/tray_service.h"

#include "platform/async/async.h"
#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora {

namespace {

void exitEventLoop(int code) {
    // Queued, so that it also takes effect when called before the loop runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

} // namespace

TrayService::TrayService(Dependencies deps) : m_deps(std::move(deps)) {
    if (!m_deps.exitProcess) {
        m_deps.exitProcess = exitEventLoop;
    }
}

TrayService::~TrayService() {
    // The installed callbacks capture this, so they are cleared before the object goes. Without
    // initialize() none were installed.
    if (!m_initialized) {
        return;
    }
    if (m_deps.windowManager != nullptr) {
        m_deps.windowManager->setOnCloseRequested({});
    }
    if (m_deps.tray != nullptr) {
        m_deps.tray->setOnLeftClick({});
        m_deps.tray->setOnRightClick({});
        m_deps.tray->setOnMenuItem({});
    }
}

QCoro::Task<void> TrayService::initialize() {
    if (m_initialized) {
        co_return;
    }
    // Set before the first co_await: a second call made while this one is suspended returns at
    // once instead of setting everything up twice.
    m_initialized = true;
    plugins::WindowManager& wm = *m_deps.windowManager;
    wm.setOnCloseRequested([this] { onWindowClose(); });
    if (m_deps.tray != nullptr) {
        m_deps.tray->setOnLeftClick([this] { async::detach(showWindow()); });
        m_deps.tray->setOnRightClick([this] { async::detach(popUpMenu()); });
        m_deps.tray->setOnMenuItem([this](const QString& key) { onMenuItem(key); });
    }
    // Stands outside the try, so a refusal reaches the caller, while the tray failures below are
    // only logged.
    co_await wm.setPreventClose(true);

    try {
        if (m_deps.tray == nullptr) {
            co_return;
        }
        co_await m_deps.tray->setIcon(m_deps.iconPath);
        co_await m_deps.tray->setToolTip(QString::fromLatin1(kTrayToolTip));
        std::vector<plugins::TrayMenuItem> menu;
        menu.push_back({QStringLiteral("open"), QStringLiteral("Открыть Velmora")});
        menu.push_back(plugins::TrayMenuItem::divider());
        menu.push_back({QStringLiteral("quit"), QStringLiteral("Выйти")});
        co_await m_deps.tray->setContextMenu(std::move(menu));
        // Reached only after icon, tooltip and menu have all succeeded. A throw at any of them
        // leaves the flag false, and onWindowClose() then quits instead of hiding.
        m_trayReady = true;
    } catch (...) {
        // The program runs on without a complete tray; closing then quits.
        logFailure(m_deps.logger, QStringLiteral("Не удалось настроить значок в трее"),
                   std::current_exception());
    }
}

bool TrayService::hasWorkingTray() const {
    // m_trayReady remembers the set-up, while isAvailable() is asked anew on each call, because a
    // desktop's tray can disappear later.
    return m_trayReady && m_deps.tray != nullptr && m_deps.tray->isAvailable();
}

void TrayService::onWindowClose() {
    // quit() destroys the window itself; a close request that arrives while it is suspended must
    // not start a hide.
    if (m_quitting) {
        return;
    }
    // Hiding with no icon to bring the window back would leave an unreachable process.
    if (hasWorkingTray()) {
        async::detach(hideToTray());
    } else {
        async::detach(quit());
    }
}

QCoro::Task<void> TrayService::hideToTray() {
    try {
        co_await m_deps.windowManager->hide();
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось скрыть окно в трей"), std::current_exception());
    }
}

QCoro::Task<void> TrayService::showWindow() {
    // After quit the window and its plug-ins are going away.
    if (!m_initialized || m_quitting) {
        co_return;
    }
    try {
        co_await m_deps.windowManager->show();
        co_await m_deps.windowManager->focus();
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось показать окно"), std::current_exception());
    }
}

QCoro::Task<void> TrayService::popUpMenu() {
    try {
        co_await m_deps.tray->popUpContextMenu();
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось открыть меню трея"), std::current_exception());
    }
}

// The keys are those given to the menu in initialize(); an unknown key does nothing.
void TrayService::onMenuItem(const QString& key) {
    if (key == QLatin1String("open")) {
        async::detach(showWindow());
    } else if (key == QLatin1String("quit")) {
        async::detach(quit());
    }
}

QCoro::Task<void> TrayService::quit() {
    if (m_quitting) {
        co_return;
    }
    // Set before any co_await, so a second "quit" or a close during the shutdown cannot run the
    // steps twice. Each step below has its own try: a placement that cannot be saved or an icon
    // that cannot be removed still lets the window be destroyed.
    m_quitting = true;
    if (m_deps.savePlacement) {
        try {
            co_await m_deps.savePlacement();
        } catch (...) {
            logFailure(m_deps.logger, QStringLiteral("Не удалось сохранить положение окна"),
                       std::current_exception());
        }
    }
    if (m_deps.tray != nullptr) {
        try {
            co_await m_deps.tray->destroy();
        } catch (...) {
            logFailure(m_deps.logger, QStringLiteral("Не удалось убрать значок из трея"),
                       std::current_exception());
        }
    }
    try {
        co_await m_deps.windowManager->setPreventClose(false);
        co_await m_deps.windowManager->destroy();
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось закрыть окно; процесс завершается"),
                   std::current_exception());
        // Destroying the window is what normally ends the event loop. When that fails, the exit
        // has to be requested explicitly, or the process would stay.
        m_deps.exitProcess(0);
    }
}

} // namespace velmora
