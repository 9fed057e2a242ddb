/*
 * Loads the session list and ends sessions, announcing changes of the flags and the list through
 * changed(). A successful termination runs loadSessions() before its own busy flag is cleared, so
 * both flags are up during that reload. Each coroutine takes a life token before its first await
 * and afterwards touches members only while the token still holds.
 */
#include "controllers/sessions_modal_controller.h"

#include "services/console/api_service.h"

namespace velmora {

SessionsModalController::SessionsModalController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_repository({deps.api}) {}

QCoro::Task<> SessionsModalController::loadSessions() {
    const auto alive = m_life.token();
    m_isLoading = true;
    emit changed();
    std::vector<SessionModel> list;
    try {
        list = co_await m_repository.getSessions();
    } catch (...) {
        if (alive) {
            m_isLoading = false;
            emit changed();
        }
        throw;
    }
    if (!alive) {
        co_return;
    }
    m_sessions = std::move(list);
    m_isLoading = false;
    emit changed();
}

QCoro::Task<bool> SessionsModalController::terminateSession(QString sessionId) {
    if (m_isProcessing) {
        co_return false;
    }
    const auto alive = m_life.token();
    m_isProcessing = true;
    emit changed();
    bool ended = false;
    try {
        ended = co_await m_deps.api->terminateSession(std::move(sessionId));
        // A refused termination leaves the list as it is, so nothing is loaded again.
        if (ended && alive) {
            co_await loadSessions();
        }
    } catch (...) {
        if (alive) {
            m_isProcessing = false;
            emit changed();
        }
        throw;
    }
    if (alive) {
        m_isProcessing = false;
        emit changed();
    }
    co_return ended;
}

} // namespace velmora
