#include "screens/api_docs/api_docs_entity_actions.h"

#include "components/api_docs_dialogs/api_docs_dialog_controls.h"
#include "controllers/api_docs_entity_edits.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "screens/api_docs/api_docs_entity_action_context.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/toast_center.h"

namespace velmora {

// Tasks are made into named locals before they are awaited: GCC 12 mishandles the temporaries
// of a co_await expression.
namespace {

using Context = ApiDocsEntityActionContext;

// True only for "Удалить", and only while the screen is still there.
QCoro::Task<bool> confirmed(Context context, ApiDocsConfirmation question) {
    QCoro::Task<bool> asking =
        showConfirmDialog(context.screen, question.title, question.message, QStringLiteral("Удалить"), true,
                          {kApiDocsSubmitMinimum, kApiDocsCancelMinimum});
    const bool yes = co_await std::move(asking);
    co_return yes&& context.screen;
}

QCoro::Task<> createProject(Context context) {
    if (!context.controller()) {
        co_return;
    }
    QCoro::Task<std::optional<ApiDocumentationProject>> dialog =
        openApiDocsProjectDialog(context.screen, ApiDocumentationProject::createEmpty(), true,
                                 &ApiDocsBuilderController::nextId, context.requiredFieldMessage());
    const std::optional<ApiDocumentationProject> project = co_await std::move(dialog);
    if (!project || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->createProject(*project);
    co_await std::move(storing);
}

QCoro::Task<> editProject(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiDocumentationProject> project = c ? c->selectedProject() : std::nullopt;
    if (!project) {
        co_return;
    }
    QCoro::Task<std::optional<ApiDocumentationProject>> dialog = openApiDocsProjectDialog(
        context.screen, *project, false, &ApiDocsBuilderController::nextId, context.requiredFieldMessage());
    const std::optional<ApiDocumentationProject> edited = co_await std::move(dialog);
    if (!edited || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->updateSelectedProject(*edited);
    co_await std::move(storing);
}

QCoro::Task<> deleteProject(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiDocumentationProject> project = c ? c->selectedProject() : std::nullopt;
    if (!project) {
        co_return;
    }
    QCoro::Task<bool> asking = confirmed(context, apiDocsDeleteProjectConfirmation(*project));
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    c = context.controller();
    const auto selected = c->selectedProject();
    if (!selected || selected->id() != project->id()) {
        co_return; // not the project the user was asked about
    }
    QCoro::Task<> storing = c->deleteSelectedProject();
    co_await std::move(storing);
}

QCoro::Task<> editProjectAuth(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiDocumentationProject> project = c ? c->selectedProject() : std::nullopt;
    if (!project) {
        co_return;
    }
    QCoro::Task<std::optional<ApiAuthConfig>> dialog =
        openApiDocsAuthDialog(context.screen, project->authConfig());
    const std::optional<ApiAuthConfig> auth = co_await std::move(dialog);
    if (!auth || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->updateSelectedProject(
        apiDocsWithProjectAuth(*project, *auth, ApiDateTime::nowLocal()));
    co_await std::move(storing);
}

QCoro::Task<> createCollection(Context context) {
    if (!context.controller() || !context.controller()->selectedProject()) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> dialog = openApiDocsCollectionDialog(
        context.screen, normalizeApiDocsGroupName, context.requiredFieldMessage());
    const std::optional<QString> entered = co_await std::move(dialog);
    if (!entered || !context.screen) {
        co_return;
    }
    ApiDocsBuilderController* c = context.controller();
    const ApiDocsCollectionCreation creation =
        apiDocsCollectionCreation(*entered, c->availableGroupsForSelectedProject());
    if (!creation.warning.isEmpty() && context.screen->isVisible()) {
        ToastWidget::show(context.screen, creation.warning, ToastType::warning);
    }
    if (!creation.name) {
        co_return;
    }
    // The new collection opens, with the focus on its page.
    std::optional<QCoro::Task<>> storing;
    context.screen->openWithFocus([&] { storing.emplace(c->createCollection(*creation.name)); });
    co_await std::move(*storing);
}

QCoro::Task<> deleteCollection(Context context, QString name) {
    name = normalizeApiDocsGroupName(name);
    if (!context.controller() || !context.controller()->selectedProject() || name.isEmpty()) {
        co_return;
    }
    QCoro::Task<bool> asking = confirmed(context, apiDocsDeleteCollectionConfirmation(name));
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->deleteCollection(name);
    co_await std::move(storing);
}

QCoro::Task<std::optional<ApiRequestDefinition>> requestDialog(const Context& context,
                                                               ApiRequestDefinition request, bool isNew) {
    return openApiDocsRequestDialog(
        context.screen, {.collectionNames = context.controller()->availableGroupsForSelectedProject(),
                         .request = std::move(request),
                         .isNew = isNew,
                         .nextId = &ApiDocsBuilderController::nextId,
                         .normalizeGroupName = normalizeApiDocsGroupName,
                         .showRequiredFieldMessage = context.requiredFieldMessage(),
                         .bodyModeLabel = apiDocsBodyModeLabel});
}

QCoro::Task<> createRequest(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiDocumentationProject> project = c ? c->selectedProject() : std::nullopt;
    if (!project) {
        co_return;
    }
    // The number counts every request of the project, whatever collection is shown.
    ApiRequestDefinition empty =
        createEmptyApiDocsRequest(project->requests().size(), c->selectedGroup(),
                                  &ApiDocsBuilderController::nextId, normalizeApiDocsGroupName);
    QCoro::Task<std::optional<ApiRequestDefinition>> dialog = requestDialog(context, std::move(empty), true);
    const std::optional<ApiRequestDefinition> request = co_await std::move(dialog);
    if (!request || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->createRequest(*request);
    co_await std::move(storing);
}

QCoro::Task<> editRequest(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiRequestDefinition> open = c ? c->selectedRequest() : std::nullopt;
    if (!open || !c->selectedProject()) {
        co_return;
    }
    QCoro::Task<std::optional<ApiRequestDefinition>> dialog = requestDialog(context, *open, false);
    const std::optional<ApiRequestDefinition> request = co_await std::move(dialog);
    if (!request || !context.screen) {
        co_return;
    }
    // Follows the request into its collection when the dialog moved it.
    QCoro::Task<> storing = context.controller()->updateRequest(*request);
    co_await std::move(storing);
}

QCoro::Task<> deleteRequest(Context context, QString id) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiDocumentationProject> project = c ? c->selectedProject() : std::nullopt;
    if (!project) {
        co_return;
    }
    const auto& requests = project->requests();
    const auto found = std::find_if(requests.begin(), requests.end(),
                                    [&](const ApiRequestDefinition& r) { return r.id() == id; });
    if (found == requests.end()) {
        co_return;
    }
    QCoro::Task<bool> asking = confirmed(context, apiDocsDeleteRequestConfirmation(*found));
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    QCoro::Task<> storing = context.controller()->deleteRequestById(id);
    co_await std::move(storing);
}

QCoro::Task<> editRequestAuth(Context context) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiRequestDefinition> request = c ? c->selectedRequest() : std::nullopt;
    if (!request || !c->selectedProject()) {
        co_return;
    }
    QCoro::Task<std::optional<ApiAuthConfig>> dialog =
        openApiDocsAuthDialog(context.screen, request->authConfig());
    const std::optional<ApiAuthConfig> auth = co_await std::move(dialog);
    if (!auth || !context.screen) {
        co_return;
    }
    QCoro::Task<> storing = storeApiDocsSelectedRequest(context, apiDocsWithRequestAuth(*request, *auth));
    co_await std::move(storing);
}

void setUseProjectAuth(const Context& context, bool useProjectAuth) {
    ApiDocsBuilderController* c = context.controller();
    const std::optional<ApiRequestDefinition> request = c ? c->selectedRequest() : std::nullopt;
    if (!request || !c->selectedProject()) {
        return;
    }
    async::detach(storeApiDocsSelectedRequest(context, apiDocsWithUseProjectAuth(*request, useProjectAuth)));
}

} // namespace

ApiDocsRequiredFieldMessage ApiDocsEntityActionContext::requiredFieldMessage() const {
    return [screen = screen](const QString& label) {
        if (screen) {
            screen->showRequiredFieldMessage(label);
        }
    };
}

ApiDocsFieldDialogTools ApiDocsEntityActionContext::fieldTools() const {
    const ApiDocsRequiredFieldMessage message = requiredFieldMessage();
    return {.nextId = &ApiDocsBuilderController::nextId,
            .openDictionaryValue = apiDocsDictionaryValueOpener(screen, message),
            .showValidationMessage = message,
            .badgeColor = apiDocsFieldBadgeColor,
            .fileDialogs = fileDialogs};
}

QCoro::Task<> storeApiDocsSelectedRequest(ApiDocsEntityActionContext context, ApiRequestDefinition request) {
    if (ApiDocsBuilderController* c = context.controller()) {
        QCoro::Task<> storing = c->updateSelectedRequest(std::move(request));
        co_await std::move(storing);
    }
}

void ApiDocsEntityActions::createProject() const {
    async::detach(velmora::createProject(m_context));
}
void ApiDocsEntityActions::editProject() const {
    async::detach(velmora::editProject(m_context));
}
void ApiDocsEntityActions::deleteProject() const {
    async::detach(velmora::deleteProject(m_context));
}
void ApiDocsEntityActions::editProjectAuth() const {
    async::detach(velmora::editProjectAuth(m_context));
}
void ApiDocsEntityActions::createCollection() const {
    async::detach(velmora::createCollection(m_context));
}
void ApiDocsEntityActions::deleteCollection(const QString& name) const {
    async::detach(velmora::deleteCollection(m_context, name));
}
void ApiDocsEntityActions::createRequest() const {
    async::detach(velmora::createRequest(m_context));
}
void ApiDocsEntityActions::editRequest() const {
    async::detach(velmora::editRequest(m_context));
}
void ApiDocsEntityActions::deleteRequest(const QString& id) const {
    async::detach(velmora::deleteRequest(m_context, id));
}
void ApiDocsEntityActions::editRequestAuth() const {
    async::detach(velmora::editRequestAuth(m_context));
}
void ApiDocsEntityActions::setUseProjectAuth(bool useProjectAuth) const {
    velmora::setUseProjectAuth(m_context, useProjectAuth);
}

} // namespace velmora
