#include "models/message.h"

#include "models/text_form.h"

#include <QMutex>

#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// A copy from a kept object, the value itself from one that is given away.
template <typename Object> std::optional<Json> optionalValue(Object&& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if constexpr (std::is_const_v<std::remove_reference_t<Object>>) {
        return *it;
    } else {
        return std::move(*it);
    }
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? jsonFrom(*text) : Json();
}

constexpr qint64 kJsonNode = qint64(sizeof(Json));

// A value's node plus its texts, for any nesting: with a stack of its own.
qint64 deepJsonBytes(const Json& root) {
    qint64 total = 0;
    std::vector<const Json*> stack{&root};
    while (!stack.empty()) {
        const Json* value = stack.back();
        stack.pop_back();
        total += kJsonNode;
        if (value->is_string()) {
            total += qint64(value->get_ref<const std::string&>().size());
        } else if (value->is_object()) {
            for (const auto& [name, member] : value->get_ref<const Json::object_t&>()) {
                total += qint64(name.size());
                stack.push_back(&member);
            }
        } else if (value->is_array()) {
            for (const Json& item : value->get_ref<const Json::array_t&>()) {
                stack.push_back(&item);
            }
        } else if (value->is_binary()) {
            total += qint64(value->get_binary().size());
        }
    }
    return total;
}

// The same without an allocation for the usual shallow message; deep ones go to the stack above.
qint64 jsonBytes(const Json& value, int depth = 0) {
    constexpr int kDeep = 32;
    switch (value.type()) {
    case Json::value_t::string:
        return kJsonNode + qint64(value.get_ref<const std::string&>().size());
    case Json::value_t::binary:
        return kJsonNode + qint64(value.get_binary().size());
    case Json::value_t::object: {
        if (depth >= kDeep) {
            return deepJsonBytes(value);
        }
        qint64 total = kJsonNode;
        for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
            total += qint64(name.size()) + jsonBytes(member, depth + 1);
        }
        return total;
    }
    case Json::value_t::array: {
        if (depth >= kDeep) {
            return deepJsonBytes(value);
        }
        qint64 total = kJsonNode;
        for (const Json& item : value.get_ref<const Json::array_t&>()) {
            total += jsonBytes(item, depth + 1);
        }
        return total;
    }
    default:
        return kJsonNode;
    }
}

// Whether no container of the value lies deeper than the reader allows: only such a value is
// written out and read again (the writer recurses).
bool readableDepth(const Json& root) {
    std::vector<std::pair<const Json*, int>> stack{{&root, 1}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (depth > kDefaultJsonMaxDepth) {
            return false;
        }
        if (value->is_object()) {
            for (const auto& [name, member] : value->get_ref<const Json::object_t&>()) {
                if (member.is_structured()) {
                    stack.emplace_back(&member, depth + 1);
                }
            }
        } else if (value->is_array()) {
            for (const Json& item : value->get_ref<const Json::array_t&>()) {
                if (item.is_structured()) {
                    stack.emplace_back(&item, depth + 1);
                }
            }
        }
    }
    return true;
}

qint64 textBytesOf(const std::optional<QString>& text) {
    return text ? qint64(text->size()) * qint64(sizeof(QChar)) : 0;
}

qint64 valueBytesOf(const std::optional<Json>& value) {
    return value ? jsonBytes(*value) : 0;
}

// optionalText and optionalTextForm for a member whose text is often the previous message's: while
// it repeats, the same storage is handed out instead of a new text.
class RepeatedText {
public:
    std::optional<QString> text(const Json& object, const char* key) {
        const Json* v = jsonPresentMember(object, key);
        if (v && v->is_string()) {
            return of(v->get_ref<const std::string&>());
        }
        return optionalText(object, key);
    }
    std::optional<QString> textForm(const Json& object, const char* key) {
        const Json* v = jsonPresentMember(object, key);
        if (v && v->is_string()) {
            return of(v->get_ref<const std::string&>());
        }
        return optionalTextForm(object, key);
    }

private:
    // Long texts are not kept: they rarely repeat and would stay in memory.
    static constexpr size_t kLongest = 128;

