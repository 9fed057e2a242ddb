#pragma once
// The state of the collaborations manager: the list as the main-screen controller holds it, the
// collaboration opened (its details fetched by the manager itself), and the changes made to it.
// Every change goes through the main-screen controller, so the log source selector and the
// manager always agree. A late answer for a collaboration no longer open is dropped.

#include "controllers/main_screen_controller.h"
#include "models/collaboration.h"
#include "platform/async/async.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace velmora {

class ApiService;

class CollaborationsManagerController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<MainScreenController> controller;
        ApiService* api = nullptr; // the details of a collaboration
        QString apiBaseUrl;        // for invite links
    };

    // What the manager's body shows.
    enum class Body { listLoading, listError, listEmpty, list, detailsLoading, detailsError, none, details };

    explicit CollaborationsManagerController(Dependencies deps, QObject* parent = nullptr);

    const QList<Collaboration>& collaborations() const;
    std::optional<QString> listError() const;
    std::optional<qint64> selectedId() const { return m_selectedId; }
    const std::optional<CollaborationDetails>& details() const { return m_details; }
    bool isDetailsLoading() const { return m_detailsLoading; }
    const std::optional<QString>& detailsError() const { return m_detailsError; }
    Body body() const;
    // "Коллаборации", or the open collaboration's name ("Коллаборация" while it loads).
    QString title() const;
    std::optional<QString> inviteLink() const;
    // A member the user may remove: the user owns the collaboration, the member does not.
    bool canRemove(const CollaborationMember& member) const;
    bool isAvailable() const { return m_deps.controller != nullptr; }
    FileLogger* logger() const;
    MainScreenController* mainController() const { return m_deps.controller; }

    QCoro::Task<> refreshList();
    // Opens the details of a collaboration; completes when they have loaded or failed.
    QCoro::Task<> openDetails(qint64 collaborationId);
    QCoro::Task<> reloadDetails();
    void backToList();
    // The open collaboration: left or deleted (then the list is shown), a member removed (then
    // the details are loaded again). A refusal reaches the caller and changes nothing.
    QCoro::Task<> leaveOrDeleteSelected(bool remove);
    QCoro::Task<> removeMember(CollaborationMember member);

signals:
    void changed();

private:
    // quietly: the details shown stay until the new ones come, and a failure leaves them.
    QCoro::Task<> loadDetails(qint64 collaborationId, bool quietly);
    std::optional<qint64> listedMembers(qint64 collaborationId) const;
    void followListedMembers();

    Dependencies m_deps;
    std::optional<qint64> m_selectedId;
    std::optional<CollaborationDetails> m_details;
    bool m_detailsLoading = false;
    std::optional<QString> m_detailsError;
    quint64 m_detailsRequest = 0;
    std::optional<qint64> m_listedMembers; // the list's count when the details came
    async::LifeGuard m_life;
};

} // namespace velmora
