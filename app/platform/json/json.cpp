#include "platform/json/json.h"
#include "platform/json/json_member_index.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

// Builds the tree from the reader's events. Members of an object are gathered apart and moved
// into it once it is complete: ordered_json keeps its members with const names, so growing the
// object member by member would copy every finished value in it each time. A name met again
// keeps its first position and takes the last value.
class TreeBuilder {
public:
    explicit TreeBuilder(int maxDepth) : m_maxDepth(static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth)) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return put(Json(value)); }
    bool string(std::string& value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(std::string& name) {
        Frame& frame = m_stack.back();
        if (const size_t at = frame.index.find(frame.members, name); at != MemberIndex::npos) {
            frame.target = at;
            return true;
        }
        frame.target = frame.members.size();
        frame.members.emplace_back(std::move(name), Json());
        frame.index.added(frame.members);
        return true;
    }
    bool end_object() {
        Json object(Json::value_t::object);
        auto& storage = object.get_ref<Json::object_t&>();
        auto& members = m_stack.back().members;
        storage.reserve(members.size());
        for (auto& [name, value] : members) {
            storage.emplace_back(std::move(name), std::move(value));
        }
        m_stack.pop_back();
        return put(std::move(object));
    }
    bool end_array() {
        Json array(std::move(m_stack.back().items));
        m_stack.pop_back();
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return fail(e.what());
    }

    Json& result() { return m_result; }
    const std::string& error() const { return m_error; }

private:
    struct Frame {
        bool isObject;
        Json::array_t items;
        MemberIndex::Members members;
        MemberIndex index;
        size_t target = 0;
    };

    bool open(bool isObject) {
        if (m_stack.size() >= m_maxDepth) {
            return fail("JSON nesting is deeper than " + std::to_string(m_maxDepth) + " levels");
        }
        m_stack.push_back(Frame{isObject, {}, {}, {}, 0});
        return true;
    }
    bool put(Json&& value) {
        if (m_stack.empty()) {
            m_result = std::move(value);
        } else if (Frame& frame = m_stack.back(); frame.isObject) {
            frame.members[frame.target].second = std::move(value);
        } else {
            frame.items.push_back(std::move(value));
        }
        return true;
    }
    bool fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    size_t m_maxDepth;
    std::vector<Frame> m_stack;
    Json m_result;
    std::string m_error;
};

// Reads without throwing (a refused text costs no exception); the message of the first problem
// goes to error.
std::optional<Json> parseWithLimit(std::string_view text, int maxDepth, std::string* error) {
    TreeBuilder builder(maxDepth);
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true,
                         false)) {
        if (error != nullptr) {
            *error = builder.error().empty() ? std::string("invalid JSON") : builder.error();
        }
        return std::nullopt;
    }
    return std::move(builder.result());
}

Json parseOrThrow(std::string_view text, int maxDepth) {
    std::string error;
    auto value = parseWithLimit(text, maxDepth, &error);
    if (!value) {
        throw JsonParseError(error);
    }
    return std::move(*value);
}

// ASCII bytes written as they are: all from the blank up, DEL too, but the quotation mark and the
// backslash.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[static_cast<size_t>(c)] = c != '"' && c != '\\';
    }
    return table;
}();

// The length of the well-formed UTF-8 sequence at s[i] (lead byte 0x80 or above), or 0.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// Runs of bytes that need no escape are copied whole; a broken UTF-8 sequence becomes U+FFFD.
void appendUtf8Escaped(std::string& out, std::string_view s) {
    out.push_back('"');
    static const char* hex = "0123456789abcdef";
    size_t runStart = 0;
    size_t i = 0;
    const auto flush = [&] { out.append(s.data() + runStart, i - runStart); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 && kPlainAscii[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t len = utf8SequenceLength(s, i); len > 0) {
                i += len;
                continue;
            }
            flush();
            out += "\xEF\xBF\xBD";
            runStart = ++i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
        runStart = ++i;
    }
    flush();
    out.push_back('"');
}

void appendNumber(std::string& out, const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            out += std::to_string(v.get<std::uint64_t>());
        } else {
            out += std::to_string(v.get<std::int64_t>());
        }
        return;
    }
    out += realText(v.get<double>());
}

void indent(std::string& out, int level) {
    static const std::string lineBreakAndSpaces = '\n' + std::string(128, ' ');
    const size_t length = 1 + static_cast<size_t>(level) * 2;
    if (length <= lineBreakAndSpaces.size()) {
        out.append(lineBreakAndSpaces, 0, length);
    } else {
        out.push_back('\n');
        out.append(length - 1, ' ');
    }
}

