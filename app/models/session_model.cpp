/*
 * Builds a session from one JSON object, trying a second member name where the first is absent and
 * then a default.
 */
#include "models/session_model.h"

#include "models/text_form.h"

namespace velmora {

namespace {

// Only a JSON boolean counts: the text "true", the number 1 or an absent member gives false.
bool isTrue(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

SessionModel SessionModel::fromJson(const Json& object) {
    SessionModel s;
    s.id = optionalTextForm(object, "sessionId").value_or(optionalTextForm(object, "id").value_or(QString()));
    s.device =
        optionalTextForm(object, "userAgent")
            .value_or(optionalTextForm(object, "device").value_or(QStringLiteral("Неизвестное устройство")));
    s.ip = optionalTextForm(object, "ip");
    s.lastActive = optionalTextForm(object, "lastActive");
    s.isCurrent = isTrue(object, "current") || isTrue(object, "isCurrent");
    return s;
}

} // namespace velmora
