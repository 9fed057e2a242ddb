#include "models/api_docs/api_docs_json_read.h"

#include "utils/unicode_text.h"

namespace velmora::apidocs {

QString readText(const Json& object, const char* key, const QString& fallback) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    // A value equal to the default shares it: most members hold their default, and a file of
    // thousands of requests would otherwise keep a copy of it for each.
    if (value->is_string() && !fallback.isEmpty()) {
        const std::string& text = value->get_ref<const std::string&>();
        if (QtPrivate::equalStrings(QStringView(fallback),
                                    QUtf8StringView(text.data(), qsizetype(text.size())))) {
            return fallback;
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
