/*
 * Implements the value that requests and generated data are held in, together with reading and
 * writing dates and numbers. Scalars and short texts sit inside the value, a longer text has its
 * own allocation, and a list or map lives in a document of memory blocks that copies of its root
 * share by an atomic count. Documents are made in two passes: measure adds up the bytes, then fill
 * copies the content through a builder, and finish hands the document to a root value. A part
 * taken out of a document is copied into one of its own.
 */
#include "services/faker/faker_value.h"

#include "models/faker/faker_models.h"
#include "models/text_form.h"
#include "models/whole_number.h"
#include "platform/json/json_utf8.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {

namespace {

constexpr qint64 kMicrosPerDay = 86'400'000'000LL;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
    // January and February count to the year before, which puts the leap day at the end of the
    // counted year.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The shift by 399 makes the division round down for
    // negative years: year -1 is in era -1, not 0.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // The day of a year that starts on 1 March: 1 March gives 0 and 1 January gives 306.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4, yoe
    // is 369 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    qint64 year;
    int month, day, hour, minute, second, milli, micro;
};

// Rounds down where the built-in division rounds towards zero: -1 by 1000 gives -1, not 0.
// Instants before 1970 depend on it. b must not be zero.
qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

Civil civilFromMicros(qint64 micros) {
    // Rounding down keeps rest between 0 and one day. For -1 the day is -1 and rest is
    // 86399999999, which reads as 23:59:59.999999 on 1969-12-31.
    const qint64 days = floorDiv(micros, kMicrosPerDay);
    qint64 rest = micros - days * kMicrosPerDay;
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of the first four years doe
    // is 1460, and (1460 - 1) / 365 gives 3, so the leap day stays in its year.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March: day 306 gives 10, which becomes January below.
    const qint64 mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the shift of January and February to the year before, so the month has to be set
    // first.
    c.year = yoe + era * 400 + (c.month <= 2);
    c.hour = static_cast<int>(rest / 3'600'000'000LL);
    rest %= 3'600'000'000LL;
    c.minute = static_cast<int>(rest / 60'000'000);
    rest %= 60'000'000;
    c.second = static_cast<int>(rest / 1'000'000);
    rest %= 1'000'000;
    c.milli = static_cast<int>(rest / 1000);
    c.micro = static_cast<int>(rest % 1000);
    return c;
}

// The local wall-clock offset in microseconds at an instant.
qint64 localOffsetMicros(qint64 utcMicros) {
    // Rounding down picks the millisecond that holds the instant, before 1970 as well. The offset
    // is asked for at that instant because it can change over the year.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(floorDiv(utcMicros, 1000), Qt::LocalTime);
    return static_cast<qint64>(t.offsetFromUtc()) * 1'000'000;
}

// The UTC instant of a local wall-clock time (given as if it were UTC).
qint64 localToUtc(qint64 wallMicros) {
    // UTC serves here just to split the number into a date and a time of day; the next line reads
    // the same fields as local time.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(floorDiv(wallMicros, 1000), Qt::UTC);
    const QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    // QDateTime keeps milliseconds, so the microseconds below them are added back: of 1234567,
    // 1234 go through Qt and 567 are added.
    return local.toMSecsSinceEpoch() * 1000 + (wallMicros - floorDiv(wallMicros, 1000) * 1000);
}

// v (not negative) in decimal, zero-padded to width.
void appendPadded(std::string& out, qint64 v, int width) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    // Width is a minimum: a number with more digits is written whole.
    for (auto n = end - digits; n < width; ++n) {
        out += '0';
    }
    out.append(digits, end);
}

QString pad(qint64 v, int width) {
    std::string out;
    appendPadded(out, v, width);
    return QString::fromLatin1(out);
}

// Pads the absolute value and puts the sign in front, so -44 gives "-0044" and not "0-44". From
// 1000 on no padding is needed, and QString::number writes the sign itself.
QString fourDigitYear(qint64 y) {
    const qint64 a = y < 0 ? -y : y;
    const QString sign = y < 0 ? QStringLiteral("-") : QString();
    return a >= 1000 ? QString::number(y) : sign + pad(a, 4);
}