    QString of(const std::string& raw) {
        if (m_known && raw == m_raw) {
            return m_text;
        }
        QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        m_known = raw.size() <= kLongest;
        if (m_known) {
            m_raw = raw;
            m_text = text;
        }
        return text;
    }

    bool m_known = false;
    std::string m_raw;
    QString m_text;
};

} // namespace

Message::Held::Held(std::optional<Json> value) {
    // Only a value built in code nests deeper or holds what JSON cannot write (NaN): it stays
    // as it is.
    if (value && value->is_structured() && readableDepth(*value)) {
        try {
            m_text = writeJsonQ(*value);
            m_isText = true;
            return;
        } catch (const JsonWriteError&) {
        }
    }
    m_value = std::move(value);
}

std::optional<Json> Message::Held::value() const {
    if (m_isText) {
        return parseJson(m_text);
    }
    return m_value;
}

QString Message::Held::text() const {
    return m_isText ? m_text : m_value ? textFormOf(*m_value) : QString();
}

qint64 Message::Held::bytes() const {
    return m_isText ? qint64(m_text.size()) * qint64(sizeof(QChar)) : valueBytesOf(m_value);
}

Message::Message(Fields fields)
    : m_fields(std::move(fields)), m_mess(std::exchange(m_fields.mess, std::nullopt)),
      m_msg(std::exchange(m_fields.msg, std::nullopt)),
      m_textBytes(qint64(sizeof(Message)) + textBytesOf(m_fields.id) + m_mess.bytes() + m_msg.bytes() +
                  textBytesOf(m_fields.module) + textBytesOf(m_fields.mode) + textBytesOf(m_fields.key)) {}

MessagePtr Message::create(Fields fields) {
    return std::make_shared<Message>(std::move(fields));
}

MessagePtr Message::fromJson(const Json& object, const TimeReading& clock) {
    return read(object, clock);
}

MessagePtr Message::fromJson(Json&& object, const TimeReading& clock) {
    return read(object, clock);
}

template <typename Object> MessagePtr Message::read(Object&& object, const TimeReading& clock) {
    if (!object.is_object()) {
        throw JsonTypeError("a message must be a JSON object");
    }
    // The texts of one source that repeat from message to message; messages may be read on
    // more than one thread.
    struct Repeated {
        QMutex lock;
        RepeatedText modules;
        RepeatedText modes;
        RepeatedText keys;
    };
    static Repeated repeated;
    static const Json kAbsent;
    Fields f;
    f.id = optionalTextForm(object, "id");
    f.mess = optionalValue(object, "mess");
    f.msg = optionalValue(object, "msg");
    {
        const QMutexLocker locked(&repeated.lock);
        f.module = repeated.modules.text(object, "module");
        f.mode = repeated.modes.text(object, "mode");
        f.key = repeated.keys.textForm(object, "key");
    }
    const Json* ts = jsonMember(object, "timestamp");
    f.timestamp = readTimestamp(ts ? *ts : kAbsent, clock);
    return create(std::move(f));
}

Json Message::toJson() const {
    Json out = Json::object();
    out["id"] = textOrNull(m_fields.id);
    out["mess"] = m_mess.value().value_or(Json());
    out["msg"] = m_msg.value().value_or(Json());
    out["module"] = textOrNull(m_fields.module);
    out["mode"] = textOrNull(m_fields.mode);
    out["key"] = textOrNull(m_fields.key);
    out["timestamp"] = m_fields.timestamp;
    return out;
}

// An object or an array is shown, found and copied as JSON, so its text is compact JSON; any
// other value keeps its text form.
QString Message::displayContent() const {
    if (m_mess.has_value()) {
        return m_mess.text();
    }
    return m_msg.text();
}

QString Message::formattedTime(const TimeReading& clock) const {
    return formatTimeLabel(m_fields.timestamp, clock);
}

} // namespace velmora
