#include "models/api_docs/api_docs_fields.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

Json ApiParameterDefinition::toJson() const {
    return writeFields(m_fields);
}

ApiParameterDefinition ApiParameterDefinition::fromJson(const Json& json) {
    return ApiParameterDefinition(readFields<Fields>(json));
}

Json ApiBodyFieldDefinition::toJson() const {
    return writeFields(m_fields);
}

// Nesting is bounded by the reader's depth limit (parseJson), so the recursion here is too.
ApiBodyFieldDefinition ApiBodyFieldDefinition::fromJson(const Json& json) {
    return ApiBodyFieldDefinition(readFields<Fields>(json));
}

} // namespace velmora