// About the length of the written text (texts counted unescaped, numbers at a guess), so that
// the output grows once instead of copying itself through every doubling of a large document.
size_t estimatedLength(const Json& root, JsonStyle style) {
    const size_t perIndent = style == JsonStyle::Indented ? 2 : 0;
    const size_t perLine = style == JsonStyle::Indented ? 1 : 0;
    size_t total = 0;
    std::vector<std::pair<const Json*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [v, level] = stack.back();
        stack.pop_back();
        switch (v->type()) {
        case Json::value_t::string:
            total += v->get_ref<const std::string&>().size() + 2;
            break;
        case Json::value_t::array:
            total += 2 + perLine + level * perIndent;
            for (const auto& item : *v) {
                total += 1 + perLine + (level + 1) * perIndent;
                stack.emplace_back(&item, level + 1);
            }
            break;
        case Json::value_t::object:
            total += 2 + perLine + level * perIndent;
            for (const auto& [key, value] : v->get_ref<const Json::object_t&>()) {
                total += key.size() + 5 + perLine + (level + 1) * perIndent;
                stack.emplace_back(&value, level + 1);
            }
            break;
        default:
            total += 8;
        }
    }
    return total;
}

bool utf16Less(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())) <
           QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
}

void write(std::string& out, const Json& v, JsonStyle style, int level) {
    switch (v.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        appendNumber(out, v);
        return;
    case Json::value_t::string:
        appendUtf8Escaped(out, v.get_ref<const std::string&>());
        return;
    case Json::value_t::binary:
        throw JsonWriteError("binary values cannot be written as JSON");
    case Json::value_t::discarded:
        throw JsonWriteError("a discarded value cannot be written as JSON");
    case Json::value_t::array: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            if (style == JsonStyle::Indented) {
                indent(out, level + 1);
            }
            write(out, item, style, level + 1);
        }
        if (style == JsonStyle::Indented) {
            indent(out, level);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        const auto writeMember = [&](bool first, const std::string& key, const Json& value) {
            if (!first) {
                out.push_back(',');
            }
            if (style == JsonStyle::Indented) {
                indent(out, level + 1);
            }
            appendUtf8Escaped(out, key);
            out += style == JsonStyle::Indented ? ": " : ":";
            write(out, value, style, level + 1);
        };
        out.push_back('{');
        if (style == JsonStyle::Canonical) {
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it) {
                members.emplace_back(&it.key(), &it.value());
            }
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return utf16Less(*a.first, *b.first); });
            for (size_t i = 0; i < members.size(); ++i) {
                writeMember(i == 0, *members[i].first, *members[i].second);
            }
        } else {
            bool first = true;
            for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
                writeMember(first, key, value);
                first = false;
            }
        }
        if (style == JsonStyle::Indented) {
            indent(out, level);
        }
        out.push_back('}');
        return;
    }
    }
}

} // namespace

Json parseJson(std::string_view text, int maxDepth) {
    return parseOrThrow(text, maxDepth);
}

Json parseJson(const QString& text, int maxDepth) {
    const QByteArray utf8 = text.toUtf8();
    return parseOrThrow(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth);
}

std::optional<Json> tryParseJson(std::string_view text, int maxDepth) {
    return parseWithLimit(text, maxDepth, nullptr);
}

std::optional<Json> tryParseJson(const QString& text, int maxDepth) {
    const QByteArray utf8 = text.toUtf8();
    return parseWithLimit(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth,
                          nullptr);
}

std::string writeJson(const Json& value, JsonStyle style) {
    std::string out;
    if (value.is_structured()) {
        out.reserve(estimatedLength(value, style));
    }
    write(out, value, style, 0);
    return out;
}

QString writeJsonQ(const Json& value, JsonStyle style) {
    const std::string s = writeJson(value, style);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string jsNumberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    value = std::fabs(value);
    if (value == 0) {
        return sign + '0';
    }
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.') {
            digits.push_back(sci[i]);
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
    std::string out = sign;
    if (k <= n && n <= 21) {
        out.append(digits).append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<size_t>(n)).append(1, '.').append(digits, static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.").append(static_cast<size_t>(-n), '0').append(digits);
    } else {
        const int e = n - 1;
        out.append(digits, 0, 1);
        if (k > 1) {
            out.append(1, '.').append(digits, 1);
        }
        out.append(1, 'e').append(1, e < 0 ? '-' : '+').append(std::to_string(std::abs(e)));
    }
    return out;
}

std::string realText(double value) {
    if (!std::isfinite(value)) {
        throw JsonWriteError("NaN and infinite numbers cannot be written as JSON");
    }
    std::string text = jsNumberText(value);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

QString jsonString(const Json& value) {
    if (!value.is_string()) {
        return {};
    }
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

Json jsonFrom(const QString& text) {
    return Json(text.toStdString());
}

const Json* jsonMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* jsonPresentMember(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    return value && !value->is_null() ? value : nullptr;
}

} // namespace velmora
