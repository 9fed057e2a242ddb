/*
 * Turns the client's session list into models, keeping its order; an exception from reading one
 * element fails the whole call, with no partial list.
 */
#include "services/console/session_repository.h"

#include "services/console/api_service.h"

namespace velmora {

QCoro::Task<std::vector<SessionModel>> SessionRepository::getSessions() const {
    const Json list = co_await m_deps.api->getSessions();
    std::vector<SessionModel> sessions;
    for (const Json& element : list) {
        if (element.is_object()) {
            sessions.push_back(SessionModel::fromJson(element));
        }
    }
    co_return sessions;
}

} // namespace velmora