// v, from 0 to below 10^width, in exactly width decimal digits (at most four).
void appendDigits(std::string& out, int v, int width) {
    // Fills from the right, so 7 in width 3 gives "007". A width above four would write past the
    // array.
    char digits[4];
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    out.append(digits, static_cast<size_t>(width));
}

// "hh:mm:ss.mmm", and the microseconds after when there are any.
void appendTime(std::string& out, const Civil& c) {
    appendDigits(out, c.hour, 2);
    out += ':';
    appendDigits(out, c.minute, 2);
    out += ':';
    appendDigits(out, c.second, 2);
    out += '.';
    appendDigits(out, c.milli, 3);
    // The microseconds follow the milliseconds directly as three more digits: 120 and 5 give
    // ".120005", while 120 and 0 give ".120".
    if (c.micro != 0) {
        appendDigits(out, c.micro, 3);
    }
}

QString timeText(const Civil& c) {
    std::string out;
    appendTime(out, c);
    return QString::fromLatin1(out);
}

// Reads exactly count ASCII digits and moves i past them. On failure it gives -1 and leaves i at
// the place that didn't fit, so callers drop that position.
int digitsAt(QStringView s, qsizetype& i, int count) {
    int v = 0;
    for (int k = 0; k < count; ++k, ++i) {
        if (i >= s.size() || s[i] < u'0' || s[i] > u'9') {
            return -1;
        }
        v = v * 10 + (s[i].unicode() - u'0');
    }
    return v;
}

// The decimal order of a number text: above 0 for values of 1 and more.
qint64 magnitudeOf(const std::string& t) {
    // Finds whether a number that a double can't hold is too large or too small. "12.5" gives 2,
    // "0.001" gives -2, and the exponent is added, so "1e400" gives 401.
    qint64 order = 0;
    bool seenPoint = false, seenDigit = false;
    size_t i = 0;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            seenPoint = true;
        } else if (t[i] >= '0' && t[i] <= '9') {
            if (t[i] != '0') {
                seenDigit = true;
            }
            if (!seenPoint && seenDigit) {
                ++order;
            } else if (seenPoint && !seenDigit) {
                // Zeros between the point and the first other digit lower the order; the digits
                // after that change nothing.
                --order;
            }
        }
    }
    if (i < t.size()) {
        order += std::strtoll(t.c_str() + i + 1, nullptr, 10);
    }
    return order;
}

bool isDigitAt(QStringView s, qsizetype i) {
    return i < s.size() && s[i] >= u'0' && s[i] <= u'9';
}

} // namespace

// Writes UTC with a "Z" whatever the utc flag says; the flag matters to messageText alone.
std::string FakerDateTime::isoUtf8() const {
    const Civil c = civilFromMicros(micros);
    std::string out;
    out.reserve(32);
    // Other years get a sign and at least six digits, as in "+012345", the expanded form that
    // JavaScript dates use.
    if (c.year >= 0 && c.year <= 9999) {
        appendDigits(out, static_cast<int>(c.year), 4);
    } else {
        out += c.year < 0 ? '-' : '+';
        appendPadded(out, std::abs(c.year), 6);
    }
    out += '-';
    appendDigits(out, c.month, 2);
    out += '-';
    appendDigits(out, c.day, 2);
    out += 'T';
    appendTime(out, c);
    out += 'Z';
    return out;
}

QString FakerDateTime::isoText() const {
    return QString::fromLatin1(isoUtf8());
}

QString FakerDateTime::messageText() const {
    // A date without a zone is shifted to local time and shown without "Z", so it reads as the
    // wall-clock time it was given in.
    const Civil c = civilFromMicros(utc ? micros : micros + localOffsetMicros(micros));
    return fourDigitYear(c.year) + u'-' + pad(c.month, 2) + u'-' + pad(c.day, 2) + u' ' + timeText(c) +
           (utc ? QStringLiteral("Z") : QString());
}

