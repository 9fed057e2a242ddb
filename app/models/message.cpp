#include "models/message.h"

#include "models/text_form.h"

namespace velmora {

namespace {

std::optional<Json> optionalValue(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    return *it;
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? jsonFrom(*text) : Json();
}

} // namespace

Message::Message(Fields fields) : m_fields(std::move(fields)) {}

MessagePtr Message::create(Fields fields) {
    return std::make_shared<Message>(std::move(fields));
}

MessagePtr Message::fromJson(const Json& object, const WallClock& clock) {
    if (!object.is_object()) {
        throw JsonTypeError("a message must be a JSON object");
    }
    Fields f;
    f.id = optionalTextForm(object, "id");
    f.mess = optionalValue(object, "mess");
    f.msg = optionalValue(object, "msg");
    f.module = optionalText(object, "module");
    f.mode = optionalText(object, "mode");
    f.key = optionalTextForm(object, "key");
    const auto ts = object.find("timestamp");
    f.timestamp = readTimestamp(ts == object.end() ? Json() : *ts, clock);
    return create(std::move(f));
}

Json Message::toJson() const {
    Json out = Json::object();
    out["id"] = textOrNull(m_fields.id);
    out["mess"] = m_fields.mess.value_or(Json());
    out["msg"] = m_fields.msg.value_or(Json());
    out["module"] = textOrNull(m_fields.module);
    out["mode"] = textOrNull(m_fields.mode);
    out["key"] = textOrNull(m_fields.key);
    out["timestamp"] = m_fields.timestamp;
    return out;
}

QString Message::displayContent() const {
    if (m_fields.mess) {
        return textFormOf(*m_fields.mess);
    }
    if (m_fields.msg) {
        return textFormOf(*m_fields.msg);
    }
    return QString();
}

QString Message::formattedTime(const WallClock& clock) const {
    return formatTimeLabel(m_fields.timestamp, clock);
}

} // namespace velmora
