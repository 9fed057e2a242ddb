/*
 * Drives a manager view that shows either the list of collaborations or the details of one, with
 * m_selectedId deciding which. The list belongs to the main screen controller and is read through
 * it on each call, while the details are loaded here from the API service. body() derives the page
 * from these states. Each load takes a number from m_detailsRequest, so an outdated answer can be
 * told from the current one. A change in the listed member count starts a quiet reload of the open
 * details.
 */
#include "controllers/collaborations_manager_controller.h"

#include "services/console/api_service.h"
#include "utils/file_logger.h"

namespace velmora {

CollaborationsManagerController::CollaborationsManagerController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {
    if (MainScreenController* controller = m_deps.controller) {
        // The list is not stored here, so changes of the main controller are passed on as this
        // object's own. Passing this as the context ends the connection when this object is
        // destroyed.
        connect(controller, &MainScreenController::changed, this, [this] {
            followListedMembers();
            emit changed();
        });
    }
}

// Gives nothing when the id is not in the list, which differs from a listed count of zero.
std::optional<qint64> CollaborationsManagerController::listedMembers(qint64 collaborationId) const {
    for (const Collaboration& c : collaborations()) {
        if (c.id == collaborationId) {
            return c.membersCount;
        }
    }
    return std::nullopt;
}

void CollaborationsManagerController::followListedMembers() {
    // Someone joined or left the open collaboration: the list, reloaded on the service's
    // announcement, counts them first; the details follow without a loading page.
    if (!m_selectedId || !m_details || m_detailsLoading) {
        return;
    }
    const std::optional<qint64> listed = listedMembers(*m_selectedId);
    // If the details were loaded at a count of 3, a change that still lists 3 does nothing and one
    // that lists 4 reloads. A collaboration missing from the list starts no reload.
    if (!listed || listed == m_listedMembers) {
        return;
    }
    // Stored before the load starts, so further changed() signals with the same count do not start
    // another one.
    m_listedMembers = listed;
    async::detach(loadDetails(*m_selectedId, true));
}

const QList<Collaboration>& CollaborationsManagerController::collaborations() const {
    // Static, so the returned reference stays valid when there is no controller to take a list
    // from.
    static const QList<Collaboration> none;
    return m_deps.controller ? m_deps.controller->collaborations() : none;
}

std::optional<QString> CollaborationsManagerController::listError() const {
    return m_deps.controller ? m_deps.controller->collaborationsError() : std::nullopt;
}

FileLogger* CollaborationsManagerController::logger() const {
    return m_deps.controller ? m_deps.controller->logger() : nullptr;
}

CollaborationsManagerController::Body CollaborationsManagerController::body() const {
    if (!m_selectedId) {
        // The loading and error pages need an empty list. A reload or a failure over a filled list
        // leaves the rows on show.
        const bool empty = collaborations().isEmpty();
        if (empty && m_deps.controller && m_deps.controller->isLoadingCollaborations()) {
            return Body::listLoading;
        }
        if (empty && listError()) {
            return Body::listError;
        }
        return empty ? Body::listEmpty : Body::list;
    }
    // Loading is tested before the error and the error before the details, so an open
    // collaboration gives exactly one page.
    if (m_detailsLoading) {
        return Body::detailsLoading;
    }
    if (m_detailsError) {
        return Body::detailsError;
    }
    return m_details ? Body::details : Body::none;
}

QString CollaborationsManagerController::title() const {
    if (!m_selectedId) {
        return QStringLiteral("Коллаборации");
    }
    // The general title stands in while the details are loading or have failed, since m_details is
    // empty then.
    return m_details ? m_details->collaboration.name : QStringLiteral("Коллаборация");
}

std::optional<QString> CollaborationsManagerController::inviteLink() const {
    return m_details ? m_details->collaboration.inviteLink(m_deps.apiBaseUrl) : std::nullopt;
}

bool CollaborationsManagerController::canRemove(const CollaborationMember& member) const {
    // Removal needs loaded details of a collaboration the user owns; the owner's own entry and
    // members with id 0 are excluded.
    return m_details && m_details->collaboration.isOwner && !member.isOwner && member.id != 0;
}

QCoro::Task<> CollaborationsManagerController::refreshList() {
    if (QPointer<MainScreenController> controller = m_deps.controller) {
        co_await controller->refreshCollaborations();
    }
}

QCoro::Task<> CollaborationsManagerController::openDetails(qint64 collaborationId) {
    return loadDetails(collaborationId, false);
}

QCoro::Task<> CollaborationsManagerController::loadDetails(qint64 collaborationId, bool quietly) {
    const auto alive = m_life.token();
    // An ordinary load empties the old details first, so the previous collaboration is not shown
    // under the new selection. A quiet one leaves the page as it is until the answer comes.
    if (!quietly) {
        m_selectedId = collaborationId;
        m_details.reset();
        m_detailsError.reset();
        m_detailsLoading = true;
    }
    // Quiet loads take a number too, so of two overlapping loads only the later one may store its
    // result.
    const quint64 request = ++m_detailsRequest;
    if (!quietly) {
        emit changed();
    }
    // Held locally because the handler below uses it after the wait, when the controller and its
    // m_deps may be gone.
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
    if (!alive || m_detailsRequest != request || m_selectedId != collaborationId) {
        co_return;
    }
    // A quiet reload that fails keeps what is shown; the failure is in the log.
    if (quietly && failure) {
        co_return;
    }
    // The count to compare with is taken again from the list as it stands when the answer arrives,
    // so followListedMembers() reacts only to later differences.
    m_listedMembers = listedMembers(collaborationId);
    m_details = std::move(loaded);
    // After a failed ordinary load the details are empty and the error is set, which body() turns
    // into the error page.
    m_detailsError = std::move(failure);
    m_detailsLoading = false;
    emit changed();
}

QCoro::Task<> CollaborationsManagerController::reloadDetails() {
    if (m_selectedId) {
        co_await openDetails(*m_selectedId);
    }
}

void CollaborationsManagerController::backToList() {
    m_selectedId.reset();
    m_details.reset();
    m_detailsError.reset();
    m_detailsLoading = false;
    // Makes a running load outdated. If load 1 is open, going back gives 2 and opening the same
    // collaboration gives 3; the answer to 1 is dropped although the id matches again.
    ++m_detailsRequest;
    emit changed();
}

QCoro::Task<> CollaborationsManagerController::leaveOrDeleteSelected(bool remove) {
    QPointer<MainScreenController> controller = m_deps.controller;
    if (!m_selectedId || !controller) {
        co_return;
    }
    const auto alive = m_life.token();
    // Copied before the wait, since m_selectedId can change or go away while the request runs.
    const qint64 id = *m_selectedId;
    if (remove) {
        co_await controller->deleteCollaboration(id);
    } else {
        co_await controller->leaveCollaboration(id);
    }
    if (alive) {
        backToList();
    }
}

// The member is taken by value, so the coroutine keeps its own copy however long the request
// lasts.
QCoro::Task<> CollaborationsManagerController::removeMember(CollaborationMember member) {
    QPointer<MainScreenController> controller = m_deps.controller;
    if (!m_selectedId || !controller) {
        co_return;
    }
    const auto alive = m_life.token();
    const qint64 id = *m_selectedId;
    co_await controller->removeCollaborationMember(id, member.id);
    if (alive) {
        // Loads the collaboration again with the loading page, so the members shown come from the
        // service and are not edited here.
        co_await openDetails(id);
    }
}

} // namespace velmora