// Reads a date with an optional time and zone; hyphens and colons may be left out. Year digits are
// taken greedily, up to six, and then given back one at a time. For "20240115" the years 202401
// and 20240 leave too few digits for a month and a day, and 2024 leaves "01" and "15".
std::optional<FakerDateTime> parseFakerDate(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    const qsizetype yearStart = i;
    while (isDigitAt(s, i) && i - yearStart < 6) {
        ++i;
    }
    const qsizetype yearDigits = i - yearStart;
    if (yearDigits < 4) {
        return std::nullopt;
    }
    // A seventh digit, or a year run that swallowed the month, leaves no room: try shorter years.
    for (qsizetype len = yearDigits; len >= 4; --len) {
        // Each try starts again from the year, so a continue below gives up this year length and
        // not the whole text.
        qsizetype j = yearStart + len;
        qint64 year = s.mid(yearStart, len).toLongLong();
        if (negative) {
            year = -year;
        }
        if (j < s.size() && s[j] == u'-') {
            ++j;
        }
        const int month = digitsAt(s, j, 2);
        if (month < 0) {
            continue;
        }
        if (j < s.size() && s[j] == u'-') {
            ++j;
        }
        const int day = digitsAt(s, j, 2);
        if (day < 0) {
            continue;
        }
        qint64 hour = 0, minute = 0, second = 0, fraction = 0;
        bool utc = false;
        qint64 offsetMinutes = 0;
        // A date alone keeps the zero time and no zone, so it means local midnight.
        if (j < s.size()) {
            if (s[j] != u'T' && s[j] != u' ') {
                continue;
            }
            ++j;
            hour = digitsAt(s, j, 2);
            if (hour < 0) {
                continue;
            }
            // k looks past an optional colon, and j follows once two digits are there. A colon
            // without them stays unread and fails the end-of-text test below, as in "10:5".
            qsizetype k = j + (j < s.size() && s[j] == u':');
            if (isDigitAt(s, k) && isDigitAt(s, k + 1)) {
                j = k;
                minute = digitsAt(s, j, 2);
                k = j + (j < s.size() && s[j] == u':');
                if (isDigitAt(s, k) && isDigitAt(s, k + 1)) {
                    j = k;
                    second = digitsAt(s, j, 2);
                    if (j + 1 < s.size() && (s[j] == u'.' || s[j] == u',') && isDigitAt(s, j + 1)) {
                        ++j;
                        int n = 0;
                        while (isDigitAt(s, j)) {
                            // Digits past the sixth are read but dropped, not rounded. Shorter
                            // fractions are filled up with zeros: ".5" gives 500000 microseconds.
                            if (n < 6) {
                                fraction = fraction * 10 + (s[j].unicode() - u'0');
                                ++n;
                            }
                            ++j;
                        }
                        for (; n < 6; ++n) {
                            fraction *= 10;
                        }
                    }
                }
            }
            k = j + (j < s.size() && s[j] == u' ');
            if (k < s.size() && (s[k] == u'Z' || s[k] == u'z')) {
                utc = true;
                j = k + 1;
            } else if (k < s.size() && (s[k] == u'+' || s[k] == u'-')) {
                const bool west = s[k] == u'-';
                ++k;
                const int oh = digitsAt(s, k, 2);
                if (oh < 0) {
                    continue;
                }
                int om = 0;
                // The minutes of the offset may be left out: "+05:30" and "+0530" give 330
                // minutes, "+03" gives 180.
                qsizetype m = k + (k < s.size() && s[k] == u':');
                if (isDigitAt(s, m) && isDigitAt(s, m + 1)) {
                    k = m;
                    om = digitsAt(s, k, 2);
                }
                // A time with an offset is kept as a UTC instant; the offset itself isn't stored.
                utc = true;
                offsetMinutes = (west ? -1 : 1) * (oh * 60 + om);
                j = k;
            }
        }
        // Unread characters at the end mean that the text doesn't fit this year length.
        if (j != s.size()) {
            continue;
        }
        // Months past 12 roll into the next years; days, hours and the rest add up.
        const qint64 y = year + floorDiv(month - 1, 12);
        // Month 14 of 2023 becomes month 2 of 2024; month 0 becomes December of the year before.
        const qint64 mo = month - 1 - floorDiv(month - 1, 12) * 12 + 1;
        // Counting from the first of the month lets too large a day run on: 2023-02-31 is 3 March.
        const qint64 days = daysFromCivil(y, mo, 1) + (day - 1);
        const qint64 wall =
            days * kMicrosPerDay + ((hour * 60 + minute) * 60 + second) * 1'000'000 + fraction;
        // The offset is how far the local clock is ahead of UTC, so it is subtracted: 10:00+03:00
        // is 07:00 UTC.
        const qint64 micros = utc ? wall - offsetMinutes * 60'000'000 : localToUtc(wall);
        // Both limits are still allowed. An instant outside them ends the search without trying
        // shorter years.
        if (micros < -kFakerDateLimitMicros || micros > kFakerDateLimitMicros) {
            return std::nullopt;
        }
        return FakerDateTime{micros, utc};
    }
    return std::nullopt;
}

