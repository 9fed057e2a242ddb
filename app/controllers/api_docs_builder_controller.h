#pragma once
// The state of the API documentation builder: all documentation projects and the selection in
// them (a project, one of its collections, a request of that collection). Every edit of a
// project goes through here; the dialogs of the builder hand their new values to one operation.
//
// How it behaves, for the views and the dialogs that plug into it:
// - The projects list is immutable: each edit builds a new list (and new project values) and
//   replaces the old one, so a view holding an earlier list or project is never changed under it.
// - changed() is emitted at most once per event-loop turn, after the state changed. Operations
//   apply their change and their selection at once, then hand the list to the writer; the
//   returned task completes once the file holds the list. Some operations (see each) notify a
//   second time when the write has ended.
// - Writes never fail toward the controller: the storage logs a failed write and keeps the list
//   in its fallback place. An edit that would make the list pass the projects file's limit is
//   refused before anything changes: refused() tells why, and the operation does nothing more.
// - The open request is held by its id: after every change it is looked up again in the
//   selected collection, and when it is no longer there no request is open (another request is
//   never opened in its place).
// - Operations that need a selected project (or request) do nothing without one; collection
//   names blank after trimming change nothing.
// - All calls on the UI thread.

#include "models/api_docs/api_documentation_project.h"
#include "platform/async/turn_coalescer.h"
#include "services/api_docs/api_docs_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>
#include <utility>

namespace velmora {

class ApiDocsBuilderController : public QObject {
    Q_OBJECT
public:
    using ProjectList = QList<ApiDocumentationProject>;

    struct Dependencies {
        ApiDocsRepository::Dependencies repository;
    };

    // The requests of one collection (trimmed name) in the project's order.
    struct RequestGroup {
        QString name;
        QList<ApiRequestDefinition> requests;
    };

    explicit ApiDocsBuilderController(Dependencies deps, QObject* parent = nullptr);

    // ---- State ----
    const ProjectList& projects() const { return m_projects; }
    // -1: no project selected.
    int selectedProjectIndex() const { return m_selectedProjectIndex; }
    // None: the collection list is shown; the empty text: the requests without a collection.
    const std::optional<QString>& selectedGroup() const { return m_selectedGroup; }
    // Index into requestsInSelectedGroup(); -1: no request open.
    int selectedRequestIndex() const { return m_selectedRequestIndex; }
    // True until the first load has ended.
    bool isLoading() const { return m_isLoading; }
    // What the load had to set aside (a projects file over its limit), for the user; once.
    std::optional<QString> takeLoadNotice() { return std::exchange(m_loadNotice, std::nullopt); }

    // ---- Derived values (computed on each call) ----
    std::optional<ApiDocumentationProject> selectedProject() const;
    // The selected project's requests by trimmed group, groups in order of first appearance.
    QList<RequestGroup> requestsByGroup() const;
    // How many requests each trimmed group of the selected project holds (without copying them).
    QHash<QString, qsizetype> requestCountsByGroup() const;
    // The selected project's collection names and request groups, trimmed, without repeats,
    // sorted by UTF-16 code units ("" among them while a request has no collection).
    QStringList availableGroupsForSelectedProject() const;
    QList<ApiRequestDefinition> requestsInSelectedGroup() const;
    std::optional<ApiRequestDefinition> selectedRequest() const;

    // ---- Loading and navigation ----
    // Reads all projects; nothing selected afterwards. A failure ends the loading (empty list)
    // and is passed on.
    QCoro::Task<> loadProjects();
    void selectProject(int index);
    // The name as given (callers pass it trimmed); no request open.
    void selectGroup(const QString& name);
    // Opens the request with the same id in the selected collection; nothing when it is not there.
    void openRequest(const ApiRequestDefinition& request);
    void backToRequests();
    void backToGroups();

