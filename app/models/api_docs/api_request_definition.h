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

class ApiRequestDefinition {
public:
    struct Fields {
        QString id{};
        QString group{}; // collection name; empty for none
        QString name{};
        QString description{};
        QString method = QStringLiteral("GET");
        QString path{};
        QString bodyMode = QStringLiteral("none");
        QList<ApiKeyValueEntry> headers{};
        QList<ApiParameterDefinition> queryParams{};
        QList<ApiParameterDefinition> pathParams{};
        QList<ApiBodyFieldDefinition> bodyFields{};
        QString requestBody{};
        QString filePath{};
        QString graphqlQuery{};
        QString graphqlVariables{};
        QList<ApiPayloadPreset> payloadPresets{};
        QList<ApiResponseDefinition> responses{};
        bool useProjectAuth = true;
        ApiAuthConfig authConfig{};
    };
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> group{};
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::optional<QString> method{};
        std::optional<QString> path{};
        std::optional<QString> bodyMode{};
        std::optional<QList<ApiKeyValueEntry>> headers{};
        std::optional<QList<ApiParameterDefinition>> queryParams{};
        std::optional<QList<ApiParameterDefinition>> pathParams{};
        std::optional<QList<ApiBodyFieldDefinition>> bodyFields{};
        std::optional<QString> requestBody{};
        std::optional<QString> filePath{};
        std::optional<QString> graphqlQuery{};
        std::optional<QString> graphqlVariables{};
        std::optional<QList<ApiPayloadPreset>> payloadPresets{};
        std::optional<QList<ApiResponseDefinition>> responses{};
        std::optional<bool> useProjectAuth{};
        std::optional<ApiAuthConfig> authConfig{};
    };

    ApiRequestDefinition() = default;
    explicit ApiRequestDefinition(Fields fields) : m_fields(std::move(fields)) {}

    const QString& id() const { return m_fields.id; }
    const QString& group() const { return m_fields.group; }
    const QString& name() const { return m_fields.name; }
    const QString& description() const { return m_fields.description; }
    const QString& method() const { return m_fields.method; }
    const QString& path() const { return m_fields.path; }
    const QString& bodyMode() const { return m_fields.bodyMode; }
    const QList<ApiKeyValueEntry>& headers() const { return m_fields.headers; }
    const QList<ApiParameterDefinition>& queryParams() const { return m_fields.queryParams; }
    const QList<ApiParameterDefinition>& pathParams() const { return m_fields.pathParams; }
    const QList<ApiBodyFieldDefinition>& bodyFields() const { return m_fields.bodyFields; }
    const QString& requestBody() const { return m_fields.requestBody; }
    const QString& filePath() const { return m_fields.filePath; }
    const QString& graphqlQuery() const { return m_fields.graphqlQuery; }
    const QString& graphqlVariables() const { return m_fields.graphqlVariables; }
    const QList<ApiPayloadPreset>& payloadPresets() const { return m_fields.payloadPresets; }
    const QList<ApiResponseDefinition>& responses() const { return m_fields.responses; }
    bool useProjectAuth() const { return m_fields.useProjectAuth; }
    const ApiAuthConfig& authConfig() const { return m_fields.authConfig; }
    const Fields& fields() const { return m_fields; }

    ApiRequestDefinition copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiRequestDefinition fromJson(const Json& json);

    // The read body mode when it is one of the six; else "json" when there are body fields or a
    // template text, else "none".
    static QString resolveBodyMode(const QString& mode, bool hasBodyFields, bool hasRequestBody);
    // The read responses, or, when none could be read, one default 200 response carrying the
    // legacy example text.
    static QList<ApiResponseDefinition> responsesFrom(const Json* responses, const QString& legacyExample);

private:
    Fields m_fields;
};

} // namespace velmora
