/*
 * Keeps a list of documentation projects in memory with a nested selection (project, group,
 * request), derives views of it on demand and sends accepted edits to the repository. An edit
 * changes a copy of the list and passes it to applyProjects, which checks the size, swaps the list
 * in and repairs the selection. Only after that do the coroutines move the selection and await
 * persist(), so memory is ahead of the file while a write runs. Request groups are compared in
 * normalized form, and the open request is tracked by its id, from which its index is found again.
 */
#include "controllers/api_docs_builder_controller.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_helpers.h"
#include "services/api_docs/api_docs_projects_stored_form.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

using Project = ApiDocumentationProject;

// A QSet iterates in no fixed order, so without the sort the same project could list its names
// differently from one call to the next.
QStringList sortedUnique(QSet<QString> names) {
    QStringList out(names.begin(), names.end());
    std::sort(out.begin(), out.end()); // QString orders by UTF-16 code units
    return out;
}

template <typename Edit> Project edit(const Project& project, Edit change) {
    return project.copyWith(change);
}

} // namespace

// Names are normalized before they enter the set, so spellings that normalize alike become one
// entry. Collections "Users" and "Auth" with requests in "Users" and "" give "", "Auth", "Users".
// A group that only a request names counts too.
QStringList mergeApiDocsCollections(const Project& project) {
    QSet<QString> names;
    for (const QString& name : project.collections()) {
        names.insert(normalizeApiDocsGroupName(name));
    }
    for (const ApiRequestDefinition& request : project.requests()) {
        names.insert(normalizeApiDocsGroupName(request.group()));
    }
    return sortedUnique(std::move(names));
}

ApiDocsBuilderController::ApiDocsBuilderController(Dependencies deps, QObject* parent)
    : QObject(parent), m_repository(deps.repository) {}

QString ApiDocsBuilderController::nextId(const QString& prefix) {
    return nextApiDocsId(prefix);
}

void ApiDocsBuilderController::dispose() {
    m_notify.stop();
}

// Asks the coalescer instead of emitting, so the calls made by applyProjects and then
// selectProject in one operation reach the views as one signal.
void ApiDocsBuilderController::notify() {
    m_notify.request();
}

// ---- Derived values ----

std::optional<Project> ApiDocsBuilderController::selectedProject() const {
    // selectProject() stores the index as given, so the range is checked here, on reading.
    if (m_selectedProjectIndex < 0 || m_selectedProjectIndex >= m_projects.size()) {
        return std::nullopt;
    }
    return m_projects[m_selectedProjectIndex];
}

QList<ApiDocsBuilderController::RequestGroup> ApiDocsBuilderController::requestsByGroup() const {
    QList<RequestGroup> groups;
    const auto project = selectedProject();
    if (!project) {
        return groups;
    }
    // Maps a group name to its position in groups, which keeps the order of first appearance in a
    // single pass: requests in b, a, b give b with two requests, then a with one.
    QHash<QString, qsizetype> index;
    for (const ApiRequestDefinition& request : project->requests()) {
        const QString group = normalizeApiDocsGroupName(request.group());
        auto it = index.find(group);
        if (it == index.end()) {
            // The size before the append is the position the new group is about to take, so the
            // insert has to come first.
            it = index.insert(group, groups.size());
            groups.append({group, {}});
        }
        groups[*it].requests.append(request);
    }
    return groups;
}

QHash<QString, qsizetype> ApiDocsBuilderController::requestCountsByGroup() const {
    QHash<QString, qsizetype> counts;
    // Checks the index itself and reads the stored project in place, because selectedProject()
    // would return a copy.
    if (m_selectedProjectIndex < 0 || m_selectedProjectIndex >= m_projects.size()) {
        return counts;
    }
    for (const ApiRequestDefinition& request : m_projects[m_selectedProjectIndex].requests()) {
        // A group seen for the first time starts from a zero that operator[] inserts.
        ++counts[normalizeApiDocsGroupName(request.group())];
    }
    return counts;
}

QStringList ApiDocsBuilderController::availableGroupsForSelectedProject() const {
    const auto project = selectedProject();
    return project ? mergeApiDocsCollections(*project) : QStringList();
}

