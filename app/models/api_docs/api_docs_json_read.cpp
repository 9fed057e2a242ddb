/*
 * Turns members of a parsed JSON object into typed field values, falling back to the caller's
 * default where a member does not fit. Text members go through readText, which first looks for an
 * equal string already held, in the default or in this thread's installed table, and only then
 * builds a new one. The table is shared state for one read: a Use must be alive on the reading
 * thread, otherwise texts are simply not shared.
 */
#include "models/api_docs/api_docs_json_read.h"

#include "utils/unicode_text.h"

#include <algorithm>
#include <cstring>

namespace velmora::apidocs {

namespace {
thread_local SharedTexts* installedTexts = nullptr;
} // namespace

// When a table is already installed, m_installed stays false, so the end of an inner Use leaves
// the outer table in place.
SharedTexts::Use::Use(SharedTexts& texts) {
    if (installedTexts == nullptr) {
        installedTexts = &texts;
        m_installed = true;
    }
}

SharedTexts::Use::~Use() {
    if (m_installed) {
        installedTexts = nullptr;
    }
}

SharedTexts::SharedTexts() = default;
SharedTexts::~SharedTexts() = default;

SharedTexts* SharedTexts::current() {
    return installedTexts;
}

// The caller keeps utf8 within kMaxBytes, as heldText does, because the copy into slot.bytes has
// no check of its own.
QString SharedTexts::text(const char* key, std::string_view utf8) {
    if (!m_slots) {
        m_slots = std::make_unique<Slot[]>(kSlots);
    }
    // The member, the length and the bytes at both ends tell most texts apart.
    quint64 head = 0;
    quint64 tail = 0;
    std::memcpy(&head, utf8.data(), std::min<size_t>(utf8.size(), 8));
    // Short texts overlap: for 12 bytes, head takes bytes 0 to 7 and tail bytes 4 to 11.
    std::memcpy(&tail, utf8.data() + utf8.size() - std::min<size_t>(utf8.size(), 8),
                std::min<size_t>(utf8.size(), 8));
    quint64 h = (quint64(reinterpret_cast<quintptr>(key)) ^ utf8.size()) * 0x9E3779B97F4A7C15ULL;
    h = (h ^ head) * 0xC2B2AE3D27D4EB4FULL;
    h = (h ^ tail) * 0x9E3779B97F4A7C15ULL;
    Slot& slot = m_slots[(h >> 32) % kSlots];
    // Texts over 16 bytes that differ only in the middle share a slot, so the full bytes decide; a
    // mismatch overwrites the slot.
    if (slot.key == key && slot.size == utf8.size() &&
        std::memcmp(slot.bytes, utf8.data(), utf8.size()) == 0) {
        return slot.text;
    }
    slot.key = key;
    slot.size = quint8(utf8.size());
    std::memcpy(slot.bytes, utf8.data(), utf8.size());
    slot.text = textOfUtf8(utf8);
    return slot.text;
}

std::optional<QString> heldText(std::string_view utf8, const char* key, const QString& fallback) {
    if (!fallback.isEmpty() &&
        QtPrivate::equalStrings(QStringView(fallback),
                                QUtf8StringView(utf8.data(), qsizetype(utf8.size())))) {
        return fallback;
    }
    SharedTexts* shared = SharedTexts::current();
    // An id bypasses the table and so displaces no text that may repeat.
    if (shared != nullptr && !utf8.empty() && utf8.size() <= SharedTexts::kMaxBytes &&
        std::string_view(key) != "id") {
        return shared->text(key, utf8);
    }
    return std::nullopt;
}

QString readText(const Json& object, const char* key, const QString& fallback) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (value->is_string()) {
        if (auto held = heldText(value->get_ref<const std::string&>(), key, fallback)) {
            return std::move(*held);
        }
    }
    return textOrJson(*value);
}

QStringList listOfString(const Json* value) {
    QStringList items;
    if (value == nullptr || !value->is_array()) {
        return items;
    }
    for (const auto& item : *value) {
        QString text = textOrJson(item);
        if (!isUnicodeBlank(text)) {
            items.push_back(std::move(text));
        }
    }
    return items;
}

bool readValue(const Json& object, const char* key, bool fallback) {
    const Json* value = jsonMember(object, key);
    return value != nullptr && value->is_boolean() ? value->get<bool>() : fallback;
}

qint64 readValue(const Json& object, const char* key, qint64 fallback) {
    return parseIntValue(jsonMember(object, key)).value_or(fallback);
}

OrderedStringMap readValue(const Json& object, const char* key, const OrderedStringMap& fallback) {
    const Json* value = jsonMember(object, key);
    // An empty object still counts as a value and gives an empty map, not the fallback.
    if (value == nullptr || !value->is_object()) {
        return fallback;
    }
    OrderedStringMap map;
    for (auto it = value->begin(); it != value->end(); ++it) {
        map.set(qText(it.key()), textOrJson(it.value()));
    }
    return map;
}

Json jsonValue(const OrderedStringMap& map) {
    Json object = Json::object();
    for (const auto& [key, value] : map) {
        object[key.toStdString()] = jsonText(value);
    }
    return object;
}

ApiDateTime readValue(const Json& object, const char* key, const ApiDateTime& fallback) {
    return ApiDateTime::parse(readText(object, key)).value_or(fallback);
}

} // namespace velmora::apidocs
