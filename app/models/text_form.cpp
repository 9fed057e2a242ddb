#include "models/text_form.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

void appendTextForm(QString& out, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        out += QLatin1String("null");
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QLatin1String("true") : QLatin1String("false");
        return;
    case Json::value_t::number_integer:
        out += QString::number(value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        if (isJsonInteger(value)) {
            out += QString::number(value.get<std::uint64_t>());
        } else {
            out += QString::fromStdString(realText(value.get<double>()));
        }
        return;
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // Parsed JSON never holds these; a value built in code might.
        out += QString::fromStdString(std::isfinite(d) ? realText(d) : jsNumberText(d));
        return;
    }
    case Json::value_t::string:
        out += jsonString(value);
        return;
    case Json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const auto& item : value) {
            if (!first) {
                out += QLatin1String(", ");
            }
            first = false;
            appendTextForm(out, item);
        }
        out += QLatin1Char(']');
        return;
    }
    case Json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) {
                out += QLatin1String(", ");
            }
            first = false;
            out += QString::fromStdString(it.key());
            out += QLatin1String(": ");
            appendTextForm(out, it.value());
        }
        out += QLatin1Char('}');
        return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
        return;
    }
}

} // namespace

bool isJsonInteger(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
    return value.is_number_integer();
}

QString textFormOf(const Json& value) {
    QString out;
    appendTextForm(out, value);
    return out;
}

QString textOrJson(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string:
        return jsonString(value);
    case Json::value_t::null:
        return {};
    case Json::value_t::number_float: {
        // Parsed JSON never holds the non-finite ones, which the writer refuses; a value built in
        // code might.
        const double d = value.get<double>();
        return QString::fromStdString(std::isfinite(d) ? realText(d) : jsNumberText(d));
    }
    default:
        return QString::fromStdString(writeJson(value));
    }
}

std::optional<QString> optionalTextForm(const Json& object, const char* key) {
    if (const Json* v = jsonPresentMember(object, key)) {
        return textFormOf(*v);
    }
    return std::nullopt;
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* v = jsonPresentMember(object, key);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw JsonTypeError(std::string("\"") + key + "\" must be a text");
    }
    return jsonString(*v);
}

} // namespace velmora
