/*
 * Reads whole numbers from texts and JSON values, with none as the single sign of failure.
 * parseIntValue passes JSON texts to parseWholeNumber, which trims them and leaves the digits to
 * parseExactWholeNumber; JSON numbers are converted directly, without going through text.
 */
#include "models/whole_number.h"

#include "platform/text/hex_digit.h"
#include "utils/unicode_text.h"

#include <cmath>
#include <limits>

namespace velmora {

std::optional<qint64> parseExactWholeNumber(QStringView text) {
    QStringView s = text;
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    // More than two characters are required, so a bare "0x" stays decimal and fails at the x.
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
        const int digit = hexDigitValue(ch.unicode());
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        // Tests the next step before it can overflow. In base 10, digit 8 gives the limit
        // -922337203685477580, from which the step lands exactly on the minimum; digit 9 raises
        // the limit by one, so the same acc is refused.
        if (acc < (min + digit) / base) {
            return std::nullopt;
        }
        acc = acc * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused without a
        // minus sign and accepted with one.
        if (acc == min) {
            return std::nullopt;
        }
        return -acc;
    }
    return acc;
}

std::optional<qint64> parseWholeNumber(QStringView text) {
    return parseExactWholeNumber(trimUnicodeView(text));
}

std::optional<qint64> parseIntValue(const Json* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->type()) {
    case Json::value_t::number_integer:
        return value->get<std::int64_t>();
    case Json::value_t::number_unsigned:
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(value->get<std::uint64_t>());
    case Json::value_t::number_float: {
        const double d = std::trunc(value->get<double>());
        // 2^63 is the first double past the range; casting it or beyond is undefined.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<qint64>(d);
    }
    case Json::value_t::string:
        return parseWholeNumber(jsonString(*value));
    default:
        // Null, true and false, arrays and objects have no text that reads as a number.
        return std::nullopt;
    }
}

} // namespace velmora
