#include "models/api_docs/api_docs_entries.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

Json ApiDictionaryEntry::toJson() const {
    return writeFields(m_fields);
}

ApiDictionaryEntry ApiDictionaryEntry::fromJson(const Json& json) {
    return ApiDictionaryEntry(readFields<Fields>(json));
}

Json ApiKeyValueEntry::toJson() const {
    return writeFields(m_fields);
}

ApiKeyValueEntry ApiKeyValueEntry::fromJson(const Json& json) {
    return ApiKeyValueEntry(readFields<Fields>(json));
}

Json ApiResponseDefinition::toJson() const {
    return writeFields(m_fields);
}

ApiResponseDefinition ApiResponseDefinition::fromJson(const Json& json) {
    return ApiResponseDefinition(readFields<Fields>(json));
}

Json ApiPayloadPreset::toJson() const {
    return writeFields(m_fields);
}

ApiPayloadPreset ApiPayloadPreset::fromJson(const Json& json) {
    return ApiPayloadPreset(readFields<Fields>(json));
}

} // namespace velmora
