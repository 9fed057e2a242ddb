#include "models/api_docs/api_docs_json_read.h"

#include "utils/unicode_text.h"

#include <cmath>
#include <limits>

namespace velmora::apidocs {

QString textForm(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return qText(value.get_ref<const std::string&>());
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        return std::isfinite(d) ? qText(realText(d)) : qText(jsNumberText(d));
    }
    default:
        return qText(writeJson(value));
    }
}

QString readText(const Json& object, const char* key, const QString& fallback) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    return textForm(*value);
}

std::optional<qint64> parseWholeNumber(QStringView text) {
    QStringView s = trimUnicodeView(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the minimum value fits.
    const qint64 min = std::numeric_limits<qint64>::min();
    qint64 acc = 0;
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (base == 16 && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (base == 16 && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        if (acc < (min + digit) / base) {
            return std::nullopt;
        }
        acc = acc * base - digit;
    }
    if (!negative) {
        if (acc == min) {
            return std::nullopt;
        }
        return -acc;
    }
    return acc;
}

std::optional<qint64> parseIntValue(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return value->get<std::int64_t>();
    }
    if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        // 2^63 is the first double past the range; casting it or beyond is undefined.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }
    return parseWholeNumber(textForm(*value));
}

QStringList listOfString(const Json* value) {
    QStringList items;
    if (value == nullptr || !value->is_array()) {
        return items;
    }
    for (const auto& item : *value) {
        QString text = textForm(item);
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

ApiDateTime readValue(const Json& object, const char* key, const ApiDateTime& fallback) {
    return ApiDateTime::parse(readText(object, key)).value_or(fallback);
}

} // namespace velmora::apidocs
