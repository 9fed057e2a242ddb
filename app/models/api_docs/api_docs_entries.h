#pragma once
// The small parts of a documented request: dictionary values, headers, documented responses and
// saved payloads.

#include "models/api_docs/api_docs_value.h"
#include "models/ordered_string_map.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <utility>

namespace velmora {

// One allowed value of a dictionary parameter or field.
#define VELMORA_API_DICTIONARY_ENTRY_FIELDS(X)                                                               \
    X(QString, value, {})                                                                                    \
    X(QString, description, {})

class ApiDictionaryEntry {
public:
    VELMORA_API_DOCS_FIELDS(ApiDictionaryEntry, VELMORA_API_DICTIONARY_ENTRY_FIELDS)

    template <std::invocable<Fields&> Edit> ApiDictionaryEntry copyWith(Edit change) const {
        return ApiDictionaryEntry(apidocs::edited(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiDictionaryEntry fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiDictionaryEntry readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

// One request header; disabled headers are documented but not sent.
#define VELMORA_API_KEY_VALUE_ENTRY_FIELDS(X)                                                                \
    X(QString, key, {})                                                                                      \
    X(QString, value, {})                                                                                    \
    X(bool, enabled, true)

class ApiKeyValueEntry {
public:
    VELMORA_API_DOCS_FIELDS(ApiKeyValueEntry, VELMORA_API_KEY_VALUE_ENTRY_FIELDS)

    template <std::invocable<Fields&> Edit> ApiKeyValueEntry copyWith(Edit change) const {
        return ApiKeyValueEntry(apidocs::edited(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiKeyValueEntry fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiKeyValueEntry readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

// A documented response.
#define VELMORA_API_RESPONSE_FIELDS(X)                                                                       \
    X(QString, id, {})                                                                                       \
    X(qint64, statusCode, 200)                                                                               \
    X(QString, description, QStringLiteral("Успешный ответ"))                                                \
    X(QString, bodyExample, {})

class ApiResponseDefinition {
public:
    VELMORA_API_DOCS_FIELDS(ApiResponseDefinition, VELMORA_API_RESPONSE_FIELDS)

    // The id stays whatever the edit sets.
    template <std::invocable<Fields&> Edit> ApiResponseDefinition copyWith(Edit change) const {
        return ApiResponseDefinition(apidocs::editedKeepingId(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiResponseDefinition fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiResponseDefinition readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

// A payload saved in the request payload dialog.
#define VELMORA_API_PAYLOAD_PRESET_FIELDS(X)                                                                 \
    X(QString, id, {})                                                                                       \
    X(QString, name, {})                                                                                     \
    X(QString, body, {})                                                                                     \
    X(OrderedStringMap, pathValues, {})                                                                      \
    X(OrderedStringMap, queryValues, {})

class ApiPayloadPreset {
public:
    VELMORA_API_DOCS_FIELDS(ApiPayloadPreset, VELMORA_API_PAYLOAD_PRESET_FIELDS)

    // The id stays whatever the edit sets.
    template <std::invocable<Fields&> Edit> ApiPayloadPreset copyWith(Edit change) const {
        return ApiPayloadPreset(apidocs::editedKeepingId(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiPayloadPreset fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiPayloadPreset readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

} // namespace velmora
