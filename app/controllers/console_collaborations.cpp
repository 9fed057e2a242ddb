/*
 * Keeps the collaboration list and the selected source in step with the service. Each change calls
 * the service first, then reloads the list with a silent refresh, and the selection moves only
 * after the service has answered. The coroutines take a life token before their first wait and
 * test it afterwards, because the owner may be destroyed while they are suspended.
 */
#include "controllers/console_collaborations.h"

#include "platform/errors/user_text_error.h"
#include "services/console/api_exceptions.h"
#include "services/console/api_service.h"
#include "utils/file_logger.h"

#include <algorithm>

namespace velmora {

ConsoleCollaborations::ConsoleCollaborations(ApiService* api, std::function<void()> notify)
    : m_api(api), m_notify(std::move(notify)) {}

std::optional<Collaboration> ConsoleCollaborations::active() const {
    if (!m_activeId) {
        return std::nullopt;
    }
    // A selected id may be missing from the list, for example after a create whose reload failed;
    // the result is then empty although activeId() still holds the id.
    for (const Collaboration& c : m_list) {
        if (c.id == *m_activeId) {
            return c;
        }
    }
    return std::nullopt;
}

bool ConsoleCollaborations::select(std::optional<qint64> id) {
    if (id == m_activeId) {
        return false;
    }
    m_activeId = id;
    return true;
}

QCoro::Task<> ConsoleCollaborations::refresh(bool silent) {
    const auto alive = m_life.token();
    // Copied to a local because the catch block below needs the logger even when this object is
    // gone.
    ApiService* const api = m_api;
    if (!silent) {
        m_isLoading = true;
        m_error.reset();
        m_notify();
    }
    std::optional<QString> failure;
    try {
        QList<Collaboration> list = co_await api->getCollaborations();
        if (!alive) {
            co_return;
        }
        // Replaced only by a complete answer, so a failed load leaves the previous list in place.
        m_list = std::move(list);
    } catch (...) {
        failure = userTextLogged(api->logger(), QStringLiteral("Не удалось загрузить коллаборации"),
                                 std::current_exception());
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        m_error = failure;
        if (!silent) {
            m_isLoading = false;
            m_notify();
        }
        co_return;
    }
    // Reached only after a successful load, so a failed one never drops the selection. With 7
    // selected and a new list of 3 and 9, the selection is reset and the user's own source becomes
    // active.
    if (m_activeId && std::none_of(m_list.cbegin(), m_list.cend(),
                                   [&](const Collaboration& c) { return c.id == *m_activeId; })) {
        m_activeId.reset();
    }
    m_error.reset();
    m_isLoading = false;
    m_notify();
}

QCoro::Task<Json> ConsoleCollaborations::joinByInvite(QString input) {
    // Parsed before the service is called, so unrecognised input reaches the caller as an
    // exception with no state changed.
    const auto token = Collaboration::tokenFromInput(input);
    if (!token) {
        throw ApiException(QStringLiteral("Не удалось распознать ссылку-приглашение"));
    }
    const auto alive = m_life.token();
    ApiService* const api = m_api;
    Json answer = co_await api->joinCollaboration(*token);
    if (!alive) {
        co_return answer;
    }
    co_await refresh(true);
    if (!alive) {
        co_return answer;
    }
    // Selected after the reload, so that active() can find the collaboration when listeners are
    // told. An answer without a whole-number id leaves the selection as it was.
    if (const auto it = answer.find("collaborationId"); it != answer.end()) {
        if (const auto id = jsonWholeNumber(*it)) {
            m_activeId = *id;
            m_notify();
        }
    }
    co_return answer;
}

QCoro::Task<Collaboration> ConsoleCollaborations::create(QString name) {
    const auto alive = m_life.token();
    ApiService* const api = m_api;
    Collaboration created = co_await api->createCollaboration(std::move(name));
    if (!alive) {
        co_return created;
    }
    co_await refresh(true);
    if (alive) {
        m_activeId = created.id;
        m_notify();
    }
    co_return created;
}

QCoro::Task<> ConsoleCollaborations::leave(qint64 collaborationId) {
    co_await awaitThenDeselect(m_api->leaveCollaboration(collaborationId), collaborationId);
}

QCoro::Task<> ConsoleCollaborations::remove(qint64 collaborationId) {
    co_await awaitThenDeselect(m_api->deleteCollaboration(collaborationId), collaborationId);
}

QCoro::Task<> ConsoleCollaborations::awaitThenDeselect(QCoro::Task<> call, qint64 collaborationId) {
    const auto alive = m_life.token();
    // A refusal is thrown from here to the caller, so the selection and the list stay untouched.
    co_await std::move(call);
    if (!alive) {
        co_return;
    }
    if (m_activeId == collaborationId) {
        m_activeId.reset();
        // Shown even when the reload below fails.
        m_notify();
    }
    co_await refresh(true);
}

QCoro::Task<> ConsoleCollaborations::removeMember(qint64 collaborationId, qint64 memberId) {
    const auto alive = m_life.token();
    ApiService* const api = m_api;
    co_await api->removeCollaborationMember(collaborationId, memberId);
    if (alive) {
        co_await refresh(true);
    }
}

} // namespace velmora
