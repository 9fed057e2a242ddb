// The main screen's session: the first load, the auth check and the way back to the login
// screen, logout, the account and update dialogs and the documentation.

#include "components/account/connection_status_modal.h"
#include "components/account/key_modal.h"
#include "components/account/sessions_modal.h"
#include "components/main_screen/main_screen_dialogs.h"
#include "platform/plugins/plugins.h"
#include "screens/main_screen.h"
#include "services/console/api_exceptions.h"
#include "services/console/api_service.h"
#include "utils/file_logger.h"
#include "widgets/app_navigator.h"
#include "widgets/app_progress_dialog.h"
#include "widgets/modal_guard_service.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QTimer>
#include <QUrl>

namespace velmora {

void MainScreen::toast(const QString& text, ToastType type) {
    ToastWidget::show(this, text, type);
}

QCoro::Task<> MainScreen::initData() {
    const auto alive = m_life.token();
    const MainScreenInitData init = co_await m_controller->initialize();
    if (alive && init.autoCheckUpdates) {
        // The zero timer starts the check from the event loop, after this coroutine has returned.
        // With this as its context, the timer does not fire if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] { async::detach(runAutoUpdateCheck()); });
    }
}

// Opens the dialog only when the controller returns a result; an empty one ends without any
// message to the user.
QCoro::Task<> MainScreen::runAutoUpdateCheck() {
    const auto alive = m_life.token();
    std::optional<UpdateCheckResult> found = co_await m_controller->runAutoUpdateCheck();
    if (alive && found) {
        co_await openUpdateModal(std::move(found));
    }
}

// ---- Auth check ----

QCoro::Task<> MainScreen::checkAuthAndRedirect() {
    const auto alive = m_life.token();
    // The check can be asked for again while an earlier one still waits for its answer. The second
    // call returns at once, and the flag stays with the first.
    if (m_controller->isCheckingAuth()) {
        co_return;
    }
    m_controller->setCheckingAuth(true);
    // Copied to a local because the catch below may run after the screen, and m_deps with it, has
    // been destroyed.
    FileLogger* const logger = m_deps.logger;
    try {
        const bool ok = co_await m_controller->checkAuth();
        // Only an answer of false leads to the login screen. An exception means the check gave no
        // answer: it is logged and the user stays where they are.
        if (!ok && alive) {
            redirectToLogin();
        }
    } catch (...) {
        logFailure(logger, QStringLiteral("Error checking auth"), std::current_exception());
    }
    // The redirect may have ended this screen: only a living one clears its flag.
    if (alive) {
        m_controller->setCheckingAuth(false);
    }
}

// The way out shared by the auth check and the sessions dialog. The flag is set before anything
// else, so a second caller changes nothing, and logoutFlow() reads it too. The socket is
// disconnected before the messages are cleared, and the overlays close while this page is still
// the one shown.
void MainScreen::redirectToLogin() {
    if (m_sessionEnded) {
        return;
    }
    m_sessionEnded = true;
    m_controller->disconnectWebSocket();
    m_controller->clearMessages();
    dismissTransientRoutes();
    replaceWithLogin();
    toast(QStringLiteral("Сессия истекла"), ToastType::warning);
}

void MainScreen::dismissTransientRoutes() {
    if (OverlayHost* host = OverlayHost::of(this)) {
        host->closeAllLayers();
    }
}

void MainScreen::replaceWithLogin() {
    // The factory is called only when a navigator is there to take the page. Without either of
    // them the current page stays.
    if (AppNavigator* navigator = AppNavigator::of(this); navigator && m_deps.loginScreen) {
        navigator->replaceAll(m_deps.loginScreen());
    }
}

// ---- Logout ----

QCoro::Task<> MainScreen::logout() {
    return logoutFlow(false);
}

QCoro::Task<> MainScreen::logoutAll() {
    return logoutFlow(true);
}

// Both logouts run here: confirm, disconnect, call the service, then leave for the login screen or
// report the failure. Nothing is disconnected or sent until the user confirms.
QCoro::Task<> MainScreen::logoutFlow(bool allDevices) {
    const auto alive = m_life.token();
    if (m_controller->isLoggingOut()) {
        co_return;
    }
    // Only the logout of this device dismisses the topmost overlay before asking. The one for all
    // devices leaves overlays open until it succeeds, when dismissTransientRoutes() closes them.
    if (!allDevices) {
        if (OverlayHost* host = OverlayHost::of(this); host && host->topLayer()) {
            host->topLayer()->dismiss();
        }
    }
    const bool confirmed = co_await showMainScreenLogoutConfirmDialog(this, allDevices);
    if (!confirmed || !alive) {
        co_return;
    }
    m_controller->setLoggingOut(true);
    AppProgressDialog progress = showProgressDialog(this);
    m_controller->disconnectWebSocket();
    ApiService* const api = m_deps.api;
    // Two values hold three outcomes: both unset is a normal logout, refused is a session already
    // over, and a failure text keeps the user here. An AuthException leaves failure empty, so it
    // still leads to the login screen, with the expiry toast.
    std::optional<QString> failure;
    bool refused = false;
    try {
        if (allDevices) {
            co_await api->logoutAll();
        } else {
            co_await api->logout();
        }
    } catch (const AuthException&) {
        // The service no longer takes the token: the session is over all the same.
        refused = true;
    } catch (...) {
        failure = userTextLogged(m_deps.logger, QStringLiteral("Не удалось выйти из сессии"),
                                 std::current_exception());
    }
    if (!alive) {
        co_return;
    }
    progress.close();
    // redirectToLogin() may have run while the request was waiting. The flag is then already set,
    // and the page is not replaced a second time.
    if (!failure && !m_sessionEnded) {
        m_sessionEnded = true;
        dismissTransientRoutes();
        replaceWithLogin();
        if (refused) {
            toast(QStringLiteral("Сессия истекла"), ToastType::warning);
        }
    } else if (failure) {
        // With the failure text "X", this device shows "Ошибка при выходе: X" and all devices show
        // "Ошибка: X".
        toast((allDevices ? QStringLiteral("Ошибка: ") : QStringLiteral("Ошибка при выходе: ")) + *failure,
              ToastType::error);
    }
    // Reached after a failure as well, so that the logout can be tried again.
    m_controller->setLoggingOut(false);
}

// ---- Account dialogs, updates, documentation ----

QCoro::Task<> MainScreen::showKeyModal() {
    // The callbacks are kept by the dialog and may be called later, so they hold a QPointer, which
    // turns null when the screen is destroyed, instead of a bare this.
    QPointer<MainScreen> self(this);
    KeyModalInputs inputs;
    inputs.consumerKey = m_controller->consumerKey();
    inputs.logout = [self] {
        if (self) {
            // The callback returns nothing and cannot wait, so the logout runs on its own as a
            // detached task.
            async::detach(self->logout());
        }
    };
    inputs.openSessions = [self] {
        if (self) {
            async::detach(self->showSessionsModal());
        }
    };
    co_await openKeyModal(this, std::move(inputs));
}

QCoro::Task<> MainScreen::showSessionsModal() {
    const auto alive = m_life.token();
    // The session is checked before the dialog opens: an ended one goes to the login screen
    // instead of showing a list that could not be loaded.
    const bool ok = co_await m_controller->checkAuth();
    if (!alive) {
        co_return;
    }
    if (!ok) {
        redirectToLogin();
        co_return;
    }
    QPointer<MainScreen> self(this);
    SessionsModalInputs inputs;
    inputs.api = m_deps.api;
    inputs.logger = m_deps.logger;
    inputs.logoutAll = [self] {
        if (self) {
            async::detach(self->logoutAll());
        }
    };
    co_await openSessionsModal(this, std::move(inputs));
}

QCoro::Task<> MainScreen::showConnectionStatusModal() {
    const auto alive = m_life.token();
    // Awaited first, because both statuses are read right after it to fill the dialog's inputs.
    co_await m_controller->refreshAuthStatus();
    if (!alive) {
        co_return;
    }
    QPointer<MainScreen> self(this);
    ConnectionStatusInputs inputs{m_controller->connectionStatus(), m_controller->authStatus(), [self] {
                                      // The dialog has closed itself first.
                                      if (self) {
                                          self->m_controller->reconnectWebSocket();
                                      }
                                  }};
    co_await openConnectionStatusModal(this, std::move(inputs));
}

QCoro::Task<> MainScreen::openUpdateModal(std::optional<UpdateCheckResult> initialResult) {
    const auto alive = m_life.token();
    if (m_controller->isCheckingUpdates()) {
        co_return;
    }
    // Held until the dialog closes, not just while a check runs, so the automatic check and a
    // request by the user cannot open two dialogs.
    m_controller->markCheckingUpdates(true);
    // Without a result the dialog checks as it opens.
    co_await openUpdateDialog(this, m_deps.updateDialog(), std::move(initialResult));
    if (alive) {
        m_controller->markCheckingUpdates(false);
    }
}

QCoro::Task<> MainScreen::openDocs() {
    const auto alive = m_life.token();
    plugins::UrlOpener* const opener = m_deps.urlOpener;
    // Without a docsUrl callback the address is an empty QUrl, and canOpen() decides what becomes
    // of it.
    const QUrl url(m_deps.docsUrl ? m_deps.docsUrl() : QString());
    try {
        // A null opener gives false without a call, so past the check of can the opener is known
        // to be set.
        const bool can = opener && co_await opener->canOpen(url);
        if (!alive) {
            co_return;
        }
        if (!can) {
            toast(QStringLiteral("Не удалось открыть браузер"), ToastType::error);
            co_return;
        }
        // No browser to hand the address to is the same as one that cannot be opened.
        const bool opened = co_await opener->open(url);
        if (!opened && alive) {
            toast(QStringLiteral("Не удалось открыть браузер"), ToastType::error);
        }
    } catch (...) {
        logFailure(m_deps.logger, QStringLiteral("Не удалось открыть документацию"),
                   std::current_exception());
        if (alive) {
            toast(QStringLiteral("Ошибка при открытии браузера"), ToastType::error);
        }
    }
}

} // namespace velmora
