/*
 * Loads the account's sessions, lists them and ends single ones after a confirmation. The
 * controller holds the data and its changed signal leads to render(), which picks the page,
 * matches rows to sessions by key and locks the buttons. The constructor connects that signal,
 * renders once and then starts the load. Loading and terminating are detached coroutines that can
 * outlive the dialog, so they hold it through a QPointer and test it after waiting. Their failures
 * are logged, and shown as a toast only while the dialog is still shown.
 */
#include "components/account/sessions_modal.h"

#include "components/account/session_row.h"
#include "layout/responsive_context.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "utils/file_logger.h"
#include "widgets/app_button_style.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_loading_view.h"
#include "widgets/app_progress_ring.h"
#include "widgets/modal_guard_service.h"
#include "widgets/toast_center.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// These are indexes into the stacked widget and must match the order in which makeParts adds its
// pages.
enum Page { loadingPage = 0, emptyPage = 1, listPage = 2 };

// QStackedWidget stretches its page to the full area, so the view is placed in a wrapper whose
// layout centres it.
QWidget* centred(QWidget* view) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 28, 0, 28);
    layout->addWidget(view, 0, Qt::AlignCenter);
    return page;
}

} // namespace

// Column is the layout inside the list page; it goes to m_rows, which adds and removes the session
// rows there.
struct SessionsModal::Parts {
    QStackedWidget* states;
    QVBoxLayout* column;
    QWidget* actions;
    QPushButton* closeFooter;
    QPushButton* logoutAll;
};

// Needs no inputs: the three pages start without data and render() decides which one is visible.
SessionsModal::Parts SessionsModal::makeParts() {
    Parts parts{};
    parts.states = new QStackedWidget;
    parts.states->setObjectName(QStringLiteral("sessionsBody"));
    auto* loading = new AppLoadingView(28);
    loading->ring()->setObjectName(QStringLiteral("sessionsLoading"));
    loading->setPadding(QMargins(0, 28, 0, 28));
    // First page added, so it gets index 0, loadingPage; the next two calls to addWidget follow
    // the enum as well.
    parts.states->addWidget(loading);
    auto* empty =
        new AppLabel(QStringLiteral("Нет активных сессий"), AppFonts::body(), &AppThemeContext::appTextMuted);
    empty->setObjectName(QStringLiteral("sessionsEmpty"));
    parts.states->addWidget(centred(empty));
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("sessionsList"));
    parts.column = new QVBoxLayout(list);
    parts.column->setContentsMargins(0, 0, 0, 0);
    parts.column->setSpacing(10);
    parts.states->addWidget(list);

    parts.closeFooter = AppDialog::footerCloseButton();
    parts.closeFooter->setObjectName(QStringLiteral("sessionsClose"));
    parts.logoutAll = AppButtonStyle::make(QStringLiteral("Выйти со всех"), AppButtonStyle::Kind::danger);
    parts.logoutAll->setObjectName(QStringLiteral("sessionsLogoutAll"));
    AppButtonStyle::themedIcon(parts.logoutAll, AppIcons::logout, 16, &AppThemeContext::appOnAccent);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(parts.closeFooter, 1);
    row->addWidget(parts.logoutAll, 1);
    parts.actions = actions;
    return parts;
}

SessionsModal::SessionsModal(SessionsModalInputs inputs, ModalController<bool> modal, QWidget* parent)
    : SessionsModal(inputs, modal, parent, makeParts()) {}

// The controller is given m_inputs.api because the inputs parameter has been moved from. Members
// are initialised in the order of their declaration, so m_inputs has to be declared before
// m_controller.
SessionsModal::SessionsModal(SessionsModalInputs inputs, ModalController<bool> modal, QWidget* parent,
                             Parts parts)
    : AppDialog({.title = QStringLiteral("Активные сессии"),
                 .body = parts.states,
                 .icon = AppIcons::devices,
                 .iconBadge = true,
                 .subtitle = QStringLiteral("Устройства, на которых выполнен вход"),
                 .actions = parts.actions,
                 .maxWidth = 600,
                 .closeAction = [modal] { modal.dismiss(); },
                 .dividers = true},
                parent),
      m_inputs(std::move(inputs)), m_modal(std::move(modal)),
      m_controller(new SessionsModalController({m_inputs.api}, this)), m_states(parts.states),
      m_rows(parts.column), m_closeFooter(parts.closeFooter), m_logoutAll(parts.logoutAll) {
    setObjectName(QStringLiteral("sessionsModal"));
    connect(m_controller, &SessionsModalController::changed, this, &SessionsModal::render);
    connect(m_closeFooter, &QPushButton::clicked, this, [this] { m_modal.dismiss(); });
    connect(m_logoutAll, &QPushButton::clicked, this, [this] {
        // Copied before the dismissal, because m_inputs goes away with the dialog if closing
        // destroys it.
        const std::function<void()> logoutAll = m_inputs.logoutAll;
        m_modal.dismiss();
        if (logoutAll) {
            logoutAll();
        }
    });
    setFocusProxy(m_closeFooter);
    // The signal is connected and a first page is set before the load starts, so a change reported
    // early in the load is not missed. render() reads inputs.clock without a check, so the clock
    // must be set.
    render();
    async::detach(runLoad(this));
}

QCoro::Task<> SessionsModal::runLoad(QPointer<SessionsModal> self) {
    // Fetched before the first wait: the failure has to be logged even if the dialog is gone by
    // then and self is null.
    FileLogger* const logger = self->m_inputs.logger;
    try {
        co_await self->m_controller->loadSessions();
    } catch (...) {
        logFailure(logger, QStringLiteral("Не удалось загрузить сессии"), std::current_exception());
        // The pointer is tested before isShown is called on it. A dialog closed during the load
        // gets no toast.
        if (self && self->isShown()) {
            ToastWidget::show(self, QStringLiteral("Ошибка загрузки сессий"), ToastType::error);
        }
    }
}

