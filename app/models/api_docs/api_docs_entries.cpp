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
        map.m_entries.push_back({qText(it.key()), textForm(it.value())});
    }
    return map;
}

ApiStringMap apidocs::readValue(const Json& object, const char* key, const ApiStringMap& fallback) {
    const Json* value = jsonMember(object, key);
    return value != nullptr && value->is_object() ? ApiStringMap::fromJson(value) : fallback;
}

Json ApiPayloadPreset::toJson() const {
    return writeFields(m_fields);
}

ApiPayloadPreset ApiPayloadPreset::fromJson(const Json& json) {
    return ApiPayloadPreset(readFields<Fields>(json));
}

} // namespace velmora
