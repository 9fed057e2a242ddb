#include "platform/json/json.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

Json parseWithLimit(std::string_view text, int maxDepth) {
    const auto limit = [maxDepth](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maxDepth) {
            throw JsonParseError("JSON nesting is deeper than " + std::to_string(maxDepth) + " levels");
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limit, true, false);
    } catch (const Json::exception& e) {
        throw JsonParseError(e.what());
    }
}

void appendUtf8Escaped(std::string& out, std::string_view s) {
    out.push_back('"');
    static const char* hex = "0123456789abcdef";
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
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
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
            }
            ++i;
            continue;
        }
        // Validate one UTF-8 sequence; a broken one becomes U+FFFD.
        int len = 0;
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
        }
        bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (cc & 0x3F);
            }
        }
        if (ok) {
            const bool overlong =
                (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            ok = !overlong && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(s.substr(i, static_cast<size_t>(len)));
            i += static_cast<size_t>(len);
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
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
    out.push_back('\n');
    out.append(static_cast<size_t>(level) * 2, ' ');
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
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) {
            members.emplace_back(&it.key(), &it.value());
        }
        if (style == JsonStyle::Canonical) {
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return utf16Less(*a.first, *b.first); });
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            if (style == JsonStyle::Indented) {
                indent(out, level + 1);
            }
            appendUtf8Escaped(out, *key);
            out += style == JsonStyle::Indented ? ": " : ":";
            write(out, *value, style, level + 1);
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
    return parseWithLimit(text, maxDepth);
}

Json parseJson(const QString& text, int maxDepth) {
    const QByteArray utf8 = text.toUtf8();
    return parseWithLimit(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth);
}

std::optional<Json> tryParseJson(std::string_view text, int maxDepth) {
    try {
        return parseWithLimit(text, maxDepth);
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

std::optional<Json> tryParseJson(const QString& text, int maxDepth) {
    try {
        return parseJson(text, maxDepth);
    } catch (const JsonParseError&) {
        return std::nullopt;
    }
}

std::string writeJson(const Json& value, JsonStyle style) {
    std::string out;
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
    std::string sign = std::signbit(value) ? "-" : "";
    value = std::fabs(value);
    if (value == 0) {
        return sign + "0";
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
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        const int e = n - 1;
        const std::string expText = (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
        out = digits.substr(0, 1);
        if (k > 1) {
            out += "." + digits.substr(1);
        }
        out += "e" + expText;
    }
    return sign + out;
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

} // namespace velmora