void SessionsModal::terminate(const QString& sessionId) {
    // A second request is dropped while the controller is processing; rows are disabled then too,
    // but this also covers calls that do not come from a button.
    if (m_controller->isProcessing()) {
        return;
    }
    // The id is a reference into a row's session, which a later render may replace. runTerminate
    // takes it by value, so its own copy survives the confirmation.
    async::detach(runTerminate(this, sessionId));
}

QCoro::Task<> SessionsModal::runTerminate(QPointer<SessionsModal> self, QString sessionId) {
    const bool confirmed = co_await showConfirmDialog(
        self, QStringLiteral("Завершить сессию"),
        QStringLiteral("Это устройство будет разлогинено. Продолжить?"), QStringLiteral("Завершить"));
    // The user may have closed the dialog while the question was open, so nothing is ended unless
    // it was confirmed and the dialog is still shown.
    if (!confirmed || !self || !self->isShown()) {
        co_return;
    }
    // Starts as false, so an exception and a refusal by the controller both lead to the same error
    // toast.
    bool ended = false;
    FileLogger* const logger = self->m_inputs.logger;
    try {
        ended = co_await self->m_controller->terminateSession(std::move(sessionId));
    } catch (...) {
        // Its own text is not shown, only logged.
        logFailure(logger, QStringLiteral("Не удалось завершить сессию"), std::current_exception());
    }
    // Checked again because the request was a second wait. The session may have ended all the
    // same; only the toast is left out.
    if (!self || !self->isShown()) {
        co_return;
    }
    if (ended) {
        ToastWidget::show(self, QStringLiteral("Сессия завершена"), ToastType::success);
    } else {
        ToastWidget::show(self, QStringLiteral("Ошибка при завершении сессии"), ToastType::error);
    }
}

QList<SessionRow*> SessionsModal::rows() const {
    QList<SessionRow*> out;
    for (const QString& key : m_rows.keys()) {
        // The cast holds because the factory in render() creates nothing but SessionRow widgets
        // for this list.
        out.append(static_cast<SessionRow*>(m_rows.row(key)));
    }
    return out;
}

// Reads the visible page back as a word, so callers need not know the page indexes.
QString SessionsModal::bodyState() const {
    switch (m_states->currentIndex()) {
    case loadingPage:
        return QStringLiteral("loading");
    case emptyPage:
        return QStringLiteral("empty");
    default:
        return QStringLiteral("list");
    }
}

void SessionsModal::render() {
    const SessionsModalController& c = *m_controller;
    const std::vector<SessionModel>& sessions = c.sessions();
    // One flag for the whole list: while one session is being ended, all the terminate buttons are
    // locked and not just that row's.
    const bool processing = c.isProcessing();
    // Loading takes precedence over an empty list, so "no sessions" is not shown before the answer
    // is there.
    m_states->setCurrentIndex(c.isLoading() ? loadingPage : sessions.empty() ? emptyPage : listPage);
    QStringList keys;
    for (size_t i = 0; i < sessions.size(); ++i) {
        // Sessions without an id keep their place by position.
        keys << (sessions[i].id.isEmpty() ? QStringLiteral("#%1").arg(i) : sessions[i].id);
    }
    // Read once, so the ages in all rows are measured from the same moment.
    const QDateTime now = m_inputs.clock->wallTime();
    // Rows whose key is already known are updated in place, others are created. Both callbacks
    // capture locals by reference, so they must not be kept beyond this call.
    m_rows.sync(
        keys,
        [&](int i) -> QWidget* {
            auto* row = new SessionRow([this](const QString& id) { terminate(id); });
            row->setSession(sessions[size_t(i)], processing, now);
            return row;
        },
        [&](QWidget* row, int i) {
            static_cast<SessionRow*>(row)->setSession(sessions[size_t(i)], processing, now);
        });
    // Leaving and logging out everywhere wait until the running termination has finished; the next
    // render enables them again.
    m_closeFooter->setEnabled(!processing);
    m_logoutAll->setEnabled(!processing);
}

QSize SessionsModal::overlaySize(const QSize& hostSize, const QSize& available) const {
    // The base class works out the size and this only lowers the height, leaving the width alone.
    // A compact layout limits it to a share of the host's height, rounded down to whole pixels;
    // otherwise a fixed maximum applies.
    QSize size = AppDialog::overlaySize(hostSize, available);
    const bool compact = ResponsiveContext(hostSize).isCompactLayout();
    const int limit = compact ? int(std::floor(hostSize.height() * compactHeightShare)) : maxHeight;
    size.setHeight(std::min(size.height(), limit));
    return size;
}

// Not a coroutine: the dialog's inputs move into the builder, not into a coroutine frame.
QCoro::Task<std::optional<bool>> openSessionsModal(QWidget* context, SessionsModalInputs inputs) {
    ModalOptions options;
    options.name = QStringLiteral("Активные сессии");
    options.blurBackdrop = true;
    // The captured inputs are const inside the builder, so the dialog receives its own copy,
    // including the callback.
    return ModalGuardService::showGuarded<bool>(
        context, QString::fromLatin1(SessionsModal::kGuardKey),
        [inputs = std::move(inputs)](ModalController<bool> modal) -> QWidget* {
            return new SessionsModal(inputs, std::move(modal));
        },
        std::move(options));
}

} // namespace velmora
