#include "models/api_docs/api_request_definition.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

bool ApiBodyModes::isKnown(const QString& mode) {
    return mode == None || mode == Json || mode == FormData || mode == UrlEncoded || mode == File ||
           mode == GraphQl;
}

Json ApiRequestDefinition::toJson() const {
    return writeFields(m_fields);
}

QString ApiRequestDefinition::resolveBodyMode(const QString& mode, bool hasBodyFields, bool hasRequestBody) {
    if (ApiBodyModes::isKnown(mode)) {
        return mode;
    }
    return hasBodyFields || hasRequestBody ? ApiBodyModes::Json : ApiBodyModes::None;
}

QList<ApiResponseDefinition> ApiRequestDefinition::responsesFrom(QList<ApiResponseDefinition> read,
                                                                 const QString& legacyExample) {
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
    Fields f = readFields<Fields>(json);
    f.method = std::move(f.method).toUpper();
    // A missing mode is resolved too, so it is read again without the field's default.
    f.bodyMode =
        resolveBodyMode(readText(json, "bodyMode"), !f.bodyFields.isEmpty(), !f.requestBody.isEmpty());
    f.responses = responsesFrom(std::move(f.responses), readText(json, "successResponse"));
    return ApiRequestDefinition(std::move(f));
}

} // namespace velmora
