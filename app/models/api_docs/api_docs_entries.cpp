/*
 * Moves the small value classes between their objects and JSON. Each toJson hands the object to
 * writeFields, and both readers fill a Fields struct with readFields and wrap it in the class; the
 * argument, a Json tree or a JsonCursor, picks the overload. Names, types and defaults come from
 * the field lists in the header, so a field added there needs no change here.
 */
#include "models/api_docs/api_docs_entries.h"

#include "models/api_docs/api_docs_cursor_read.h"

namespace velmora {

using namespace apidocs;

Json ApiDictionaryEntry::toJson() const {
    return writeFields(*this);
}

ApiDictionaryEntry ApiDictionaryEntry::fromJson(const Json& json) {
    return ApiDictionaryEntry(readFields<Fields>(json));
}

// The cursor must already be at an object, since readFields opens it without looking; the
// readValue template checks this for nested objects.
ApiDictionaryEntry ApiDictionaryEntry::readFrom(JsonCursor& in) {
    return ApiDictionaryEntry(readFields<Fields>(in));
}

Json ApiKeyValueEntry::toJson() const {
    return writeFields(*this);
}

ApiKeyValueEntry ApiKeyValueEntry::fromJson(const Json& json) {
    return ApiKeyValueEntry(readFields<Fields>(json));
}

ApiKeyValueEntry ApiKeyValueEntry::readFrom(JsonCursor& in) {
    return ApiKeyValueEntry(readFields<Fields>(in));
}

Json ApiResponseDefinition::toJson() const {
    return writeFields(*this);
}

ApiResponseDefinition ApiResponseDefinition::fromJson(const Json& json) {
    return ApiResponseDefinition(readFields<Fields>(json));
}

ApiResponseDefinition ApiResponseDefinition::readFrom(JsonCursor& in) {
    return ApiResponseDefinition(readFields<Fields>(in));
}

Json ApiPayloadPreset::toJson() const {
    return writeFields(*this);
}

ApiPayloadPreset ApiPayloadPreset::fromJson(const Json& json) {
    return ApiPayloadPreset(readFields<Fields>(json));
}

ApiPayloadPreset ApiPayloadPreset::readFrom(JsonCursor& in) {
    return ApiPayloadPreset(readFields<Fields>(in));
}

} // namespace velmora
