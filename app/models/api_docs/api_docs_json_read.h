#pragma once
// The tolerant reading rules of the documentation project JSON: a missing key or a value of the
// wrong kind takes a default instead of failing, so older and hand-edited files still load.

#include "models/api_docs/api_date_time.h"
#include "models/ordered_string_map.h"
#include "models/text_form.h"
#include "models/whole_number.h"
#include "platform/json/json.h"
#include "platform/json/json_utf8.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {
class ApiAuthConfig;
} // namespace velmora

namespace velmora::apidocs {

// The short texts of a read, one QString for each that comes again: header names, types, methods
// and group names repeat in every request, and a file of thousands of requests would otherwise
// hold a copy of each every time. A small table of the texts last read (by member and text): a
// look-up costs less than the copy it saves, and a text that does not come again is soon
// replaced. Used by readText on the thread that installed it.
class SharedTexts {
public:
    // Installs the texts for this thread unless others are: the outer read shares across all.
    class Use {
    public:
        explicit Use(SharedTexts& texts);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        bool m_installed = false;
    };
    SharedTexts();
    ~SharedTexts();
    SharedTexts(const SharedTexts&) = delete;
    SharedTexts& operator=(const SharedTexts&) = delete;

    static SharedTexts* current();
    // The text of a member's value of at most kMaxBytes.
    QString text(const char* key, std::string_view utf8);

    static constexpr size_t kMaxBytes = 32;

    // Values of other kinds that a reader keeps for the rest of the read, one for each kind and
    // member (a kind is told by the address of a tag of its own).
    struct Kept {
        virtual ~Kept() = default;
    };
    template <typename T> T& kept(const void* kind, const char* key) {
        for (const KeptSlot& slot : m_kept) {
            if (slot.kind == kind && slot.key == key) {
                return static_cast<T&>(*slot.value);
            }
        }
        return static_cast<T&>(*m_kept.emplace_back(KeptSlot{kind, key, std::make_unique<T>()}).value);
    }

private:
    struct KeptSlot {
        const void* kind = nullptr;
        const char* key = nullptr;
        std::unique_ptr<Kept> value;
    };
    std::vector<KeptSlot> m_kept;
    struct Slot {
        const char* key = nullptr;
        quint8 size = 0;
        char bytes[kMaxBytes] = {};
        QString text;
    };
    static constexpr size_t kSlots = 512;
    std::unique_ptr<Slot[]> m_slots; // made at the first text
};

// A string member's text when it is one held already: the default when it equals it (most
// members hold their default, and a file of thousands of requests would otherwise keep a copy of
// it for each), else the shared text of the read when there is one for it.
std::optional<QString> heldText(std::string_view utf8, const char* key, const QString& fallback);

// A missing or null member gives the default; an empty text stays empty.
QString readText(const Json& object, const char* key, const QString& fallback = {});

QStringList listOfString(const Json* value);

template <typename T> QList<T> listOf(const Json* value) {
    QList<T> items{};
    if (value == nullptr || !value->is_array()) {
        return items;
    }
    items.reserve(static_cast<qsizetype>(value->size()));
    for (const auto& item : *value) {
        if (item.is_object()) {
            items.push_back(T::fromJson(item));
        }
    }
    return items;
}

inline Json jsonText(const QString& text) {
    return jsonFrom(text);
}

inline QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The reading of a field by the kind of its value; the fallback is the field's default.
// A flag takes a JSON literal true or false, anything else gives the default: so required is true
// only for true, and enabled false only for false.
bool readValue(const Json& object, const char* key, bool fallback);
// By parseIntValue; the fallback when that gives no number.
qint64 readValue(const Json& object, const char* key, qint64 fallback);
inline QString readValue(const Json& object, const char* key, const QString& fallback) {
    return readText(object, key, fallback);
}
inline QStringList readValue(const Json& object, const char* key, const QStringList&) {
    return listOfString(jsonMember(object, key));
}
template <typename T> QList<T> readValue(const Json& object, const char* key, const QList<T>&) {
    return listOf<T>(jsonMember(object, key));
}
// An ISO 8601 date text; the fallback when missing or unreadable.
ApiDateTime readValue(const Json& object, const char* key, const ApiDateTime& fallback);
// A nested object is read by its class; any other value gives the fallback.
ApiAuthConfig readValue(const Json& object, const char* key, const ApiAuthConfig& fallback);
// An object's members with their values in text form (null as the empty text).
OrderedStringMap readValue(const Json& object, const char* key, const OrderedStringMap& fallback);

inline Json jsonValue(const QString& text) {
    return jsonText(text);
}
inline Json jsonValue(bool flag) {
    return Json(flag);
}
inline Json jsonValue(qint64 number) {
    return Json(static_cast<std::int64_t>(number));
}
inline Json jsonValue(const ApiDateTime& time) {
    return jsonText(time.toIsoString());
}
Json jsonValue(const OrderedStringMap& map);
template <typename T>
concept WritesJson = requires(const T& value) {
    value.toJson();
};
template <WritesJson T> Json jsonValue(const T& value) {
    return value.toJson();
}
template <typename T> Json jsonValue(const QList<T>& items) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(static_cast<size_t>(items.size()));
    for (const auto& item : items) {
        array.push_back(jsonValue(item));
    }
    return array;
}