QList<ApiRequestDefinition> ApiDocsBuilderController::requestsInSelectedGroup() const {
    QList<ApiRequestDefinition> out;
    const auto project = selectedProject();
    if (!m_selectedGroup || !project) {
        return out;
    }
    for (const ApiRequestDefinition& request : project->requests()) {
        // Only the request's side is normalized here, so the selected name must already be in
        // normalized form to match. The empty text is a real selection and matches requests
        // without a group.
        if (normalizeApiDocsGroupName(request.group()) == *m_selectedGroup) {
            out.append(request);
        }
    }
    return out;
}

std::optional<ApiRequestDefinition> ApiDocsBuilderController::selectedRequest() const {
    // The request at that place in the selected group, without a copy of the group's list.
    const auto project = selectedProject();
    if (!m_selectedGroup || !project || m_selectedRequestIndex < 0) {
        return std::nullopt;
    }
    qsizetype place = 0;
    for (const ApiRequestDefinition& request : project->requests()) {
        // The order of the two conditions matters: place advances only for requests of the
        // selected group. With groups a, b, a and index 1 in group a, the first request moves
        // place to 1, the second is skipped and the third is returned.
        if (normalizeApiDocsGroupName(request.group()) == *m_selectedGroup &&
            place++ == m_selectedRequestIndex) {
            return request;
        }
    }
    return std::nullopt;
}

// ---- Selection ----

void ApiDocsBuilderController::setOpenRequest(int index) {
    const auto requests = requestsInSelectedGroup();
    // The index counts within the selected group, so m_selectedGroup must be set before this is
    // called. Index and id are set or cleared together to keep both on the same request, and
    // callers pass -1 to close it. Notifying is left to the callers.
    if (index < 0 || index >= requests.size()) {
        m_selectedRequestIndex = -1;
        m_openRequestId.reset();
        return;
    }
    m_selectedRequestIndex = index;
    m_openRequestId = requests[index].id();
}

// Turns the remembered id back into an index after the list or the group changed. If the second
// request of a group is deleted while the fourth is open, the index goes from 3 to 2. When the id
// is not found, setOpenRequest(-1) forgets it as well, so a request that comes back later is not
// reopened.
void ApiDocsBuilderController::findOpenRequestAgain() {
    if (!m_openRequestId) {
        m_selectedRequestIndex = -1;
        return;
    }
    const auto requests = requestsInSelectedGroup();
    const auto it = std::find_if(requests.begin(), requests.end(),
                                 [&](const ApiRequestDefinition& r) { return r.id() == *m_openRequestId; });
    setOpenRequest(it == requests.end() ? -1 : int(it - requests.begin()));
}

bool ApiDocsBuilderController::applyProjects(ProjectList projects) {
    // A list that grows is measured first: the file could not take it back.
    if (!m_repository.fitsInFile(projects)) {
        emit refused(QStringLiteral("Изменение не сохранено: ") + tooLargeText());
        return false;
    }
    m_projects = std::move(projects);
    // The repairs run from the outside in, because the group is checked against the project the
    // index now names and the request is looked up in the group that is left. Deleting the last of
    // three projects leaves index 2 with size 2, which becomes 1; deleting the only project gives
    // -1.
    if (m_selectedProjectIndex >= m_projects.size()) {
        m_selectedProjectIndex = int(m_projects.size()) - 1;
    }
    // After a deletion the index may name another project; the group then stays selected if that
    // project has one of the same name.
    if (m_selectedGroup && !availableGroupsForSelectedProject().contains(*m_selectedGroup)) {
        m_selectedGroup.reset();
    }
    findOpenRequestAgain();
    notify();
    return true;
}

QString ApiDocsBuilderController::tooLargeText() {
    return QStringLiteral("проекты заняли бы больше %1 — столько файл проектов не вмещает")
        .arg(apidocs::projectsFileLimitText());
}

// Measures the whole list as it would be after the append, since the limit applies to the file and
// not to one project. The text is returned and no signal is emitted.
std::optional<QString> ApiDocsBuilderController::refusalForAdding(const ProjectList& projects) {
    ProjectList list = m_projects;
    list.append(projects);
    if (m_repository.fitsInFile(list)) {
        return std::nullopt;
    }
    return tooLargeText();
}

