#include "models/api_docs/api_docs_json_read.h"

#include "utils/unicode_text.h"

namespace velmora::apidocs {

QString readText(const Json& object, const char* key, const QString& fallback) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    return textOrJson(*value);
}

bool readStrictTrue(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

bool readNotFalse(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    return !(value != nullptr && value->is_boolean() && !value->get<bool>());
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

std::optional<ApiDateTime> readDate(const Json& object, const char* key) {
    return ApiDateTime::parse(readText(object, key));
}

} // namespace velmora::apidocs
