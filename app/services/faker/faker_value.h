#pragma once
// The values the mock engine works with: what a request carries (texts, JSON values, form maps),
// what parsers make of texts (integers, reals, booleans, date-times) and what generators give.

#include "platform/json/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace velmora {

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

class FakerValue {
public:
    // None. A null Json allocates nothing; the check reads the library's general constructor.
    FakerValue() = default; // NOLINT(bugprone-exception-escape)
    FakerValue(Json json) : m_json(std::move(json)) {}
    FakerValue(const QString& text) : m_json(text.toStdString()) {}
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

    bool isNone() const { return !m_date && j().is_null(); }
    bool isText() const { return !m_date && j().is_string(); }
    bool isInt() const;
    bool isNumber() const { return !m_date && j().is_number(); }
    bool isBool() const { return !m_date && j().is_boolean(); }
    bool isList() const { return !m_date && j().is_array(); }
    bool isMap() const { return !m_date && j().is_object(); }
    bool isDate() const { return m_date.has_value(); }

    QString text() const;       // of a text value
    FakerNumber number() const; // of a number value
    FakerDateTime date() const { return *m_date; }
    const Json& json() const { return j(); }

    // Texts as they are, numbers in their shortest form ("5", "5.0"), lists as "[a, b]", maps as
    // "{k: v}", none as "null", dates in the message form.
    QString textForm() const;
    // The value as JSON: a date-time becomes its ISO text.
    Json toJson() const;

private:
    const Json& j() const { return m_ref != nullptr ? *m_ref : m_json; }

    Json m_json;
    const Json* m_ref = nullptr;
    std::optional<FakerDateTime> m_date;
};

// The length of a UTF-8 text in UTF-16 code units.
qsizetype utf16Length(const std::string& utf8);

} // namespace velmora
