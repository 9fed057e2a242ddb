/*
 * Converts authentication settings to and from JSON through the shared field helpers, reading
 * either a parsed value or text at a cursor.
 */
#include "models/api_docs/api_auth_config.h"

#include "models/api_docs/api_docs_cursor_read.h"

namespace velmora {

using namespace apidocs;

const ApiAuthConfig& ApiAuthConfig::defaults() {
    static const ApiAuthConfig value;
    return value;
}

Json ApiAuthConfig::toJson() const {
    return writeFields(*this);
}

ApiAuthConfig ApiAuthConfig::fromJson(const Json& json) {
    return ApiAuthConfig(readFields<Fields>(json));
}

ApiAuthConfig ApiAuthConfig::readFrom(JsonCursor& in) {
    return ApiAuthConfig(readFields<Fields>(in));
}

// A missing key or a value that is not an object, such as null or a string, gives the fallback.
ApiAuthConfig apidocs::readValue(const Json& object, const char* key, const ApiAuthConfig& fallback) {
    const Json* value = jsonMember(object, key);
    return value != nullptr && value->is_object() ? ApiAuthConfig::fromJson(*value) : fallback;
}

} // namespace velmora
