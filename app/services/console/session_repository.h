#pragma once
// The signed-in devices of the user, for the sessions dialog.

#include "models/session_model.h"

#include <QCoro/QCoroTask>

#include <vector>

namespace velmora {

class ApiService;

class SessionRepository {
public:
    struct Dependencies {
        ApiService* api = nullptr;
    };

    explicit SessionRepository(Dependencies deps) : m_deps(deps) {}

    // In the service's order; elements that are not objects are skipped.
    QCoro::Task<std::vector<SessionModel>> getSessions() const;

private:
    Dependencies m_deps;
};

} // namespace velmora
