#pragma once
// The builder's road of a test call and its body-mode switch, for the builder to call with its
// store step: the payload dialog, the changed presets stored into the request, then the runner
// dialog; and the switch with its question.

#include "components/request_runner/request_runner_dialog.h"

#include <functional>

namespace velmora {

struct SendRequestDependencies {
    const RequestRunnerService& runner;
    plugins::FileDialogs& fileDialogs;
    // Stores the request (the builder's store step); awaited before the runner dialog opens.
    std::function<QCoro::Task<>(ApiRequestDefinition)> storeRequest;
};

// Completes when the runner dialog has closed, or at once when the payload dialog is cancelled
// or the context goes away.
QCoro::Task<> sendRequest(QWidget* context, SendRequestDependencies dependencies,
                          ApiDocumentationProject project, ApiRequestDefinition request);

// The request to store for the new body mode, or nothing when nothing changes (the same mode,
// or the question answered with "Отмена").
QCoro::Task<std::optional<ApiRequestDefinition>> chooseBodyMode(QWidget* context,
                                                                ApiRequestDefinition request, QString mode);

} // namespace velmora
