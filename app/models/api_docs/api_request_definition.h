#pragma once
// One documented HTTP request of a documentation project.

#include "models/api_docs/api_auth_config.h"
#include "models/api_docs/api_docs_fields.h"

namespace velmora {

namespace ApiBodyModes {
inline const QString None = QStringLiteral("none");
inline const QString Json = QStringLiteral("json");
inline const QString FormData = QStringLiteral("form-data");
inline const QString UrlEncoded = QStringLiteral("x-www-form-urlencoded");
inline const QString File = QStringLiteral("file");
inline const QString GraphQl = QStringLiteral("graphql");
bool isKnown(const QString& mode);
} // namespace ApiBodyModes

#define VELMORA_API_REQUEST_FIELDS(X)                                                                        \
    X(QString, id, {})                                                                                       \
    X(QString, group, {}) /* collection name; empty for none */                                              \
    X(QString, name, {})                                                                                     \
    X(QString, description, {})                                                                              \
    X(QString, method, QStringLiteral("GET"))                                                                \
    X(QString, path, {})                                                                                     \
    X(QString, bodyMode, QStringLiteral("none"))                                                             \
    X(QList<ApiKeyValueEntry>, headers, {})                                                                  \
    X(QList<ApiParameterDefinition>, queryParams, {})                                                        \
    X(QList<ApiParameterDefinition>, pathParams, {})                                                         \
    X(QList<ApiBodyFieldDefinition>, bodyFields, {})                                                         \
    X(QString, requestBody, {})                                                                              \
    X(QString, filePath, {})                                                                                 \
    X(QString, graphqlQuery, {})                                                                             \
    X(QString, graphqlVariables, {})                                                                         \
    X(QList<ApiPayloadPreset>, payloadPresets, {})                                                           \
    X(QList<ApiResponseDefinition>, responses, {})                                                           \
    X(bool, useProjectAuth, true)                                                                            \
    X(ApiAuthConfig, authConfig, ApiAuthConfig::defaults())

class ApiRequestDefinition {
public:
    VELMORA_API_DOCS_FIELDS(ApiRequestDefinition, VELMORA_API_REQUEST_FIELDS)

    template <std::invocable<Fields&> Edit> ApiRequestDefinition copyWith(Edit change) const {
        return ApiRequestDefinition(apidocs::edited(m_record.fields(), change));
    }
    Json toJson() const;
    static ApiRequestDefinition fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiRequestDefinition readFrom(JsonCursor& in);

    // The read body mode when it is one of the six; else "json" when there are body fields or a
    // template text, else "none".
    static QString resolveBodyMode(const QString& mode, bool hasBodyFields, bool hasRequestBody);
    // The read responses, or, when none could be read, one default 200 response carrying the
    // legacy example text.
    static QList<ApiResponseDefinition> responsesFrom(QList<ApiResponseDefinition> read,
                                                      const QString& legacyExample);

private:
    // What every reading does after the fields: the method upper-cased, the mode resolved, a
    // response where none was read.
    static ApiRequestDefinition finishRead(Fields f, const QString& bodyMode, const QString& legacyExample);

    apidocs::FieldRecord<Fields> m_record;
};

} // namespace velmora
