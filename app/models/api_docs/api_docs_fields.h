#pragma once
// Documented query and path parameters and request body fields.

#include "models/api_docs/api_docs_entries.h"

// The fields a parameter and a body field share, up to "example". The type is "string",
// "integer", "number" or "boolean"; a body field may also be "object", "array" and, in form-data,
// "file".
#define VELMORA_API_TYPED_FIELDS_HEAD(X)                                                                     \
    X(QString, id, {})                                                                                       \
    X(QString, name, {})                                                                                     \
    X(QString, description, {})                                                                              \
    X(QString, type, QStringLiteral("string"))                                                               \
    X(bool, required, false)                                                                                 \
    X(bool, isArray, false)                                                                                  \
    X(QString, arrayItemType, QStringLiteral("string"))                                                      \
    X(QString, arrayItemDescription, {})                                                                     \
    X(QString, arrayItemExample, {})                                                                         \
    X(QString, example, {})

#define VELMORA_API_DICTIONARY_FIELDS(X)                                                                     \
    X(bool, isDictionary, false)                                                                             \
    X(QList<ApiDictionaryEntry>, dictionaryEntries, {})

#define VELMORA_API_PARAMETER_FIELDS(X) VELMORA_API_TYPED_FIELDS_HEAD(X) VELMORA_API_DICTIONARY_FIELDS(X)

// "children" are the fields of an object, or of the objects of an array of objects.
#define VELMORA_API_BODY_FIELD_FIELDS(X)                                                                     \
    VELMORA_API_TYPED_FIELDS_HEAD(X)                                                                         \
    X(QString, filePath, {})                                                                                 \
    VELMORA_API_DICTIONARY_FIELDS(X)                                                                         \
    X(QList<ApiBodyFieldDefinition>, children, {})

namespace velmora {

// A query or path parameter.
class ApiParameterDefinition {
public:
    VELMORA_API_DOCS_FIELDS(ApiParameterDefinition, VELMORA_API_PARAMETER_FIELDS)

    // The id stays whatever the edit sets.
    template <std::invocable<Fields&> Edit> ApiParameterDefinition copyWith(Edit change) const {
        return ApiParameterDefinition(apidocs::editedKeepingId(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiParameterDefinition fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiParameterDefinition readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

// A request body field.
class ApiBodyFieldDefinition {
public:
    VELMORA_API_DOCS_FIELDS(ApiBodyFieldDefinition, VELMORA_API_BODY_FIELD_FIELDS)

    // The id stays whatever the edit sets.
    template <std::invocable<Fields&> Edit> ApiBodyFieldDefinition copyWith(Edit change) const {
        return ApiBodyFieldDefinition(apidocs::editedKeepingId(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiBodyFieldDefinition fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiBodyFieldDefinition readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

} // namespace velmora
