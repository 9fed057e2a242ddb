#include "screens/api_docs/api_docs_builder_state.h"

#include "controllers/api_docs_builder_controller.h"

#include <QHash>

namespace velmora {

ApiDocsBuilderState ApiDocsBuilderState::of(const ApiDocsBuilderController& c,
                                            const QSet<QString>& cloudProjectIds,
                                            ApiDocsBuilderLayout layout) {
    ApiDocsBuilderState state;
    const auto project = c.selectedProject();
    std::optional<ApiDocsProjectSummary> summary;
    if (project) {
        summary = ApiDocsProjectSummary{project->id(), project->name(), project->requests().size()};
    }
    state.header = {summary, layout.narrow, layout.tight};
    state.sidebarHeader = {summary};

    for (const ApiDocumentationProject& p : c.projects()) {
        state.projects.rows.append({p.name(), p.baseUrl(), cloudProjectIds.contains(p.id())});
    }

    state.collections.project = summary;
    state.collections.selectedGroup = c.selectedGroup();
    if (project) {
        const QHash<QString, qsizetype> counts = c.requestCountsByGroup();
        for (const QString& name : c.availableGroupsForSelectedProject()) {
            state.collections.groups.append({name, counts.value(name, 0)});
        }
    }

    if (!project) {
        state.workspace.level = ApiDocsWorkspaceState::NoProject{};
    } else if (!c.selectedGroup()) {
        state.workspace.level = ApiDocsWorkspaceState::Project{project->name()};
    } else if (const auto request = c.selectedRequest()) {
        state.workspace.level = ApiDocsWorkspaceState::Request{
            request->toJson(), project->baseUrl(), project->authConfig().toJson(), layout.compact};
    } else {
        ApiDocsWorkspaceState::Collection collection{
            project->name(), project->baseUrl(), *c.selectedGroup(), {}};
        for (const ApiRequestDefinition& r : c.requestsInSelectedGroup()) {
            collection.requests.append({r.id(), r.name(), r.method(), r.path()});
        }
        state.workspace.level = std::move(collection);
    }
    return state;
}

} // namespace velmora
