#pragma once
// The tolerant reading rules of the documentation project JSON: a missing key or a value of the
// wrong kind takes a default instead of failing, so older and hand-edited files still load.

#include "models/api_docs/api_date_time.h"
#include "models/text_form.h"
#include "models/whole_number.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::apidocs {

// The copyWith rule: a given change replaces the value, an absent one keeps it.
template <typename T> void apply(T& target, const std::optional<T>& change) {
    if (change) {
        target = *change;
    }
}

// A missing or null member gives the default; an empty text stays empty.
QString readText(const Json& object, const char* key, const QString& fallback = {});
// True only for the literal true.
bool readStrictTrue(const Json& object, const char* key);
// False only for the literal false; a missing member gives true.
bool readNotFalse(const Json& object, const char* key);

QStringList listOfString(const Json* value);

// A date text read as ISO 8601; none when missing or unreadable (the caller then takes now).
std::optional<ApiDateTime> readDate(const Json& object, const char* key);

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

template <typename T> Json arrayOf(const QList<T>& items) {
    Json array = Json::array();
    for (const auto& item : items) {
        array.push_back(item.toJson());
    }
    return array;
}

inline Json jsonText(const QString& text) {
    return Json(text.toStdString());
}

inline QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velmora::apidocs
