/*
 * Works out what the body actions do to a request without changing the one passed in: each plan or
 * edit is a copy made with copyWith, which the caller decides to store or drop. Comparisons come
 * first, so an action that changes nothing is reported as such instead of producing a request to
 * store.
 */
#include "models/api_docs/request_body_actions.h"

#include "platform/json/json.h"

namespace velmora {

QString payloadBodyModeLabel(const QString& mode) {
    if (mode == ApiBodyModes::Json) {
        return QStringLiteral("JSON");
    }
    if (mode == ApiBodyModes::FormData) {
        return QStringLiteral("form-data (name=value, по строке)");
    }
    if (mode == ApiBodyModes::UrlEncoded) {
        return QStringLiteral("x-www-form-urlencoded (name=value, по строке)");
    }
    if (mode == ApiBodyModes::GraphQl) {
        return QStringLiteral("GraphQL (JSON с query и variables)");
    }
    if (mode == ApiBodyModes::File) {
        return QStringLiteral("Файл");
    }
    return QStringLiteral("Без тела");
}

BodyModeChange planBodyModeChange(const ApiRequestDefinition& request, const QString& mode) {
    BodyModeChange change;
    change.request = request;
    const QString& old = request.bodyMode();
    if (mode == old) {
        return change;
    }
    // A template of blanks alone counts as no content, so it raises no question and is carried
    // along by the plain switch.
    const bool hasContent = !request.bodyFields().isEmpty() || !request.requestBody().trimmed().isEmpty();
    const bool fromJson = old == ApiBodyModes::Json;
    const bool toJson = mode == ApiBodyModes::Json;
    // An unchanged mode has already returned, so equal flags here mean that neither side is
    // "json", as from "form-data" to "none". Fields and template stay in the copy.
    if (fromJson == toJson || !hasContent) {
        change.kind = BodyModeChange::Kind::switched;
        change.request = request.copyWith([&](auto& f) { f.bodyMode = mode; });
        return change;
    }
    change.kind = BodyModeChange::Kind::confirm;
    change.title = QStringLiteral("Сменить формат тела?");
    change.message = toJson ? QStringLiteral("Текущие поля ") + apiDocsBodyModeLabel(old) +
                                  QStringLiteral(" будут очищены. JSON-описание нужно будет задать заново.")
                            : QStringLiteral("Текущий JSON body будет очищен. Поля для режима \"") +
                                  apiDocsBodyModeLabel(mode) +
                                  QStringLiteral("\" нужно будет заполнить заново.");
    // The cleared copy is prepared before the user has answered. Storing it early would lose the
    // fields and the template; dropping it leaves the original request as it was. The GraphQL
    // texts and the file path are not touched.
    change.request = request.copyWith([&](auto& f) {
        f.bodyMode = mode;
        f.bodyFields.clear();
        f.requestBody.clear();
    });
    return change;
}

bool sameValues(const OrderedStringMap& a, const OrderedStringMap& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& [key, value] : a) {
        if (b.value(key) != value) {
            return false;
        }
    }
    return true;
}

bool samePayloadPresets(const QList<ApiPayloadPreset>& a, const QList<ApiPayloadPreset>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Compared position by position, so the same presets in another order count as a change.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id() != b[i].id() || a[i].name() != b[i].name() || a[i].body() != b[i].body() ||
            !sameValues(a[i].pathValues(), b[i].pathValues()) ||
            !sameValues(a[i].queryValues(), b[i].queryValues())) {
            return false;
        }
    }
    return true;
}

std::optional<ApiRequestDefinition> withPayloadPresets(const ApiRequestDefinition& request,
                                                       const QList<ApiPayloadPreset>& presets) {
    // No value tells the caller that there is nothing to store.
    if (samePayloadPresets(request.payloadPresets(), presets)) {
        return std::nullopt;
    }
    return request.copyWith([&](auto& f) { f.payloadPresets = presets; });
}

bool isValidJson(const QString& text) {
    return tryParseJson(text).has_value();
}

} // namespace velmora
