#include "screens/api_docs/api_docs_request_actions.h"

#include "components/api_docs_dialogs/api_docs_basic_dialogs.h"
#include "components/request_runner/request_body_editing.h"
#include "components/request_runner/request_send_flow.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "screens/api_docs/api_docs_builder_screen.h"

#include <QPointer>

namespace velmora {

namespace {

using Screen = QPointer<ApiDocsBuilderScreen>;
using RequestEdit = QCoro::Task<std::optional<ApiRequestDefinition>>;
using RequestEditor = std::function<RequestEdit(ApiDocsBuilderScreen*, ApiRequestDefinition)>;

QCoro::Task<> store(Screen screen, ApiRequestDefinition request) {
    if (!screen) {
        co_return;
    }
    QCoro::Task<> storing = screen->controller()->updateSelectedRequest(std::move(request));
    co_await std::move(storing);
}

QCoro::Task<> storeEdit(Screen screen, RequestEdit editing) {
    std::optional<ApiRequestDefinition> changed = co_await std::move(editing);
    if (!screen || !changed) {
        co_return;
    }
    QCoro::Task<> storing = store(screen, std::move(*changed));
    co_await std::move(storing);
}

// The action that runs the editor on the open request and stores what it completes with; without
// an open request it does nothing.
std::function<void()> editingOpenRequest(Screen screen, RequestEditor editor) {
    return [screen, editor = std::move(editor)] {
        if (!screen) {
            return;
        }
        std::optional<ApiRequestDefinition> request = screen->controller()->selectedRequest();
        if (!request) {
            return;
        }
        async::detach(storeEdit(screen, editor(screen, std::move(*request))));
    };
}

// The body fields follow the template: the fields inferred from it replace every earlier one,
// hand-made ones included.
RequestEdit editJsonTemplate(Screen screen, ApiRequestDefinition request) {
    if (request.bodyMode() != ApiBodyModes::Json) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> asking = ApiDocsBasicDialogs::showJsonTemplateDialog(
        screen, request.requestBody(), [screen](const QString& label) {
            if (screen) {
                screen->showRequiredFieldMessage(label);
            }
        });
    const std::optional<QString> text = co_await std::move(asking);
    if (!text) {
        co_return std::nullopt;
    }
    const std::optional<Json> object = tryParseJson(*text);
    if (!object || !object->is_object()) {
        co_return std::nullopt;
    }
    co_return request.copyWith([&](auto& f) {
        f.requestBody = writeJsonQ(*object, JsonStyle::Indented);
        f.bodyFields = buildApiDocsBodyFieldsFromJsonObject(*object, &ApiDocsBuilderController::nextId);
    });
}

QCoro::Task<> sendOpenRequest(Screen screen, ApiDocsRequestActionsDependencies deps) {
    if (!screen) {
        co_return;
    }
    const std::optional<ApiDocumentationProject> project = screen->controller()->selectedProject();
    const std::optional<ApiRequestDefinition> request = screen->controller()->selectedRequest();
    if (!project || !request) {
        co_return;
    }
    SendRequestDependencies sending{*deps.runner, *deps.fileDialogs, [screen](ApiRequestDefinition changed) {
                                        return store(screen, std::move(changed));
                                    }};
    QCoro::Task<> road = sendRequest(screen, std::move(sending), *project, *request);
    co_await std::move(road);
}

} // namespace

void addApiDocsRequestActions(ApiDocsBuilderActions& actions, ApiDocsBuilderScreen* screen,
                              ApiDocsRequestActionsDependencies deps) {
    const Screen guard(screen);
    actions.setBodyMode = [guard](const QString& mode) {
        editingOpenRequest(guard, [mode](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
            return chooseBodyMode(s, std::move(r), mode);
        })();
    };
    actions.editJsonTemplate = editingOpenRequest(guard, [](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
        return editJsonTemplate(s, std::move(r));
    });
    actions.editGraphqlQuery = editingOpenRequest(guard, &velmora::editGraphqlQuery);
    actions.editGraphqlVariables = editingOpenRequest(guard, &velmora::editGraphqlVariables);
    actions.clearBodyFile =
        editingOpenRequest(guard, [](ApiDocsBuilderScreen*, ApiRequestDefinition r) -> RequestEdit {
            co_return r.copyWith([](auto& f) { f.filePath = QString(); });
        });
    if (deps.fileDialogs) {
        actions.pickBodyFile = editingOpenRequest(
            guard, [dialogs = deps.fileDialogs](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
                return pickBodyFile(s, *dialogs, std::move(r));
            });
    }
    if (deps.runner && deps.fileDialogs) {
        actions.sendRequest = [guard, deps] { async::detach(sendOpenRequest(guard, deps)); };
    }
}

} // namespace velmora