QString FakerNumber::text() const {
    return isInt ? QString::number(i) : QString::fromStdString(realText(d));
}

std::optional<FakerNumber> parseFakerNumber(QStringView text) {
    const QString t = text.trimmed().toString();
    // Whole numbers are tried first so that they keep all their digits; a double holds integers
    // exactly only up to 2^53.
    if (const auto i = parseWholeNumber(t)) {
        return FakerNumber{true, *i, 0};
    }
    // [+-](digits[.digits*]|.digits)([eE][+-]digits)
    qsizetype k = 0;
    // The form is checked by hand because from_chars also takes "inf" and "nan" and stops quietly
    // at trailing characters.
    if (k < t.size() && (t[k] == u'+' || t[k] == u'-')) {
        ++k;
    }
    const qsizetype intStart = k;
    // isDigit is true for the digits of other scripts too, so the code is held to ASCII as well.
    while (k < t.size() && t[k].isDigit() && t[k].unicode() < 128) {
        ++k;
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, "." doesn't.
    bool digits = k > intStart;
    if (k < t.size() && t[k] == u'.') {
        ++k;
        const qsizetype fracStart = k;
        while (k < t.size() && t[k] >= u'0' && t[k] <= u'9') {
            ++k;
        }
        digits = digits || k > fracStart;
    }
    if (!digits) {
        return std::nullopt;
    }
    if (k < t.size() && (t[k] == u'e' || t[k] == u'E')) {
        ++k;
        if (k < t.size() && (t[k] == u'+' || t[k] == u'-')) {
            ++k;
        }
        const qsizetype expStart = k;
        while (k < t.size() && t[k] >= u'0' && t[k] <= u'9') {
            ++k;
        }
        if (k == expStart) {
            return std::nullopt;
        }
    }
    if (k != t.size()) {
        return std::nullopt;
    }
    std::string ascii = t.toStdString();
    // from_chars takes a leading minus but no leading plus.
    if (!ascii.empty() && ascii[0] == '+') {
        ascii.erase(0, 1);
    }
    double d = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), d);
    // This error covers both ends of the range and leaves d unset, so the text itself has to tell
    // which end it was.
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large is no finite number.
        if (magnitudeOf(ascii) > 0) {
            return std::nullopt;
        }
        // Keeps the sign of what rounds to zero: "-1e-400" gives -0.0.
        return FakerNumber{false, 0, ascii[0] == '-' ? -0.0 : 0.0};
    }
    if (ec != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return FakerNumber{false, 0, d};
}

