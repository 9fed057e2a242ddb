/*
 * Changes the body of the open request and sends the request as a test call. A body action starts
 * an editor, a coroutine that gets the request selected at that moment and completes with the
 * changed one or with nothing; storeEdit waits for it and hands the result to store, which updates
 * the controller. Sending uses the same store, passed along as a callback. The screen can go away
 * while a dialog is open, so it is held by QPointer and tested before its controller is used.
 */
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

// Takes a QPointer, not a raw pointer, because the callback made in sendOpenRequest can call it
// long after the sending began; with the screen gone the change is dropped.
QCoro::Task<> store(Screen screen, ApiRequestDefinition request) {
    if (!screen) {
        co_return;
    }
    QCoro::Task<> storing = screen->controller()->updateSelectedRequest(std::move(request));
    co_await std::move(storing);
}

// The editing task is taken by value, so the coroutine frame owns it until it completes. An editor
// that completes with nothing leaves the stored request as it was.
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
    // The request is read when the returned function runs, not when it is made. The edit is then
    // detached, so the caller does not learn whether anything was stored.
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
    QCoro::Task<std::optional<QString>> asking =
        openApiDocsJsonTemplateDialog(screen, request.requestBody(), [screen](const QString& label) {
            if (screen) {
                screen->showRequiredFieldMessage(label);
            }
        });
    const std::optional<QString> text = co_await std::move(asking);
    if (!text) {
        co_return std::nullopt;
    }
    // Only a JSON object can be turned into fields: text such as [1, 2] parses but is an array, so
    // the edit ends with nothing and the old template and fields stay.
    const std::optional<Json> object = tryParseJson(*text);
    if (!object || !object->is_object()) {
        co_return std::nullopt;
    }
    co_return request.copyWith([&](auto& f) {
        f.requestBody = writeJsonQ(*object, JsonStyle::Indented);
        f.bodyFields = buildApiDocsBodyFieldsFromJsonObject(*object, &ApiDocsBuilderController::nextId);
    });
}

QCoro::Task<> sendOpenRequest(Screen screen, const RequestRunnerService* runner,
                              plugins::FileDialogs* fileDialogs) {
    if (!screen) {
        co_return;
    }
    const std::optional<ApiDocumentationProject> project = screen->controller()->selectedProject();
    const std::optional<ApiRequestDefinition> request = screen->controller()->selectedRequest();
    if (!project || !request) {
        co_return;
    }
    // Both pointers were taken from references in ApiDocsSendActions, so they are not null here,
    // but the services must outlive the whole run.
    SendRequestDependencies sending{*runner, *fileDialogs, [screen](ApiRequestDefinition changed) {
                                        return store(screen, std::move(changed));
                                    }};
    QCoro::Task<> road = sendRequest(screen, std::move(sending), *project, *request);
    co_await std::move(road);
}

} // namespace

ApiDocsBodyActions::ApiDocsBodyActions(ApiDocsBuilderScreen* screen) : m_screen(screen) {}

void ApiDocsBodyActions::setBodyMode(const QString& mode) const {
    editingOpenRequest(m_screen, [mode](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
        return chooseBodyMode(s, std::move(r), mode);
    })();
}

void ApiDocsBodyActions::editJsonTemplate() const {
    // The qualified name is needed: inside this member the plain one would find the member itself,
    // which takes no arguments.
    editingOpenRequest(m_screen, [](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
        return velmora::editJsonTemplate(s, std::move(r));
    })();
}

void ApiDocsBodyActions::editGraphqlQuery() const {
    editingOpenRequest(m_screen, &velmora::editGraphqlQuery)();
}

void ApiDocsBodyActions::editGraphqlVariables() const {
    editingOpenRequest(m_screen, &velmora::editGraphqlVariables)();
}

void ApiDocsBodyActions::clearBodyFile() const {
    // This lambda is itself a coroutine, so it should capture nothing: captures would live in a
    // std::function that is gone when the statement ends.
    editingOpenRequest(m_screen, [](ApiDocsBuilderScreen*, ApiRequestDefinition r) -> RequestEdit {
        co_return r.copyWith([](auto& f) { f.filePath = QString(); });
    })();
}

ApiDocsSendActions::ApiDocsSendActions(ApiDocsBuilderScreen* screen, const RequestRunnerService& runner,
                                       plugins::FileDialogs& fileDialogs)
    : m_screen(screen), m_runner(&runner), m_fileDialogs(&fileDialogs) {}

void ApiDocsSendActions::pickBodyFile() const {
    editingOpenRequest(m_screen, [dialogs = m_fileDialogs](ApiDocsBuilderScreen* s, ApiRequestDefinition r) {
        return velmora::pickBodyFile(s, *dialogs, std::move(r));
    })();
}

void ApiDocsSendActions::sendRequest() const {
    if (m_screen) {
        async::detach(sendOpenRequest(m_screen, m_runner, m_fileDialogs));
    }
}

} // namespace velmora
