#include "models/api_docs/api_docs_entries.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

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

ApiStringMap::ApiStringMap(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) {
        insert(key, value);
    }
}

bool ApiStringMap::contains(const QString& key) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return true;
        }
    }
    return false;
}

QString ApiStringMap::value(const QString& key, const QString& fallback) const {
    for (const auto& entry : m_entries) {
        if (entry.first == key) {
            return entry.second;
        }
    }
    return fallback;
}

void ApiStringMap::insert(const QString& key, const QString& value) {
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_entries.push_back({key, value});
}

Json ApiStringMap::toJson() const {
    Json j = Json::object();
    for (const auto& [key, value] : m_entries) {
        j[key.toStdString()] = jsonText(value);
    }
    return j;
}

ApiStringMap ApiStringMap::fromJson(const Json* json) {
    ApiStringMap map;
    if (json == nullptr || !json->is_object()) {
        return map;
    }
    // The keys of a JSON object are already distinct.
    map.m_entries.reserve(static_cast<qsizetype>(json->size()));
    for (auto it = json->begin(); it != json->end(); ++it) {
        map.m_entries.push_back({qText(it.key()), textOrJson(it.value())});
    }
    return map;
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
    j["pathValues"] = m_fields.pathValues.toJson();
    j["queryValues"] = m_fields.queryValues.toJson();
    return j;
}

ApiPayloadPreset ApiPayloadPreset::fromJson(const Json& json) {
    return ApiPayloadPreset(Fields{
        .id = readText(json, "id"),
        .name = readText(json, "name"),
        .body = readText(json, "body"),
        .pathValues = ApiStringMap::fromJson(jsonMember(json, "pathValues")),
        .queryValues = ApiStringMap::fromJson(jsonMember(json, "queryValues")),
    });
}

} // namespace velmora
