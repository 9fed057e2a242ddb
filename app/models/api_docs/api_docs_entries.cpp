#include "models/api_docs/api_docs_entries.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

namespace {

Json stringMapJson(const OrderedStringMap& map) {
    Json j = Json::object();
    for (const auto& [key, value] : map) {
        j[key.toStdString()] = jsonText(value);
    }
    return j;
}

// An object's members with their values in text form (null as the empty text); anything else
// gives an empty map.
OrderedStringMap stringMap(const Json* json) {
    OrderedStringMap map;
    if (json != nullptr && json->is_object()) {
        for (auto it = json->begin(); it != json->end(); ++it) {
            map.set(qText(it.key()), textOrJson(it.value()));
        }
    }
    return map;
}

} // namespace

ApiDictionaryEntry ApiDictionaryEntry::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.value, c.value);
    apply(f.description, c.description);
    return ApiDictionaryEntry(std::move(f));
}

Json ApiDictionaryEntry::toJson() const {
    Json j = Json::object();
    j["value"] = jsonText(m_fields.value);
    j["description"] = jsonText(m_fields.description);
    return j;
}

ApiDictionaryEntry ApiDictionaryEntry::fromJson(const Json& json) {
    return ApiDictionaryEntry(Fields{readText(json, "value"), readText(json, "description")});
}

ApiKeyValueEntry ApiKeyValueEntry::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.key, c.key);
    apply(f.value, c.value);
    apply(f.enabled, c.enabled);
    return ApiKeyValueEntry(std::move(f));
}

Json ApiKeyValueEntry::toJson() const {
    Json j = Json::object();
    j["key"] = jsonText(m_fields.key);
    j["value"] = jsonText(m_fields.value);
    j["enabled"] = m_fields.enabled;
    return j;
}

ApiKeyValueEntry ApiKeyValueEntry::fromJson(const Json& json) {
    return ApiKeyValueEntry(
        Fields{readText(json, "key"), readText(json, "value"), readNotFalse(json, "enabled")});
}

ApiResponseDefinition ApiResponseDefinition::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.statusCode, c.statusCode);
    apply(f.description, c.description);
    apply(f.bodyExample, c.bodyExample);
    return ApiResponseDefinition(std::move(f));
}

Json ApiResponseDefinition::toJson() const {
    Json j = Json::object();
    j["id"] = jsonText(m_fields.id);
    j["statusCode"] = static_cast<std::int64_t>(m_fields.statusCode);
    j["description"] = jsonText(m_fields.description);
    j["bodyExample"] = jsonText(m_fields.bodyExample);
    return j;
}

ApiResponseDefinition ApiResponseDefinition::fromJson(const Json& json) {
    const Fields d;
    return ApiResponseDefinition(Fields{
        .id = readText(json, "id"),
        .statusCode = parseIntValue(jsonMember(json, "statusCode")).value_or(200),
        .description = readText(json, "description", d.description),
        .bodyExample = readText(json, "bodyExample"),
    });
}

ApiPayloadPreset ApiPayloadPreset::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.name, c.name);
    apply(f.body, c.body);
    apply(f.pathValues, c.pathValues);
    apply(f.queryValues, c.queryValues);
    return ApiPayloadPreset(std::move(f));
}

Json ApiPayloadPreset::toJson() const {
    Json j = Json::object();
    j["id"] = jsonText(m_fields.id);
    j["name"] = jsonText(m_fields.name);
    j["body"] = jsonText(m_fields.body);
    j["pathValues"] = stringMapJson(m_fields.pathValues);
    j["queryValues"] = stringMapJson(m_fields.queryValues);
    return j;
}

ApiPayloadPreset ApiPayloadPreset::fromJson(const Json& json) {
    return ApiPayloadPreset(Fields{
        .id = readText(json, "id"),
        .name = readText(json, "name"),
        .body = readText(json, "body"),
        .pathValues = stringMap(jsonMember(json, "pathValues")),
        .queryValues = stringMap(jsonMember(json, "queryValues")),
    });
}

} // namespace velmora
