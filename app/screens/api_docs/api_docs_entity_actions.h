#pragma once
// The builder's create, edit and delete actions for projects, collections, requests and the parts
// of the open request. Each reads the controller's selection, opens its editing dialog or a
// confirmation over the screen and hands the answer to one controller operation; a cancelled
// dialog changes nothing. They keep no state: the screen owns everything they touch.

#include "screens/api_docs/api_docs_builder_actions.h"

namespace velmora {

namespace plugins {
class FileDialogs;
}

class ApiDocsBuilderScreen;

struct ApiDocsEntityActionsDependencies {
    // The body field dialog's file choice; none: a "file" field cannot choose a file.
    plugins::FileDialogs* fileDialogs = nullptr;
};

// Fills the entity entries of the actions with functions that act on the screen's controller.
void addApiDocsEntityActions(ApiDocsBuilderActions& actions, ApiDocsBuilderScreen* screen,
                             ApiDocsEntityActionsDependencies deps = {});

} // namespace velmora
