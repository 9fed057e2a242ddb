/*
 * Writes a request as JSON and reads it back from either a parsed value or the text at a cursor.
 * Both readers collect the fields along with two raw texts, "bodyMode" and the legacy
 * "successResponse", and end in finishRead, so the two roads settle these values by the same
 * rules.
 */
#include "models/api_docs/api_request_definition.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_cursor_read.h"

namespace velmora {

using namespace apidocs;

bool ApiBodyModes::isKnown(const QString& mode) {
    return mode == None || mode == Json || mode == FormData || mode == UrlEncoded || mode == File ||
           mode == GraphQl;
}

Json ApiRequestDefinition::toJson() const {
    return writeFields(*this);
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
    // The id is made while reading, not taken from the JSON. An empty legacy text still gives this
    // response, with an empty example.
    return {ApiResponseDefinition({
        .id = nextApiDocsBareId(),
        .statusCode = 200,
        .description = QStringLiteral("Успешный ответ"),
        .bodyExample = legacyExample,
    })};
}

ApiRequestDefinition ApiRequestDefinition::finishRead(Fields f, const QString& bodyMode,
                                                      const QString& legacyExample) {
    f.method = std::move(f.method).toUpper();
    // Uses the raw mode, not the field's default: no "bodyMode" with a filled requestBody gives
    // "json", while an explicit "none" stays "none".
    f.bodyMode = resolveBodyMode(bodyMode, !f.bodyFields.isEmpty(), !f.requestBody.isEmpty());
    f.responses = responsesFrom(std::move(f.responses), legacyExample);
    return ApiRequestDefinition(std::move(f));
}

ApiRequestDefinition ApiRequestDefinition::fromJson(const Json& json) {
    // A missing mode is resolved too, so it is read again without the field's default.
    return finishRead(readFields<Fields>(json), readText(json, "bodyMode"),
                      readText(json, "successResponse"));
}

ApiRequestDefinition ApiRequestDefinition::readFrom(JsonCursor& in) {
    QString bodyMode;
    QString legacyExample;
    // The callback reads these two values itself and returns true for them. A name that does not
    // occur leaves its text empty, which resolveBodyMode then treats as an unknown mode.
    Fields f = readFields<Fields>(in, [&](std::string_view name, JsonCursor& value) {
        if (name == "bodyMode") {
            bodyMode = readValue(value, "bodyMode", QString());
            return true;
        }
        if (name == "successResponse") {
            legacyExample = readValue(value, "successResponse", QString());
            return true;
        }
        return false;
    });
    return finishRead(std::move(f), bodyMode, legacyExample);
}

} // namespace velmora
