// The collaborations of the main-screen controller: the list and the changes made through it.
#include "controllers/main_screen_controller.h"

#include "services/api_exceptions.h"
#include "services/api_service.h"
#include "utils/error_handler.h"

#include <algorithm>

namespace velmora {

// The controller may be destroyed while the request is in flight, so the token is taken before the
// first wait and checked before any member is touched again. A silent reload leaves the loading
// flag and the previous error alone at the start; if it fails, it stores the new error without
// notifying.
QCoro::Task<> MainScreenController::refreshCollaborations(bool silent) {
    const auto alive = m_life.token();
    ApiService* const api = m_deps.api;
    if (!silent) {
        m_isLoadingCollaborations = true;
        m_collaborationsError.reset();
        notify();
    }
    // The failure text waits in a local because the catch block runs before it is known whether
    // the controller still exists.
    std::optional<QString> failure;
    try {
        QList<Collaboration> list = co_await api->getCollaborations();
        if (!alive) {
            co_return;
        }
        m_collaborations = std::move(list);
    } catch (...) {
        failure = ErrorHandler::describe(std::current_exception());
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        m_collaborationsError = failure;
        if (!silent) {
            m_isLoadingCollaborations = false;
            notify();
        }
        co_return;
    }
    // A selection missing from the fresh list is dropped: with 7 active and a list of 3 and 9, no
    // collaboration stays active. A failed load returns earlier and keeps both the old list and
    // the selection.
    if (m_activeCollaborationId &&
        std::none_of(m_collaborations.cbegin(), m_collaborations.cend(),
                     [&](const Collaboration& c) { return c.id == *m_activeCollaborationId; })) {
        m_activeCollaborationId.reset();
    }
    m_collaborationsError.reset();
    m_isLoadingCollaborations = false;
    notify();
}

QCoro::Task<Json> MainScreenController::joinByInvite(QString input) {
    const auto token = Collaboration::tokenFromInput(input);
    if (!token) {
        throw ApiException(QStringLiteral("Не удалось распознать ссылку-приглашение"));
    }
    const auto alive = m_life.token();
    ApiService* const api = m_deps.api;
    Json answer = co_await api->joinCollaboration(*token);
    if (!alive) {
        co_return answer;
    }
    co_await refreshCollaborations(true);
    if (!alive) {
        co_return answer;
    }
    // The selection is set after the reload, so it also happens when that reload failed. An answer
    // without a whole-number id leaves the selection as it was.
    if (const auto it = answer.find("collaborationId"); it != answer.end()) {
        if (const auto id = jsonWholeNumber(*it)) {
            m_activeCollaborationId = *id;
            notify();
        }
    }
    co_return answer;
}

QCoro::Task<Collaboration> MainScreenController::createCollaboration(QString name) {
    const auto alive = m_life.token();
    ApiService* const api = m_deps.api;
    Collaboration created = co_await api->createCollaboration(std::move(name));
    if (!alive) {
        co_return created;
    }
    co_await refreshCollaborations(true);
    if (alive) {
        m_activeCollaborationId = created.id;
        notify();
    }
    co_return created;
}

QCoro::Task<> MainScreenController::leaveCollaboration(qint64 collaborationId) {
    co_await awaitThenDeselect(m_deps.api->leaveCollaboration(collaborationId), collaborationId);
}

QCoro::Task<> MainScreenController::deleteCollaboration(qint64 collaborationId) {
    co_await awaitThenDeselect(m_deps.api->deleteCollaboration(collaborationId), collaborationId);
}

// A failed call throws out of the first wait, so neither the selection nor the list changes.
QCoro::Task<> MainScreenController::awaitThenDeselect(QCoro::Task<> call, qint64 collaborationId) {
    const auto alive = m_life.token();
    co_await std::move(call);
    if (!alive) {
        co_return;
    }
    // Compared only after the call, so another collaboration selected in the meantime stays
    // active.
    if (m_activeCollaborationId == collaborationId) {
        m_activeCollaborationId.reset();
        // Shown even when the reload below fails.
        notify();
    }
    co_await refreshCollaborations(true);
}

QCoro::Task<> MainScreenController::removeCollaborationMember(qint64 collaborationId, qint64 memberId) {
    const auto alive = m_life.token();
    ApiService* const api = m_deps.api;
    // A failure leaves here for the caller, and the list is then not reloaded.
    co_await api->removeCollaborationMember(collaborationId, memberId);
    if (alive) {
        co_await refreshCollaborations(true);
    }
}

} // namespace velmora
