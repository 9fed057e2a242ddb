#pragma once
// The blocks of the request view's body section that edit the body in place: the GraphQL query
// and variables, and the file of a file body; and the button the builder's actions run from.

#include "models/api_docs/api_request_definition.h"
#include "screens/api_docs/api_docs_builder_actions.h"
#include "widgets/app_button_style.h"
#include "widgets/app_icon.h"

class QPushButton;
class QWidget;

namespace velmora {

// A button of the kind that runs the action, or is disabled with the tooltip without one.
QPushButton* makeApiDocsActionButton(const QString& text, AppButtonStyle::Kind kind,
                                     const std::function<void()>& action, AppIcon icon = {});

// The query block over the variables block.
QWidget* buildApiDocsGraphqlBodyEditor(const ApiRequestDefinition& request,
                                       const ApiDocsBuilderActions& actions);
QWidget* buildApiDocsFileBodyEditor(const ApiRequestDefinition& request,
                                    const ApiDocsBuilderActions& actions);

} // namespace velmora
