#pragma once
// The state of the sessions dialog: the last loaded list of the user's sessions, whether a load
// runs and whether a termination runs. Terminations go strictly one at a time.

#include "models/session_model.h"
#include "platform/async/async.h"
#include "services/console/session_repository.h"

#include <QObject>

#include <vector>

namespace velmora {

class ApiService;

class SessionsModalController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        ApiService* api = nullptr;
    };

    explicit SessionsModalController(Dependencies deps, QObject* parent = nullptr);

    const std::vector<SessionModel>& sessions() const { return m_sessions; }
    bool isLoading() const { return m_isLoading; }
    bool isProcessing() const { return m_isProcessing; }

    // Replaces the list; a failure keeps the old one and reaches the caller.
    QCoro::Task<> loadSessions();
    // True when the service ended the session (the list is then loaded again); false when it
    // refused, and at once while another termination runs. A failure of the call or the reload
    // reaches the caller.
    QCoro::Task<bool> terminateSession(QString sessionId);

signals:
    void changed();

private:
    Dependencies m_deps;
    SessionRepository m_repository;
    std::vector<SessionModel> m_sessions;
    bool m_isLoading = true;
    bool m_isProcessing = false;
    async::LifeGuard m_life;
};

} // namespace velmora
