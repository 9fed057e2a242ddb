#pragma once
// The add, edit and remove actions of the open request's lists. An edit works on the request as
// it was when its dialog opened; removals ask nothing.

#include "screens/api_docs/api_docs_entity_action_context.h"

namespace velmora {

enum class ApiDocsRequestPart { headers, pathParams, queryParams, bodyFields, responses };

class ApiDocsRequestPartActions {
public:
    explicit ApiDocsRequestPartActions(ApiDocsEntityActionContext context) : m_context(std::move(context)) {}

    void add(ApiDocsRequestPart part) const;
    void edit(ApiDocsRequestPart part, int index) const;
    void remove(ApiDocsRequestPart part, int index) const;

private:
    ApiDocsEntityActionContext m_context;
};

} // namespace velmora
