#pragma once
// The user's collaborations as the console uses them: the list from the last successful load,
// the loading flag and error, the selected one (the console's active source), and the changes
// made through the service. Each change is told through the owner's notify, which coalesces.

#include "models/collaboration.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class ApiService;

class ConsoleCollaborations {
public:
    ConsoleCollaborations(ApiService* api, std::function<void()> notify);

    const QList<Collaboration>& list() const { return m_list; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    std::optional<qint64> activeId() const { return m_activeId; }
    // The selected collaboration when it is in the list.
    std::optional<Collaboration> active() const;
    // False when it was selected already.
    bool select(std::optional<qint64> id);

    // A failure of the service call reaches the caller; a failed load is kept as the error.
    QCoro::Task<> refresh(bool silent = false);
    QCoro::Task<Json> joinByInvite(QString input);
    QCoro::Task<Collaboration> create(QString name);
    QCoro::Task<> leave(qint64 collaborationId);
    QCoro::Task<> remove(qint64 collaborationId);
    QCoro::Task<> removeMember(qint64 collaborationId, qint64 memberId);

private:
    // Leaving or deleting: the collaboration is no longer the source, then the list is reloaded.
    QCoro::Task<> awaitThenDeselect(QCoro::Task<> call, qint64 collaborationId);

    ApiService* m_api;
    std::function<void()> m_notify;
    QList<Collaboration> m_list;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<qint64> m_activeId;
    async::LifeGuard m_life;
};

} // namespace velmora
