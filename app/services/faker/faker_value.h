#pragma once
// The values the mock engine works with: what a request carries (texts, JSON values, form maps),
// what parsers make of texts (integers, reals, booleans, date-times) and what generators give.

#include "platform/json/json.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class JsonStreamWriter;

// An instant in microseconds since the epoch, and whether it was given in UTC or local time.
struct FakerDateTime {
    qint64 micros = 0;
    bool utc = true;

    // "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z", always in UTC: the form the date generators give.
    QString isoText() const;
    std::string isoUtf8() const; // the same text
    // "YYYY-MM-DD HH:MM:SS.mmm[uuu][Z]" in the time's own zone: the form of validation messages.
    QString messageText() const;

    bool operator==(const FakerDateTime&) const = default;
};

// Reads the date grammar: year (4-6 digits, optional sign), month, day, an optional time with an
// optional zone. Fields past their range roll over (month 13 is January of the next year); more
// than six fraction digits are cut. With a zone the time is UTC, without it local time.
std::optional<FakerDateTime> parseFakerDate(QStringView text);

// The earliest and latest instants we generate or read, about 275,000 years around the epoch.
inline constexpr qint64 kFakerDateLimitMicros = 8'640'000'000'000'000'000LL;

// A number read from a bound: an integer or a real.
struct FakerNumber {
    bool isInt = true;
    qint64 i = 0;
    double d = 0;

    long double value() const { return isInt ? static_cast<long double>(i) : static_cast<long double>(d); }
    // "5" for an integer, "5.0" or "5.5" for a real.
    QString text() const;
};

// An integer by the integer-text rule, else a decimal real ("2.5", "-1e3", ".5"); finite only.
std::optional<FakerNumber> parseFakerNumber(QStringView text);

// A value inside a request body read by the fast body reader (faker_json_body.h): its kind, and
// the reader's own handle of its place in the document, which only that reader opens.
struct FakerBodyNode {
    enum class Kind : quint8 { null, boolean, integer, bigInteger, real, text, list, map };
    Kind kind = Kind::null; // bigInteger: unsigned, past the signed 64-bit range
    alignas(8) std::array<std::byte, 16> handle{};
};

class FakerValue {
public:
    // None. A null Json allocates nothing; the check reads the library's general constructor.
    FakerValue() = default; // NOLINT(bugprone-exception-escape)
    FakerValue(Json json) : m_json(std::move(json)) {}
    FakerValue(const QString& text) : m_json(utf8Of(text)) {}
    FakerValue(FakerDateTime date) : m_date(date) {}
    static FakerValue integer(qint64 v) { return FakerValue(Json(v)); }
    static FakerValue real(double v) { return FakerValue(Json(v)); }
    static FakerValue boolean(bool v) { return FakerValue(Json(v)); }
    // A value that refers to json instead of holding a copy: json must outlive it and its copies
    // (a request's parsed body, for the checks of that request).
    static FakerValue view(const Json& json) {
        FakerValue v;
        v.m_ref = &json;
        return v;
    }
    // A view of this value (see view()), to walk it without a copy.
    FakerValue borrowed() const {
        if (m_node) {
            return {*m_node, nullptr};
        }
        return m_date ? *this : view(j());
    }
    // A value of a body document; owner keeps the document alive, and may be empty when a value
    // further out holds it (the members and elements of a body are views, as view() gives).
    FakerValue(const FakerBodyNode& node,
               std::shared_ptr<const void> owner) // NOLINT(modernize-pass-by-value)
        : m_node(node), m_owner(std::move(owner)) {}

    bool isNone() const { return m_node ? m_node->kind == Kind::null : !m_date && j().is_null(); }
    bool isText() const { return m_node ? m_node->kind == Kind::text : !m_date && j().is_string(); }
    bool isInt() const;
    bool isNumber() const {
        return m_node ? m_node->kind == Kind::integer || m_node->kind == Kind::bigInteger ||
                            m_node->kind == Kind::real
                      : !m_date && j().is_number();
    }
    bool isBool() const { return m_node ? m_node->kind == Kind::boolean : !m_date && j().is_boolean(); }
    bool isList() const { return m_node ? m_node->kind == Kind::list : !m_date && j().is_array(); }
    bool isMap() const { return m_node ? m_node->kind == Kind::map : !m_date && j().is_object(); }
    bool isDate() const { return m_date.has_value(); }

    QString text() const;          // of a text value
    std::string_view utf8() const; // of a text value, as it is held
    FakerNumber number() const;    // of a number value
    FakerDateTime date() const { return *m_date; }
    // The JSON held; not for a value of a body document, which has none (toJson() makes it).
    const Json& json() const { return j(); }

    // The elements of a list or the members of a map.
    size_t size() const;
    // A member of a map as a view (see view()); none when the value is no map or has no such member.
    FakerValue member(std::string_view name) const;
    // An element of a list as a view; none past the end or when the value is no list.
    FakerValue element(size_t index) const;
    // Each element of a list in order, as views.
    void forEachElement(const std::function<void(const FakerValue&)>& visit) const;

    // Texts as they are, numbers in their shortest form ("5", "5.0"), lists as "[a, b]", maps as
    // "{k: v}", none as "null", dates in the message form.
    QString textForm() const;
    // The value as JSON: a date-time becomes its ISO text.
    Json toJson() const;
    // Writes toJson()'s value without making it where it can: texts and dates go out as they are held.
    void writeTo(JsonStreamWriter& writer) const;

private:
    using Kind = FakerBodyNode::Kind;
    // QString::toStdString, with no UTF-8 array between for an ASCII text.
    static std::string utf8Of(const QString& text);
    const Json& j() const { return m_ref != nullptr ? *m_ref : m_json; }

    Json m_json;
    const Json* m_ref = nullptr;
    std::optional<FakerDateTime> m_date;
    std::optional<FakerBodyNode> m_node;
    std::shared_ptr<const void> m_owner; // the document of m_node, for the value that holds it
};

// The length of a UTF-8 text in UTF-16 code units.
qsizetype utf16Length(std::string_view utf8);

} // namespace velmora
