#pragma once
// Authentication settings of a documentation project or of one of its requests.

#include "models/api_docs/api_docs_value.h"
#include "platform/json/json.h"

#include <QString>

namespace velmora {

#define VELMORA_API_AUTH_CONFIG_FIELDS(X)                                                                    \
    X(QString, type, QStringLiteral("none")) /* "none", "bearer", "basic" or "apiKey" */                     \
    X(QString, headerName, QStringLiteral("Authorization"))                                                  \
    X(QString, scheme, QStringLiteral("Bearer"))                                                             \
    X(QString, token, {})                                                                                    \
    X(QString, username, {})                                                                                 \
    X(QString, password, {})                                                                                 \
    X(QString, apiKey, {})                                                                                   \
    X(QString, apiKeyLocation, QStringLiteral("header")) /* "header" or "query" */                           \
    X(QString, apiKeyName, QStringLiteral("X-API-Key"))

class ApiAuthConfig {
public:
    VELMORA_API_DOCS_FIELDS(ApiAuthConfig, VELMORA_API_AUTH_CONFIG_FIELDS)

    // The one shared default: type "none" and the default header, scheme and key names.
    static const ApiAuthConfig& defaults();

    // The type is always given, and wins over one the edit sets.
    template <std::invocable<Fields&> Edit> ApiAuthConfig copyWith(const QString& type, Edit change) const {
        Fields fields = apidocs::edited(m_record.fields(), change);
        fields.type = type;
        return ApiAuthConfig(std::move(fields));
    }
    ApiAuthConfig copyWith(const QString& type) const {
        return copyWith(type, [](Fields&) {});
    }

    Json toJson() const;
    static ApiAuthConfig fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiAuthConfig readFrom(JsonCursor& in);

private:
    apidocs::FieldRecord<Fields> m_record;
};

} // namespace velmora