// The collections are merged from the project as handed in, so the edit must already be in it.
// This is also how a new group on a request becomes a collection of the project.
Project ApiDocsBuilderController::stamped(const Project& project) {
    const QStringList collections = mergeApiDocsCollections(project);
    const ApiDateTime now = ApiDateTime::nowLocal();
    return edit(project, [&](Project::Fields& f) {
        f.collections = collections;
        f.updatedAt = now;
    });
}

// Uses the index without a check: callers must have seen a value from selectedProject() first.
bool ApiDocsBuilderController::applySelectedProject(const Project& project) {
    ProjectList list = m_projects;
    list[m_selectedProjectIndex] = stamped(project);
    return applyProjects(std::move(list));
}

int ApiDocsBuilderController::putProject(Project project) {
    const QString id = project.id();
    ProjectList list = m_projects;
    const auto it = std::find_if(list.begin(), list.end(), [&](const Project& p) { return p.id() == id; });
    // Taken before the list changes: with three projects and an unknown id, the size 3 is the
    // place the append will fill.
    const int index = it != list.end() ? int(it - list.begin()) : int(list.size());
    if (it != list.end()) {
        *it = std::move(project);
    } else {
        list.append(std::move(project));
    }
    return applyProjects(std::move(list)) ? index : -1;
}

// The controller may be destroyed while the write runs, so the QPointer is taken before the await
// and its state is the result. A caller may touch members after the await only when that result is
// true.
QCoro::Task<bool> ApiDocsBuilderController::persist() {
    QPointer<ApiDocsBuilderController> self(this);
    co_await m_repository.saveProjects(m_projects);
    co_return bool(self);
}

QCoro::Task<> ApiDocsBuilderController::loadProjects() {
    QPointer<ApiDocsBuilderController> self(this);
    ProjectList loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await m_repository.loadProjects();
    } catch (...) {
        // Held back so that the liveness check and the end of the loading state below also happen
        // on failure.
        failure = std::current_exception();
    }
    // Has to stand before the first use of a member after the await.
    if (!self) {
        co_return;
    }
    m_isLoading = false;
    if (failure) {
        notify();
        // On failure the list and the selection are left as they were, and the caller gets the
        // original exception.
        std::rethrow_exception(failure);
    }
    m_loadNotice = m_repository.takeOverLimitNotice();
    // Assigned directly, without the size check of applyProjects; the selection is cleared as a
    // whole, so it needs no repair.
    m_projects = std::move(loaded);
    m_selectedProjectIndex = -1;
    m_selectedGroup.reset();
    setOpenRequest(-1);
    notify();
}

void ApiDocsBuilderController::selectProject(int index) {
    m_selectedProjectIndex = index;
    // Group and open request belong to one project, so both are dropped, even when the same index
    // is selected again.
    m_selectedGroup.reset();
    setOpenRequest(-1);
    notify();
}

void ApiDocsBuilderController::selectGroup(const QString& name) {
    m_selectedGroup = name;
    setOpenRequest(-1);
    notify();
}

void ApiDocsBuilderController::openRequest(const ApiRequestDefinition& request) {
    const auto requests = requestsInSelectedGroup();
    for (int i = 0; i < requests.size(); ++i) {
        // Matched by id alone, so a view may pass a copy from an earlier list; the stored request
        // is the one that opens. Without a match there is no notification.
        if (requests[i].id() == request.id()) {
            setOpenRequest(i);
            notify();
            return;
        }
    }
}

void ApiDocsBuilderController::backToRequests() {
    setOpenRequest(-1);
    notify();
}

void ApiDocsBuilderController::backToGroups() {
    m_selectedGroup.reset();
    setOpenRequest(-1);
    notify();
}

// ---- Projects ----