    // ---- Projects ----
    // Appends the project and selects it (no collection). Notifies again after the write.
    QCoro::Task<> createProject(ApiDocumentationProject project);
    // The following project (or the new last one) becomes selected.
    QCoro::Task<> deleteSelectedProject();
    // Replaces the selected project; its collections become the sorted set of its trimmed
    // collection names and request groups, updatedAt now. (The cloud download calls this.)
    QCoro::Task<> updateSelectedProject(ApiDocumentationProject project);
    // Replaces the project with the same id, or appends it; selects it (no collection). Keeps its
    // dates as given. Notifies again after the write. (The cloud projects dialog calls this.)
    QCoro::Task<> upsertProject(ApiDocumentationProject project);
    // Replaces the project with the same id where it is now, or appends it when it went away (a
    // copy is kept rather than lost); collections merged and updatedAt now as above. The
    // selection stays. Notifies again after the write. (A download of the cloud sync dialog.)
    QCoro::Task<> replaceProject(ApiDocumentationProject project);
    // Appends the projects (an import) and selects the last (no collection). All or none: when
    // they would not fit in the projects file nothing changes and the text says why (no
    // refused()). The bytes each takes in the file, when measured off the UI thread, spare the
    // measuring here. Notifies again after the write.
    QCoro::Task<std::optional<QString>> addProjects(ProjectList projects, QList<qint64> storedBytes = {});

    // ---- Collections ----
    // Adds the trimmed name to the selected project and selects it. Notifies again after the write.
    QCoro::Task<> createCollection(QString name);
    // Its requests stay, without a collection; the no-collection group ("") is selected.
    // Notifies again after the write.
    QCoro::Task<> deleteCollection(QString name);

    // ---- Requests ----
    // Appends the request to the selected project, selects its group and opens it. Notifies
    // again after the write.
    QCoro::Task<> createRequest(ApiRequestDefinition request);
    // Replaces the first request with the same id; the selection stays where it is (when the
    // open request moved to another collection, none is open).
    QCoro::Task<> updateSelectedRequest(ApiRequestDefinition request);
    // Replaces the open request (found by its id) with the given one, which may carry another
    // group: the selection follows it into that collection. Notifies again after the write.
    QCoro::Task<> updateRequest(ApiRequestDefinition request);
    // Removes every request with the id; when that was the open one, its collection's list is
    // shown. Notifies again after the write when it closed the request.
    QCoro::Task<> deleteRequestById(QString id);
    // Appends a copy with a new id and the name followed by " (копия)"; the selection stays.
    // Notifies again after the write.
    QCoro::Task<> duplicateRequest(ApiRequestDefinition request);

    // Why adding the projects would be refused: none when they fit in the projects file.
    std::optional<QString> refusalForAdding(const ProjectList& projects);
    // Why a list cannot be saved (after a prefix such as "Не удалось импортировать: ").
    static QString tooLargeText();

    // "<microseconds>_<prefix>", strictly increasing within the process: the ids of new entries
    // (the editing dialogs and the Postman import take it).
    static QString nextId(const QString& prefix);

    // Stops the notifications (the screen is going away); writes under way still complete.
    void dispose();

signals:
    void changed();
    // An edit was refused and nothing changed; the text is for the user.
    void refused(const QString& text);

private:
    // Replaces the list and brings the selection back into it (the project index clamped, a
    // collection that is gone dropped, the open request looked up again by its id). False, with
    // refused() and nothing changed, when the list would not fit in the projects file.
    [[nodiscard]] bool applyProjects(ProjectList projects);
    // Puts the project in the selected one's place, its collections merged and updatedAt now.
    [[nodiscard]] bool applySelectedProject(const ApiDocumentationProject& project);
    // The project with its collections merged and updatedAt now.
    static ApiDocumentationProject stamped(const ApiDocumentationProject& project);
    // Replaces the selected project's request with the id; false when there is none.
    bool replaceRequest(const QString& id, const ApiRequestDefinition& request);
    // Selects the request's collection and opens it there.
    void followRequest(const ApiRequestDefinition& request);
    // Replaces the project with the same id, or appends it; its index in the new list, -1 when
    // refused.
    int putProject(ApiDocumentationProject project);
    void setOpenRequest(int index);
    void findOpenRequestAgain();
    // Writes the current list; false when the controller is gone by the time it ends.
    QCoro::Task<bool> persist();
    void notify();

    ApiDocsRepository m_repository;
    ProjectList m_projects;
    int m_selectedProjectIndex = -1;
    std::optional<QString> m_selectedGroup;
    int m_selectedRequestIndex = -1;
    std::optional<QString> m_openRequestId;
    bool m_isLoading = true;
    std::optional<QString> m_loadNotice;
    async::TurnCoalescer m_notify{this, [this] { emit changed(); }};
};

// The sorted set of the project's trimmed collection names and request groups ("" included).
QStringList mergeApiDocsCollections(const ApiDocumentationProject& project);

} // namespace velmora
