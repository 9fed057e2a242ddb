/*
 * Chains the payload dialog, the storing of changed presets and the runner dialog into one
 * coroutine, and settles a change of body mode in another. Each step is awaited before the next
 * begins. In sendRequest a QPointer tells after a wait whether the context widget still exists.
 */
#include "components/request_runner/request_send_flow.h"

#include "components/request_runner/request_payload_dialog.h"
#include "models/api_docs/request_body_actions.h"
#include "widgets/app_confirm_dialog.h"

#include <QPointer>

namespace velmora {

QCoro::Task<> sendRequest(QWidget* context, SendRequestDependencies dependencies,
                          ApiDocumentationProject project, ApiRequestDefinition request) {
    QPointer<QWidget> guard(context);
    RequestPayloadStart start = RequestRunnerController::payloadStart(request);
    QCoro::Task<std::optional<PayloadDialogResult>> asking =
        showRequestPayloadDialog(context, request, std::move(start.bodyText), std::move(start.files));
    const std::optional<PayloadDialogResult> payload = co_await std::move(asking);
    if (!guard || !payload) {
        co_return;
    }
    // Yields a request when the presets changed it; otherwise storing is skipped.
    if (std::optional<ApiRequestDefinition> changed = withPayloadPresets(request, payload->presets)) {
        request = std::move(*changed);
        // Passed by copy, since request is moved into the runner's input below.
        QCoro::Task<> storing = dependencies.storeRequest(request);
        co_await std::move(storing);
        if (!guard) {
            co_return;
        }
    }
    // No clock is given, so the runner uses the system's.
    QCoro::Task<> running = openRequestRunner(
        context, {dependencies.runner, dependencies.fileDialogs},
        {std::move(request), std::move(project), payload->body, payload->pathValues, payload->queryValues});
    co_await std::move(running);
}

// planBodyModeChange prepares the new request up front; the confirm case merely asks before
// handing it over.
QCoro::Task<std::optional<ApiRequestDefinition>> chooseBodyMode(QWidget* context,
                                                                ApiRequestDefinition request, QString mode) {
    BodyModeChange change = planBodyModeChange(request, mode);
    switch (change.kind) {
    case BodyModeChange::Kind::unchanged:
        co_return std::nullopt;
    case BodyModeChange::Kind::switched:
        co_return std::move(change.request);
    case BodyModeChange::Kind::confirm:
        break;
    }
    QCoro::Task<bool> asking =
        showConfirmDialog(context, change.title, change.message, QStringLiteral("Продолжить"), false);
    // Declining discards the planned change.
    if (!co_await std::move(asking)) {
        co_return std::nullopt;
    }
    co_return std::move(change.request);
}

} // namespace velmora
