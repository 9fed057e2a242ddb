// The collaborations manager's flows: opening details, copying, and the changes made through
// the controller. After every wait a flow checks that the manager is still shown before it
// touches its state or shows a toast.
#include "components/collaborations/collaboration_dialogs.h"
#include "components/collaborations/collaborations_manager.h"
#include "controllers/main_screen_controller.h"
#include "models/collaboration.h"
#include "platform/errors/user_text_error.h"
#include "services/api_service.h"
#include "utils/file_logger.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/toast_center.h"

#include <QPushButton>

namespace velmora {

QCoro::Task<> CollaborationsManager::openDetails(qint64 collaborationId) {
    QPointer<CollaborationsManager> self(this);
    m_selectedId = collaborationId;
    m_details.reset();
    m_detailsError.reset();
    m_detailsLoading = true;
    const quint64 request = ++m_detailsRequest;
    render();
    ApiService* const api = m_deps.api;
    std::optional<CollaborationDetails> loaded;
    std::optional<QString> failure;
    try {
        loaded = co_await api->getCollaboration(collaborationId);
    } catch (...) {
        failure = userTextLogged(api->logger(), QStringLiteral("Не удалось загрузить коллаборацию"),
                                 std::current_exception());
    }
    // A late answer for a collaboration that is no longer the one shown is dropped.
    if (!self || !self->isShown() || self->m_detailsRequest != request ||
        self->m_selectedId != collaborationId) {
        co_return;
    }
    self->m_details = std::move(loaded);
    self->m_detailsError = std::move(failure);
    self->m_detailsLoading = false;
    self->render();
}

void CollaborationsManager::backToList() {
    m_selectedId.reset();
    m_details.reset();
    m_detailsError.reset();
    m_detailsLoading = false;
    ++m_detailsRequest;
    render();
    m_createButton->setFocus(Qt::OtherFocusReason);
}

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
    async::detach(runRemoveMember(this, member));
}

namespace {

CollaborationFlowContext flowOf(CollaborationsManager* manager, QPointer<MainScreenController> controller,
                                std::function<bool()> shown) {
    return {manager, std::move(controller), std::move(shown)};
}

} // namespace

QCoro::Task<> CollaborationsManager::runCreate(QPointer<CollaborationsManager> self) {
    // Built before the wait: GCC 12 may destroy a temporary of a co_await expression twice.
    const QPointer<CollaborationsManager> guard = self;
    QCoro::Task<std::optional<Collaboration>> flow = runCreateCollaborationFlow(
        flowOf(self, self->m_deps.controller, [guard] { return guard && guard->isShown(); }));
    const std::optional<Collaboration> created = co_await std::move(flow);
    if (created && self && self->isShown()) {
        co_await self->openDetails(created->id);
    }
}

QCoro::Task<> CollaborationsManager::runJoin(QPointer<CollaborationsManager> self) {
    const QPointer<CollaborationsManager> guard = self;
    QCoro::Task<std::optional<Json>> flow = runJoinCollaborationFlow(
        flowOf(self, self->m_deps.controller, [guard] { return guard && guard->isShown(); }));
    const std::optional<Json> answer = co_await std::move(flow);
    if (!answer || !self || !self->isShown()) {
        co_return;
    }
    if (const auto it = answer->find("collaborationId"); it != answer->end()) {
        if (const std::optional<qint64> id = jsonWholeNumber(*it)) {
            co_await self->openDetails(*id);
        }
    }
}

QCoro::Task<> CollaborationsManager::runLeaveOrDelete(QPointer<CollaborationsManager> self, bool remove) {
    const bool confirmed =
        remove ? co_await showConfirmDialog(
                     self, QStringLiteral("Удалить коллаборацию?"),
                     QStringLiteral("Ссылка-приглашение перестанет работать, участники потеряют доступ."))
               : co_await showConfirmDialog(
                     self, QStringLiteral("Выйти из коллаборации?"),
                     QStringLiteral("Вы больше не будете видеть события этой коллаборации."),
                     QStringLiteral("Выйти"));
    if (!confirmed || !self || !self->isShown() || !self->m_selectedId) {
        co_return;
    }
    const qint64 id = *self->m_selectedId;
    QPointer<MainScreenController> controller = self->m_deps.controller;
    FileLogger* const logger = controller ? controller->logger() : nullptr;
    try {
        if (remove) {
            co_await controller->deleteCollaboration(id);
        } else {
            co_await controller->leaveCollaboration(id);
        }
    } catch (...) {
        if (self && self->isShown()) {
            ToastWidget::show(self,
                              userTextLogged(logger,
                                             remove ? QStringLiteral("Не удалось удалить коллаборацию")
                                                    : QStringLiteral("Не удалось выйти из коллаборации"),
                                             std::current_exception()),
                              ToastType::error);
        }
        co_return;
    }
    if (!self || !self->isShown()) {
        co_return;
    }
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
    if (!confirmed || !self || !self->isShown() || !self->m_selectedId) {
        co_return;
    }
    const qint64 id = *self->m_selectedId;
    QPointer<MainScreenController> controller = self->m_deps.controller;
    FileLogger* const logger = controller ? controller->logger() : nullptr;
    try {
        co_await controller->removeCollaborationMember(id, member.id);
    } catch (...) {
        if (self && self->isShown()) {
            ToastWidget::show(self,
                              userTextLogged(logger, QStringLiteral("Не удалось исключить участника"),
                                             std::current_exception()),
                              ToastType::error);
        }
        co_return;
    }
    if (!self || !self->isShown()) {
        co_return;
    }
    co_await self->openDetails(id);
    if (self && self->isShown()) {
        ToastWidget::show(self, member.login + QStringLiteral(" исключён"), ToastType::success);
    }
}

} // namespace velmora