// Every field under its name, in the order of the field list. The members go straight to the end
// of the object, room made for all of them first: growing it member by member would copy every
// finished value each time (its names are const), and names of one field list need no look-up.
template <typename Value> Json writeFields(const Value& value, Json object = Json::object()) {
    size_t count = 0;
    Value::Fields::forEachMember([&count](const char*, auto) { ++count; });
    Json::object_t& storage = object.get_ref<Json::object_t&>();
    const size_t given = storage.size();
    storage.reserve(given + count);
    value.forEachField([&](const char* key, const auto& member) {
        if (given > 0) {
            if (const auto it = storage.find(key); it != storage.end()) {
                it->second = jsonValue(member);
                return;
            }
        }
        storage.emplace_back(key, jsonValue(member));
    });
    return object;
}

// The text of jsonValue written as it goes, without a tree: the same bytes, for a project of many
// megabytes. Values that write their fields alone (every toJson but the project's) are written
// field by field.
inline void writeValue(JsonStreamWriter& out, const QString& text) {
    out.string(QStringView(text));
}
inline void writeValue(JsonStreamWriter& out, bool flag) {
    out.value(Json(flag));
}
inline void writeValue(JsonStreamWriter& out, qint64 number) {
    out.value(Json(static_cast<std::int64_t>(number)));
}
inline void writeValue(JsonStreamWriter& out, const ApiDateTime& time) {
    out.string(QStringView(time.toIsoString()));
}
inline void writeValue(JsonStreamWriter& out, const OrderedStringMap& map) {
    out.value(jsonValue(map));
}
template <typename Value> void writeFieldsTo(JsonStreamWriter& out, const Value& value);
template <typename T>
concept HasFields = requires(const T& value) {
    value.holdsDefaultsOnly();
};
template <HasFields T> void writeValue(JsonStreamWriter& out, const T& value) {
    writeFieldsTo(out, value);
}
template <typename T> void writeValue(JsonStreamWriter& out, const QList<T>& items) {
    out.beginArray();
    for (const auto& item : items) {
        writeValue(out, item);
    }
    out.endArray();
}
template <typename Value> void writeFieldsTo(JsonStreamWriter& out, const Value& value) {
    out.beginObject();
    value.forEachField([&out](const char* key, const auto& member) {
        out.key(key);
        writeValue(out, member);
    });
    out.endObject();
}

template <typename Fields> Fields readFields(const Json& object) {
    Fields fields;
    Fields::forEach(fields,
                    [&object](const char* key, auto& value) { value = readValue(object, key, value); });
    return fields;
}

} // namespace velmora::apidocs