namespace {

// Whether two names are the same; most differ in their length or first byte.
bool sameName(std::string_view a, std::string_view b) {
    // The test for an empty name comes before front(), which must not be called on an empty view.
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

using Builder = FakerDocumentBuilder;

// The bytes that the document of json's lists and maps takes.
size_t measure(const Json& json) {
    // Has to count what fill later asks the builder for, so the two change together. Numbers,
    // booleans and nulls add nothing, as they fit into the slot their list or map already counts.
    if (json.is_string()) {
        return Builder::bytesOfText(json.get_ref<const std::string&>());
    }
    size_t bytes = 0;
    if (json.is_array()) {
        bytes += Builder::bytesOfList(json.size());
        for (const Json& e : json) {
            bytes += measure(e);
        }
    } else if (json.is_object()) {
        bytes += Builder::bytesOfMap(json.size());
        for (const auto& [name, e] : json.items()) {
            bytes += Builder::bytesOfName(name) + measure(e);
        }
    }
    return bytes;
}

size_t measure(const FakerValue& v) {
    if (v.isText()) {
        return Builder::bytesOfText(v.utf8());
    }
    size_t bytes = 0;
    if (v.isList()) {
        bytes += Builder::bytesOfList(v.size());
        v.forEachElement([&](const FakerValue& e) { bytes += measure(e); });
    } else if (v.isMap()) {
        bytes += Builder::bytesOfMap(v.size());
        v.forEachMember([&](std::string_view name, const FakerValue& e) {
            bytes += Builder::bytesOfName(name) + measure(e);
        });
    }
    return bytes;
}

FakerValue scalarOf(const Json& json) {
    switch (json.type()) {
    case Json::value_t::boolean:
        return FakerValue::boolean(json.get<bool>());
    case Json::value_t::number_integer:
        return FakerValue::integer(json.get<qint64>());
    case Json::value_t::number_unsigned: {
        const auto v = json.get<quint64>();
        // Up to 9223372036854775807 an unsigned number becomes an ordinary integer, so the same
        // number has one form however it was parsed. Larger ones stay unsigned.
        return v <= static_cast<quint64>(std::numeric_limits<qint64>::max())
                   ? FakerValue::integer(static_cast<qint64>(v))
                   : FakerValue::bigInteger(v);
    }
    case Json::value_t::number_float:
        return FakerValue::real(json.get<double>());
    default:
        return {};
    }
}

FakerValue fill(Builder& b, const Json& json) {
    if (json.is_string()) {
        return b.text(json.get_ref<const std::string&>());
    }
    if (json.is_array()) {
        // The slots of a list are taken in one run before its elements are filled, because
        // Builder::list refers to them by the first slot and a count. Nested content takes its
        // space after them.
        FakerValue* const first = b.elements(json.size());
        FakerValue* out = first;
        for (const Json& e : json) {
            Builder::put(out++, fill(b, e));
        }
        return Builder::list(first, json.size());
    }
    if (json.is_object()) {
        FakerValue::Member* const first = b.members(json.size());
        FakerValue::Member* out = first;
        for (const auto& [name, e] : json.items()) {
            // The name is copied into the document, since the JSON it comes from may be gone
            // before the value is.
            const std::string_view kept = b.name(name);
            Builder::put(out++, kept, fill(b, e));
        }
        return Builder::map(first, json.size());
    }
    return scalarOf(json);
}

FakerValue fill(Builder& b, const FakerValue& v) {
    if (v.isText()) {
        return b.text(v.utf8());
    }
    if (v.isList()) {
        FakerValue* const first = b.elements(v.size());
        FakerValue* out = first;
        v.forEachElement([&](const FakerValue& e) { Builder::put(out++, fill(b, e)); });
        return Builder::list(first, v.size());
    }
    if (v.isMap()) {
        FakerValue::Member* const first = b.members(v.size());
        FakerValue::Member* out = first;
        v.forEachMember([&](std::string_view name, const FakerValue& e) {
            // Copied as above: the new document must not point into the one that v belongs to.
            const std::string_view kept = b.name(name);
            Builder::put(out++, kept, fill(b, e));
        });
        return Builder::map(first, v.size());
    }
    return v; // a scalar: nothing of the document in it
}

} // namespace

FakerValue::FakerValue(const Json& json) {
    if (json.is_string()) {
        *this = ownText(json.get_ref<const std::string&>());
    } else if (json.is_array() || json.is_object()) {
        // Measuring first lets the first block be made in the size the whole content needs.
        Builder b(measure(json));
        *this = b.finish(fill(b, json));
    } else {
        *this = scalarOf(json);
    }
}

FakerValue::FakerValue(const QString& text) {
    const QStringView view(text);
    // Characters beyond ASCII take more than one byte in UTF-8, so their room can't be told from
    // the length of the QString.
    if (!std::all_of(view.begin(), view.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        *this = ownText(text.toStdString());
        return;
    }
    // ASCII: its bytes are written where they are held, with no UTF-8 array between.
    std::transform(view.begin(), view.end(), textRoom(static_cast<size_t>(view.size())),
                   [](QChar c) { return static_cast<char>(c.unicode()); });
}

FakerValue FakerValue::ownText(std::string_view utf8) {
    FakerValue out;
    char* const at = out.textRoom(utf8.size());
    // An empty view may have a null pointer, which memcpy must not be given.
    if (!utf8.empty()) {
        std::memcpy(at, utf8.data(), utf8.size());
    }
    return out;
}

char* FakerValue::textRoom(size_t size) {
    // Overwrites m_bits without freeing, so the value must not own anything yet. The caller has to
    // fill exactly size bytes of the room returned.
    if (size <= kShortText) {
        m_bits.small = Short{Kind::shortText, static_cast<quint8>(size), {}};
        return m_bits.small.chars;
    }
    // The length goes in front of the characters in the same allocation; utf8() reads it back from
    // there.
    char* const at = setWide(Kind::ownedText).owned = static_cast<char*>(::operator new(sizeof size + size));
    std::memcpy(at, &size, sizeof size);
    return at + sizeof size;
}

// Expects m_bits to be a copy of other's already, and turns those borrowed pointers into something
// this value owns or shares.
void FakerValue::copyHeld(const FakerValue& other) {
    switch (kind()) {
    case Kind::root:
        // Relaxed order is enough for the increment, because other keeps the document alive
        // meanwhile.
        m_bits.wide.document->owners.fetch_add(1, std::memory_order_relaxed);
        break;
    case Kind::list:
    case Kind::map: {
        m_bits = Bits{}; // nothing of its own until the copy is made
        Builder b(measure(other));
        *this = b.finish(fill(b, other));
        break;
    }
    default: // a text, inside a document or of its own
        // Without this the assignment below would free a text that other still owns.
        m_bits = Bits{};
        *this = ownText(other.utf8());
        break;
    }
}

void FakerValue::release() noexcept {
    // For the two owning kinds alone: whatever isn't an owned text is taken for a root, and its
    // document pointer is used.
    if (kind() == Kind::ownedText) {
        ::operator delete(m_bits.wide.owned);
    } else if (m_bits.wide.document->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete m_bits.wide.document;
    }
    // Leaves a none value, so nothing is freed a second time.
    m_bits = Bits{};
}

FakerValue& FakerValue::operator=(const FakerValue& other) {
    // The copy is finished before the old content goes. If copying throws, the value stays as it
    // was, and a value can be assigned a part of its own document.
    if (this != &other) {
        *this = FakerValue(other);
    }
    return *this;
}

FakerValue& FakerValue::operator=(FakerValue&& other) noexcept {
    if (this != &other) {
        // Relies on the order of the kinds: those that own memory come from ownedText on. A new
        // kind without memory of its own has to stand before it.
        if (kind() >= Kind::ownedText) {
            release();
        }
        m_bits = other.m_bits;
        // Emptying the source leaves one owner. A moved list or map part still points into its
        // document and doesn't keep it alive.
        other.m_bits = Bits{};
    }
    return *this;
}

// One shared value that member() and element() can return by reference when there is nothing to
// find.
const FakerValue& FakerValue::none() {
    static const FakerValue value{};
    return value;
}

QString FakerValue::text() const {
    return textOfUtf8(utf8());
}

// The view points into memory the value holds, and for a short text into the value itself, so it
// ends when the value is moved, changed or destroyed. What isn't a text gives an empty view.
std::string_view FakerValue::utf8() const {
    const FakerValue& v = held();
    switch (v.kind()) {
    case Kind::shortText:
        return {v.m_bits.small.chars, v.m_bits.small.size};
    case Kind::textPart:
        return {v.m_bits.wide.chars, v.m_bits.wide.size};
    case Kind::ownedText: {
        size_t size = 0;
        std::memcpy(&size, v.m_bits.wide.owned, sizeof size);
        return {v.m_bits.wide.owned + sizeof size, size};
    }
    default:
        return {};
    }
}

FakerNumber FakerValue::number() const {
    const Wide& w = held().m_bits.wide;
    switch (w.kind) {
    case Kind::integer:
        return FakerNumber{true, w.i, 0};
    case Kind::bigInteger:
        // Too large for qint64, so it comes as a double and may lose its last digits; toJson keeps
        // it exact.
        return FakerNumber{false, 0, static_cast<double>(w.u)};
    case Kind::real:
        return FakerNumber{false, 0, w.d};
    default:
        return FakerNumber{false, 0, 0.0};
    }
}

FakerDateTime FakerValue::date() const {
    const Wide& w = held().m_bits.wide;
    return w.kind == Kind::date ? FakerDateTime{w.i, w.flag} : FakerDateTime{};
}

size_t FakerValue::size() const {
    const Wide& w = held().m_bits.wide;
    // Counts elements or members; a text gives 0, whatever its length.
    return w.kind == Kind::list || w.kind == Kind::map ? w.size : 0;
}

const FakerValue& FakerValue::member(std::string_view name) const {
    const Wide& w = held().m_bits.wide;
    if (w.kind != Kind::map) {
        return none();
    }
    // Searches in stored order, so the cost grows with the number of members. The reference lives
    // as long as the document.
    for (size_t i = 0; i < w.size; ++i) {
        if (sameName(w.members[i].name(), name)) {
            return w.members[i].value;
        }
    }
    return none();
}

const FakerValue& FakerValue::element(size_t index) const {
    const Wide& w = held().m_bits.wide;
    return w.kind == Kind::list && index < w.size ? w.items[index] : none();
}

QString FakerValue::textForm() const {
    // Dates are handled first because toJson would give their ISO form instead of the one for
    // messages.
    if (isDate()) {
        return date().messageText();
    }
    return isText() ? text() : textFormOf(toJson());
}

Json FakerValue::toJson() const {
    const Wide& w = held().m_bits.wide;
    switch (w.kind) {
    case Kind::boolean:
        return Json(w.flag);
    case Kind::integer:
        // JSON parsing gives non-negative integers the unsigned type, so values built here get the
        // same type as parsed ones.
        return w.i >= 0 ? Json(static_cast<quint64>(w.i)) : Json(w.i);
    case Kind::bigInteger:
        return Json(w.u);
    case Kind::real:
        return Json(w.d);
    case Kind::shortText:
    case Kind::textPart:
    case Kind::ownedText:
        return Json(std::string(utf8()));
    case Kind::date:
        // JSON has no date type: after a round trip through it a date is a text.
        return Json(date().isoUtf8());
    case Kind::list: {
        Json out(Json::value_t::array);
        auto& items = out.get_ref<Json::array_t&>();
        items.reserve(w.size);
        for (size_t i = 0; i < w.size; ++i) {
            items.push_back(w.items[i].toJson());
        }
        return out;
    }
    case Kind::map: {
        Json out(Json::value_t::object);
        // Names are unique in a map: filled in order, no look-up per member.
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(w.size);
        for (size_t i = 0; i < w.size; ++i) {
            members.emplace_back(std::string(w.members[i].name()), w.members[i].value.toJson());
        }
        return out;
    }
    default:
        return Json(nullptr);
    }
}

void FakerValue::writeTo(JsonStreamWriter& writer) const {
    // Dates and texts go straight to the writer, which saves building a Json for them.
    if (isDate()) {
        writer.string(date().isoUtf8());
    } else if (isText()) {
        writer.string(utf8());
    } else {
        writer.value(toJson());
    }
}

FakerDocumentBuilder::FakerDocumentBuilder(size_t bytesHint)
    : m_document(std::make_unique<FakerValue::Document>()), m_nextBlock(std::max<size_t>(bytesHint, 64)) {
    // Zero bytes don't call for a block of their own, so this makes the first shared block in the
    // hinted size, at least 64 bytes.
    newBlock(0);
}

FakerDocumentBuilder::~FakerDocumentBuilder() = default;

void* FakerDocumentBuilder::newBlock(size_t bytes) {
    // The blocks come from plain operator new, whose alignment has to be enough for the values
    // placed in them.
    static_assert(alignof(FakerValue) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // What takes a good part of the next block gets one of its own; the current one goes on.
    const bool own = bytes > m_nextBlock / 4;
    // With a next block of 64 bytes, a request for 20 is above 16 and gets its own 20 bytes; one
    // for 10 starts a shared block with 54 bytes left.
    const size_t size = own ? bytes : m_nextBlock;
    auto* const block = static_cast<std::byte*>(::operator new(size));
    m_document->blocks.emplace_back(block);
    if (own) {
        return block;
    }
    m_next = block + bytes;
    m_left = size - bytes;
    // Doubling keeps the number of blocks small when the hint was too low.
    m_nextBlock = size * 2;
    return block;
}

quint32 FakerDocumentBuilder::checked(size_t size) {
    // Sizes are stored in 32 bits; a larger one throws instead of being cut short.
    if (size > std::numeric_limits<quint32>::max()) {
        throw std::length_error("more than a document holds");
    }
    return static_cast<quint32>(size);
}

FakerValue FakerDocumentBuilder::finish(FakerValue&& root) {
    const FakerValue::Kind kind = root.kind();
    if (kind == FakerValue::Kind::list || kind == FakerValue::Kind::map) {
        m_document->root = std::move(root);
        FakerValue out;
        // The document passes from the builder to the root value, so finish can be called once per
        // builder. The new root is one of the owners that release() counts down.
        out.setWide(FakerValue::Kind::root).document = m_document.release();
        return out;
    }
    return FakerValue(root); // a text of the document becomes one of its own
}

qsizetype utf16Length(std::string_view utf8) {
    const auto units = [](char ch) -> qsizetype {
        const auto c = static_cast<unsigned char>(ch);
        // Continuation bytes count nothing, so a character is counted at its first byte: the two
        // bytes of "é" give 1, a four-byte emoji gives 2. The text has to be valid UTF-8 for the
        // count to hold.
        if ((c & 0xC0) == 0x80) {
            return 0;
        }
        return c >= 0xF0 ? 2 : 1; // a four-byte sequence is a surrogate pair
    };
    qsizetype n = 0;
    size_t i = 0;
    // Eight ASCII bytes at a time: most texts of a body are ASCII.
    for (; i + 8 <= utf8.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy reads the word from whatever address it has, aligned or not.
        std::memcpy(&word, utf8.data() + i, sizeof word);
        // The mask picks the top bit of each of the eight bytes; with none set they are ASCII and
        // stand for eight units.
        if ((word & 0x8080808080808080ULL) == 0) {
            n += 8;
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) {
            n += units(utf8[k]);
        }
    }
    // Counts the last bytes, fewer than eight, one by one.
    for (; i < utf8.size(); ++i) {
        n += units(utf8[i]);
    }
    return n;
}

} // namespace velmora
