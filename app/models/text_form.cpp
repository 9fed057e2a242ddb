/*
 * Turns JSON values into texts in two ways: textFormOf writes a loose form without quotes, and
 * textOrJson keeps texts as they are and writes nearly everything else as JSON. The optional
 * readers look up a member and return nothing when the look-up finds none. isJsonInteger decides
 * which numbers count as signed 64-bit integers.
 */
#include "models/text_form.h"
#include "platform/json/json_utf8.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora {

namespace {

void appendScalar(QString& out, const Json& value) {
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
        // A value above the signed 64-bit maximum is written as a real, so its last digits may be
        // rounded.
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
    default:
        return;
    }
}

// With a stack of its own: a message's content may nest as deep as the reader allows.
void appendTextForm(QString& out, const Json& root) {
    struct Frame {
        const Json* container;
        size_t next;
    };
    std::vector<Frame> stack;
    const auto open = [&](const Json& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? QLatin1Char('[') : QLatin1Char('{');
            stack.push_back(Frame{&v, 0});
        } else {
            appendScalar(out, v);
        }
    };
    open(root);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const Json& c = *f.container;
        if (f.next >= c.size()) {
            out += c.is_array() ? QLatin1Char(']') : QLatin1Char('}');
            stack.pop_back();
            continue;
        }
        // The position advances before open is called, because open may grow the stack and move
        // its frames: f must not be used after that, while c refers to the JSON itself and stays
        // good.
        const size_t i = f.next++;
        if (i > 0) {
            out += QLatin1String(", ");
        }
        if (c.is_array()) {
            open(c.get_ref<const Json::array_t&>()[i]);
        } else {
            // Members are reached by position, which needs an object type with random-access
            // iterators.
            const auto& member = *(c.get_ref<const Json::object_t&>().begin() + std::ptrdiff_t(i));
            out += textOfUtf8(member.first);
            out += QLatin1String(": ");
            open(member.second);
        }
    }
}

} // namespace

bool isJsonInteger(const Json& value) {
    // This test comes first because is_number_integer is also true for unsigned values. Without
    // the bound, readTimestamp would take 9223372036854775808 as an integer that qint64 cannot
    // hold.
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
    // Null becomes an empty text here, whereas textFormOf writes the word "null".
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

// Stricter than optionalTextForm: a number under the key throws instead of being turned into text,
// so callers must expect JsonTypeError.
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
