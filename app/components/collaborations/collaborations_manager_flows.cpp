// The collaborations manager's flows: opening details, copying, and the changes made through
// the controller. After every wait a flow checks that the manager is still shown before it
// touches its state or shows a toast.
#include "components/collaborations/collaboration_dialogs.h"
#include "components/collaborations/collaborations_manager.h"
#include "controllers/main_screen_controller.h"
#include "models/collaboration.h"
#include "platform/errors/user_text_error.h"
#include "utils/file_logger.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/toast_center.h"

#include <QPushButton>

namespace velmora {

// Focus is set by hand after the controller has switched: the control that had it may belong to
// the details. A successful leave or delete also comes through here.
void CollaborationsManager::backToList() {
    m_controller->backToList();
    m_createButton->setFocus(Qt::OtherFocusReason);
}

// The result of the clipboard write picks the toast: on failure a fixed error text replaces the
// caller's, so a toast that says "copied" can't appear when nothing was set.
void CollaborationsManager::copy(const QString& text, const QString& toast) {
    if (!AppClipboard::setText(text)) {
        ToastWidget::show(this, QStringLiteral("Ошибка копирования"), ToastType::error);
        return;
    }
    if (isShown()) {
        ToastWidget::show(this, toast, ToastType::success);
    }
}

void CollaborationsManager::create() {
    // The coroutine is static and gets a QPointer made from this, not this itself. Once detached
    // it can outlive the widget, and the QPointer then reads as null.
    async::detach(runCreate(this));
}

void CollaborationsManager::join() {
    async::detach(runJoin(this));
}

void CollaborationsManager::leave() {
    async::detach(runLeaveOrDelete(this, false));
}

void CollaborationsManager::deleteSelected() {
    async::detach(runLeaveOrDelete(this, true));
}

void CollaborationsManager::removeMember(const CollaborationMember& member) {
    // The member is copied into the coroutine's by-value parameter. The reference taken here may
    // be gone by the time the confirmation is answered.
    async::detach(runRemoveMember(this, member));
}

namespace {

CollaborationFlowContext flowOf(CollaborationsManager* manager, QPointer<MainScreenController> controller,
                                std::function<bool()> shown) {
    return {manager, std::move(controller), std::move(shown)};
}

} // namespace

// Runs the create flow, then opens the details of what it made. An empty result leaves the list as
// it is.
QCoro::Task<> CollaborationsManager::runCreate(QPointer<CollaborationsManager> self) {
    // Built before the wait: GCC 12 may destroy a temporary of a co_await expression twice.
    const QPointer<CollaborationsManager> guard = self;
    // The predicate captures the guard by value, so the flow can ask whether the manager is still
    // shown even after the widget is destroyed: a null guard answers false before isShown is
    // reached.
    QCoro::Task<std::optional<Collaboration>> flow = runCreateCollaborationFlow(
        flowOf(self, self->m_controller->mainController(), [guard] { return guard && guard->isShown(); }));
    const std::optional<Collaboration> created = co_await std::move(flow);
    // The wait may have ended after the widget was deleted, so self is tested before it is
    // dereferenced.
    if (created && self && self->isShown()) {
        co_await self->m_controller->openDetails(created->id);
    }
}

QCoro::Task<> CollaborationsManager::runJoin(QPointer<CollaborationsManager> self) {
    const QPointer<CollaborationsManager> guard = self;
    QCoro::Task<std::optional<Json>> flow = runJoinCollaborationFlow(
        flowOf(self, self->m_controller->mainController(), [guard] { return guard && guard->isShown(); }));
    const std::optional<Json> answer = co_await std::move(flow);
    if (!answer || !self || !self->isShown()) {
        co_return;
    }
    // The join answer is raw JSON. With a collaborationId of 42 the details of 42 open; a missing
    // key or a value that is not a whole number ends the flow quietly on the list.
    if (const auto it = answer->find("collaborationId"); it != answer->end()) {
        if (const std::optional<qint64> id = jsonWholeNumber(*it)) {
            co_await self->m_controller->openDetails(*id);
        }
    }
}

// One flow serves both changes, and remove selects the question, the error text and the success
// text. The controller gets the same flag, so the wording and the request can't drift apart.
QCoro::Task<> CollaborationsManager::runLeaveOrDelete(QPointer<CollaborationsManager> self, bool remove) {
    const bool confirmed =
        remove ? co_await showConfirmDialog(
                     self, QStringLiteral("Удалить коллаборацию?"),
                     QStringLiteral("Ссылка-приглашение перестанет работать, участники потеряют доступ."))
               : co_await showConfirmDialog(
                     self, QStringLiteral("Выйти из коллаборации?"),
                     QStringLiteral("Вы больше не будете видеть события этой коллаборации."),
                     QStringLiteral("Выйти"));
    // The selection is read again after the dialog, because the change applies to whatever the
    // controller has selected now. If the selection was dropped in the meantime, there is nothing
    // to change.
    if (!confirmed || !self || !self->isShown() || !self->m_controller->selectedId()) {
        co_return;
    }
    FileLogger* const logger = self->m_controller->logger();
    try {
        QCoro::Task<> changing = self->m_controller->leaveOrDeleteSelected(remove);
        co_await std::move(changing);
    } catch (...) {
        if (self && self->isShown()) {
            ToastWidget::show(self,
                              userTextLogged(logger,
                                             remove ? QStringLiteral("Не удалось удалить коллаборацию")
                                                    : QStringLiteral("Не удалось выйти из коллаборации"),
                                             std::current_exception()),
                              ToastType::error);
        }
        // A failed change stops here, without going back to the list, so the collaboration stays
        // open.
        co_return;
    }
    if (!self || !self->isShown()) {
        co_return;
    }
    // The list is shown before the toast. This call also moves the focus off the details.
    self->backToList();
    ToastWidget::show(
        self, remove ? QStringLiteral("Коллаборация удалена") : QStringLiteral("Вы вышли из коллаборации"),
        ToastType::success);
}

QCoro::Task<> CollaborationsManager::runRemoveMember(QPointer<CollaborationsManager> self,
                                                     CollaborationMember member) {
    QCoro::Task<bool> question =
        showConfirmDialog(self, QStringLiteral("Исключить участника?"),
                          member.login + QStringLiteral(" потеряет доступ к потоку событий коллаборации."),
                          QStringLiteral("Исключить"));
    const bool confirmed = co_await std::move(question);
    // The same test as in runLeaveOrDelete: the member is removed from the current selection,
    // which may be gone once the question is answered.
    if (!confirmed || !self || !self->isShown() || !self->m_controller->selectedId()) {
        co_return;
    }
    FileLogger* const logger = self->m_controller->logger();
    try {
        // The details are loaded again before the toast.
        QCoro::Task<> removing = self->m_controller->removeMember(member);
        co_await std::move(removing);
    } catch (...) {
        if (self && self->isShown()) {
            ToastWidget::show(self,
                              userTextLogged(logger, QStringLiteral("Не удалось исключить участника"),
                                             std::current_exception()),
                              ToastType::error);
        }
        co_return;
    }
    // Unlike a leave or a delete, a removal stays on the details. The login comes from the
    // coroutine's own copy of the member.
    if (self && self->isShown()) {
        ToastWidget::show(self, member.login + QStringLiteral(" исключён"), ToastType::success);
    }
}

} // namespace velmora
