#pragma once
// What the builder's entity and request part actions share: the screen they act on (gone while a
// dialog was open ends the action) and the tools they hand the editing dialogs.

#include "components/api_docs_dialogs/api_docs_field_dialogs.h"
#include "screens/api_docs/api_docs_builder_screen.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace velmora {

struct ApiDocsEntityActionContext {
    QPointer<ApiDocsBuilderScreen> screen;
    // The body field dialog's file choice; none: a "file" field cannot choose a file.
    plugins::FileDialogs* fileDialogs = nullptr;

    // None once the screen is gone.
    ApiDocsBuilderController* controller() const { return screen ? screen->controller() : nullptr; }
    // The screen's toast of a missing required field, while the screen is there.
    ApiDocsRequiredFieldMessage requiredFieldMessage() const;
    ApiDocsFieldDialogTools fieldTools() const;
};

// The open request replaced by its changed copy (found by its id).
QCoro::Task<> storeApiDocsSelectedRequest(ApiDocsEntityActionContext context, ApiRequestDefinition request);

} // namespace velmora
