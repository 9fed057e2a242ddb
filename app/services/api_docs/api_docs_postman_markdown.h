#pragma once
// The Markdown description that the Postman export writes for every request.

#include "models/api_docs/api_docs_models.h"

namespace velmora::docsexport {

QString postmanRequestDescription(const ApiRequestDefinition& request);

} // namespace velmora::docsexport