QCoro::Task<> ApiDocsBuilderController::createProject(Project project) {
    ProjectList list = m_projects;
    list.append(std::move(project));
    // After a refusal the last index would name an older project, so the selection below must not
    // run.
    if (!applyProjects(std::move(list))) {
        co_return;
    }
    // Selected at once, not after the write: the screen never waits for the disk.
    selectProject(int(m_projects.size()) - 1);
    // False means the controller was destroyed during the write, and notify() would then use a
    // dead object.
    if (co_await persist()) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::deleteSelectedProject() {
    if (!selectedProject()) {
        co_return;
    }
    ProjectList list = m_projects;
    // The index is left alone: removing place 1 of A, B, C puts C at index 1. Only a removal at
    // the end needs the correction in applyProjects.
    list.removeAt(m_selectedProjectIndex);
    if (!applyProjects(std::move(list))) {
        co_return;
    }
    co_await persist();
}

QCoro::Task<> ApiDocsBuilderController::updateSelectedProject(Project project) {
    if (!selectedProject()) {
        co_return;
    }
    if (!applySelectedProject(project)) {
        co_return;
    }
    // The result can be dropped because no member is used after the write.
    co_await persist();
}

QCoro::Task<> ApiDocsBuilderController::upsertProject(Project project) {
    // The project is not passed through stamped(), so its collections enter the list as given,
    // unmerged.
    const int index = putProject(project);
    if (index < 0) {
        co_return;
    }
    selectProject(index);
    const bool alive = co_await persist();
    if (alive) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::replaceProject(Project project) {
    // Named values only: GCC 12 breaks this coroutine's frame over a temporary project.
    const Project placed = stamped(project);
    // The selection is only repaired by applyProjects, which matters when the replaced project is
    // the selected one and its group or open request is gone.
    if (putProject(placed) < 0) {
        co_return;
    }
    const bool alive = co_await persist();
    if (alive) {
        notify();
    }
}

QCoro::Task<std::optional<QString>> ApiDocsBuilderController::addProjects(ProjectList projects,
                                                                          QList<qint64> storedBytes) {
    // Sizes are paired with projects by place, so three projects with two sizes note two. This
    // comes before the fit check, which can then make use of them.
    for (qsizetype i = 0; i < projects.size() && i < storedBytes.size(); ++i) {
        m_repository.noteStoredBytes(projects[i], storedBytes[i]);
    }
    // Asked ahead of applyProjects so that the refusal goes back as the return value and not
    // through the signal.
    if (auto refusal = refusalForAdding(projects)) {
        co_return refusal;
    }
    // Without this return an empty import would move the selection to the last existing project.
    if (projects.isEmpty()) {
        co_return std::nullopt;
    }
    ProjectList list = m_projects;
    list.append(projects);
    if (!applyProjects(std::move(list))) {
        co_return std::nullopt;
    }
    selectProject(int(m_projects.size()) - 1);
    if (co_await persist()) {
        notify();
    }
    co_return std::nullopt;
}

// ---- Collections ----

QCoro::Task<> ApiDocsBuilderController::createCollection(QString name) {
    const QString trimmed = normalizeApiDocsGroupName(name);
    const auto project = selectedProject();
    if (!project || trimmed.isEmpty()) {
        co_return;
    }
    // Appending a name that is already there leaves one entry, because the stamping merges the
    // collections into a set.
    if (!applySelectedProject(edit(*project, [&](Project::Fields& f) { f.collections.append(trimmed); }))) {
        co_return;
    }
    // Set only once the edit is accepted, so a refusal leaves the selection as it was.
    m_selectedGroup = trimmed;
    setOpenRequest(-1);
    notify();
    if (co_await persist()) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::deleteCollection(QString name) {
    const QString trimmed = normalizeApiDocsGroupName(name);
    const auto project = selectedProject();
    if (!project || trimmed.isEmpty()) {
        co_return;
    }
    if (!applySelectedProject(edit(*project, [&](Project::Fields& f) {
            // Requests and collection names must both be cleaned: the stamping rebuilds the names
            // from both, so one request left in the group would bring the collection back.
            for (ApiRequestDefinition& request : f.requests) {
                if (normalizeApiDocsGroupName(request.group()) == trimmed) {
                    request = request.copyWith([](ApiRequestDefinition::Fields& r) { r.group.clear(); });
                }
            }
            f.collections.removeIf([&](const QString& c) { return normalizeApiDocsGroupName(c) == trimmed; });
        }))) {
        co_return;
    }
    // An empty text and not an unset value, which would lead back to the list of collections.
    m_selectedGroup = QString();
    setOpenRequest(-1);
    notify();
    if (co_await persist()) {
        notify();
    }
}

// ---- Requests ----

bool ApiDocsBuilderController::replaceRequest(const QString& id, const ApiRequestDefinition& request) {
    const auto project = selectedProject();
    if (!project) {
        return false;
    }
    QList<ApiRequestDefinition> requests = project->requests();
    // The id to look for and the id inside the new request may differ, as updateRequest() searches
    // by the open request's id.
    const auto it = std::find_if(requests.begin(), requests.end(),
                                 [&](const ApiRequestDefinition& r) { return r.id() == id; });
    if (it == requests.end()) {
        return false;
    }
    *it = request;
    // False here means the list was too large; callers treat it like a missing request and stop
    // before following or writing.
    return applySelectedProject(
        edit(*project, [&](Project::Fields& f) { f.requests = std::move(requests); }));
}

// Call it after the edit is applied, since the id is looked up in the current list and only within
// the selected group. When an edit moves the open request to another group, applyProjects has
// already closed it, and this opens it again in its new place.
void ApiDocsBuilderController::followRequest(const ApiRequestDefinition& request) {
    m_selectedGroup = normalizeApiDocsGroupName(request.group());
    m_openRequestId = request.id();
    findOpenRequestAgain();
    notify();
}

QCoro::Task<> ApiDocsBuilderController::createRequest(ApiRequestDefinition request) {
    const auto project = selectedProject();
    if (!project) {
        co_return;
    }
    if (!applySelectedProject(edit(*project, [&](Project::Fields& f) { f.requests.append(request); }))) {
        co_return;
    }
    followRequest(request);
    if (co_await persist()) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::updateSelectedRequest(ApiRequestDefinition request) {
    // The request is found by the id it carries, whether or not it is the open one.
    const QString id = request.id();
    if (!replaceRequest(id, request)) {
        co_return;
    }
    co_await persist();
}

QCoro::Task<> ApiDocsBuilderController::updateRequest(ApiRequestDefinition request) {
    const auto open = selectedRequest();
    if (!open) {
        co_return;
    }
    const QString openId = open->id();
    if (!replaceRequest(openId, request)) {
        co_return;
    }
    followRequest(request);
    if (co_await persist()) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::deleteRequestById(QString id) {
    const auto project = selectedProject();
    if (!project) {
        co_return;
    }
    // Read before the edit, because applyProjects clears m_openRequestId once the request is gone
    // and the comparison would then fail.
    const bool wasOpen = m_openRequestId == id;
    if (!applySelectedProject(edit(*project, [&](Project::Fields& f) {
            f.requests.removeIf([&](const ApiRequestDefinition& r) { return r.id() == id; });
        }))) {
        co_return;
    }
    // Also true when the selected group has no requests left or no group is selected.
    const bool closed = wasOpen || requestsInSelectedGroup().isEmpty();
    if (closed) {
        setOpenRequest(-1);
        notify();
    }
    // The await stands first so that the write runs whatever closed is; with the operands swapped,
    // && would skip it.
    if (co_await persist() && closed) {
        notify();
    }
}

QCoro::Task<> ApiDocsBuilderController::duplicateRequest(ApiRequestDefinition request) {
    const auto project = selectedProject();
    if (!project) {
        co_return;
    }
    // Group and the other fields are kept, so the copy lands in the same collection. It needs its
    // own id because deletion goes by id and would otherwise remove both.
    const ApiRequestDefinition copy = request.copyWith([](ApiRequestDefinition::Fields& r) {
        r.id = nextId(QStringLiteral("request"));
        r.name += QStringLiteral(" (копия)");
    });
    if (!applySelectedProject(edit(*project, [&](Project::Fields& f) { f.requests.append(copy); }))) {
        co_return;
    }
    if (co_await persist()) {
        notify();
    }
}

} // namespace velmora
