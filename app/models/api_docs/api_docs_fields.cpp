/*
 * Converts parameters and body fields to and from JSON through the shared field-list helpers, with
 * body fields nesting through their own children.
 */
#include "models/api_docs/api_docs_fields.h"

#include "models/api_docs/api_docs_cursor_read.h"

namespace velmora {

using namespace apidocs;

Json ApiParameterDefinition::toJson() const {
    return writeFields(*this);
}

ApiParameterDefinition ApiParameterDefinition::fromJson(const Json& json) {
    return ApiParameterDefinition(readFields<Fields>(json));
}

ApiParameterDefinition ApiParameterDefinition::readFrom(JsonCursor& in) {
    return ApiParameterDefinition(readFields<Fields>(in));
}

Json ApiBodyFieldDefinition::toJson() const {
    return writeFields(*this);
}

// Nesting is bounded by the reader's depth limit (parseJson), so the recursion here is too.
ApiBodyFieldDefinition ApiBodyFieldDefinition::fromJson(const Json& json) {
    return ApiBodyFieldDefinition(readFields<Fields>(json));
}

// Recursive through the "children" member: readFields calls the list overload of readValue, which
// calls readFrom for each object item, unless the list's text matches the one it kept last.
ApiBodyFieldDefinition ApiBodyFieldDefinition::readFrom(JsonCursor& in) {
    return ApiBodyFieldDefinition(readFields<Fields>(in));
}

} // namespace velmora
