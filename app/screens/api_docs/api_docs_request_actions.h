#pragma once
// The builder's body editing and sending actions: the body mode, the JSON template, the GraphQL
// query and variables, the file of a file body, and the road of a test call (the payload dialog,
// the changed presets stored, the runner dialog). They keep no state: each reads the open request
// from the screen's controller when it starts and stores its change through it.

#include "platform/plugins/plugins.h"
#include "screens/api_docs/api_docs_builder_actions.h"

namespace velmora {

class ApiDocsBuilderScreen;
class RequestRunnerService;

struct ApiDocsRequestActionsDependencies {
    const RequestRunnerService* runner = nullptr;
    plugins::FileDialogs* fileDialogs = nullptr;
};

// Fills the body and sending entries of the actions; the dialogs open over the screen.
void addApiDocsRequestActions(ApiDocsBuilderActions& actions, ApiDocsBuilderScreen* screen,
                              ApiDocsRequestActionsDependencies deps);

} // namespace velmora
