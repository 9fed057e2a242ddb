#include "models/api_docs/api_request_definition.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

bool ApiBodyModes::isKnown(const QString& mode) {
    return mode == None || mode == Json || mode == FormData || mode == UrlEncoded || mode == File ||
           mode == GraphQl;
}

ApiRequestDefinition ApiRequestDefinition::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.id, c.id);
    apply(f.group, c.group);
    apply(f.name, c.name);
    apply(f.description, c.description);
    apply(f.method, c.method);
    apply(f.path, c.path);
    apply(f.bodyMode, c.bodyMode);
    apply(f.headers, c.headers);
    apply(f.queryParams, c.queryParams);
    apply(f.pathParams, c.pathParams);
    apply(f.bodyFields, c.bodyFields);
    apply(f.requestBody, c.requestBody);
    apply(f.filePath, c.filePath);
    apply(f.graphqlQuery, c.graphqlQuery);
    apply(f.graphqlVariables, c.graphqlVariables);
    apply(f.payloadPresets, c.payloadPresets);
    apply(f.responses, c.responses);
    apply(f.useProjectAuth, c.useProjectAuth);
    apply(f.authConfig, c.authConfig);
    return ApiRequestDefinition(std::move(f));
}

Json ApiRequestDefinition::toJson() const {
    const Fields& f = m_fields;
    Json j = Json::object();
    j["id"] = jsonText(f.id);
    j["group"] = jsonText(f.group);
    j["name"] = jsonText(f.name);
    j["description"] = jsonText(f.description);
    j["method"] = jsonText(f.method);
    j["path"] = jsonText(f.path);
    j["bodyMode"] = jsonText(f.bodyMode);
    j["headers"] = arrayOf(f.headers);
    j["queryParams"] = arrayOf(f.queryParams);
    j["pathParams"] = arrayOf(f.pathParams);
    j["bodyFields"] = arrayOf(f.bodyFields);
    j["requestBody"] = jsonText(f.requestBody);
    j["filePath"] = jsonText(f.filePath);
    j["graphqlQuery"] = jsonText(f.graphqlQuery);
    j["graphqlVariables"] = jsonText(f.graphqlVariables);
    j["payloadPresets"] = arrayOf(f.payloadPresets);
    j["responses"] = arrayOf(f.responses);
    j["useProjectAuth"] = f.useProjectAuth;
    j["authConfig"] = f.authConfig.toJson();
    return j;
}

QString ApiRequestDefinition::resolveBodyMode(const QString& mode, bool hasBodyFields, bool hasRequestBody) {
    if (ApiBodyModes::isKnown(mode)) {
        return mode;
    }
    return hasBodyFields || hasRequestBody ? ApiBodyModes::Json : ApiBodyModes::None;
}

QList<ApiResponseDefinition> ApiRequestDefinition::responsesFrom(const Json* responses,
                                                                 const QString& legacyExample) {
    QList<ApiResponseDefinition> read = listOf<ApiResponseDefinition>(responses);
    if (!read.isEmpty()) {
        return read;
    }
    return {ApiResponseDefinition({
        .id = nextApiDocsBareId(),
        .statusCode = 200,
        .description = QStringLiteral("Успешный ответ"),
        .bodyExample = legacyExample,
    })};
}

ApiRequestDefinition ApiRequestDefinition::fromJson(const Json& json) {
    Fields f;
    f.id = readText(json, "id");
    f.group = readText(json, "group");
    f.name = readText(json, "name");
    f.description = readText(json, "description");
    f.method = readText(json, "method", QStringLiteral("GET")).toUpper();
    f.path = readText(json, "path");
    f.headers = listOf<ApiKeyValueEntry>(jsonMember(json, "headers"));
    f.queryParams = listOf<ApiParameterDefinition>(jsonMember(json, "queryParams"));
    f.pathParams = listOf<ApiParameterDefinition>(jsonMember(json, "pathParams"));
    f.bodyFields = listOf<ApiBodyFieldDefinition>(jsonMember(json, "bodyFields"));
    f.requestBody = readText(json, "requestBody");
    f.bodyMode =
        resolveBodyMode(readText(json, "bodyMode"), !f.bodyFields.isEmpty(), !f.requestBody.isEmpty());
    f.filePath = readText(json, "filePath");
    f.graphqlQuery = readText(json, "graphqlQuery");
    f.graphqlVariables = readText(json, "graphqlVariables");
    f.payloadPresets = listOf<ApiPayloadPreset>(jsonMember(json, "payloadPresets"));
    f.responses = responsesFrom(jsonMember(json, "responses"), readText(json, "successResponse"));
    f.useProjectAuth = readNotFalse(json, "useProjectAuth");
    f.authConfig = ApiAuthConfig::fromJsonOrDefault(jsonMember(json, "authConfig"));
    return ApiRequestDefinition(std::move(f));
}

} // namespace velmora
