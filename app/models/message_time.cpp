/*
 * Turns a JSON timestamp into milliseconds since the epoch and such a moment into a label.
 * readTimestamp tries the number forms first, then an integer in a text, then an ISO date through
 * Cursor, and falls back to the reading's current time. The parsers report failure as an empty
 * optional, so the fallback is decided in one place. The zone matters only for ISO texts without
 * an offset and for labels.
 */
#include "models/message_time.h"

#include "models/text_form.h"
#include "platform/text/hex_digit.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Dates beyond this many milliseconds from the epoch have no calendar form in the service's
// runtime; we keep the same bound so labels never show an absurd year.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000LL;

// Accepts the whole text or nothing: blanks, a lone sign or trailing characters fail. A sign is
// allowed for decimals only, so "-0x10" stops at the "x".
std::optional<qint64> parseInteger(QStringView text) {
    if (text.startsWith(QLatin1String("0x"))) {
        const QStringView digits = text.mid(2);
        if (digits.isEmpty()) {
            return std::nullopt;
        }
        qint64 value = 0;
        for (QChar c : digits) {
            const int d = hexDigitValue(c.unicode());
            // Tested before multiplying, since signed overflow is undefined. 0x7fffffffffffffff
            // just passes, while the last digit of 0x8000000000000000 fails.
            if (d < 0 || value > (std::numeric_limits<qint64>::max() - d) / 16) {
                return std::nullopt;
            }
            value = value * 16 + d;
        }
        return value;
    }
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulate negatively so that the minimum value fits.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        const int d = c.unicode() - '0';
        // The same check toward the minimum: after 922337203685477580 a last digit of 8 still fits
        // and a 9 does not.
        if (value < (std::numeric_limits<qint64>::min() + d) / 10) {
            return std::nullopt;
        }
        value = value * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is refused without a
        // minus sign and accepted with one.
        if (value == std::numeric_limits<qint64>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

// A reading position in a text it does not own, so the text must outlive it. A failed take or
// digits leaves the position where it was, which lets the parser try one form after another.
class Cursor {
public:
    explicit Cursor(QStringView text) : m_text(text) {}
    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end this is the null character, which equals none of the characters the parser asks
    // for, so take needs no end check of its own.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }
    bool take(QChar c) {
        if (peek() == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Exactly n decimal digits.
    std::optional<int> digits(int n) {
        if (m_pos + n > m_text.size()) {
            return std::nullopt;
        }
        int value = 0;
        for (int k = 0; k < n; ++k) {
            const QChar c = m_text[m_pos + k];
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
            value = value * 10 + (c.unicode() - '0');
        }
        m_pos += n;
        return value;
    }
    bool nextIsDigit() const { return !atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('9'); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

TimeReading TimeReading::of(const Clock& clock) {
    return {clock.wallMs(), std::nullopt};
}

QTimeZone TimeReading::zoneOrSystem() const {
    return zone ? *zone : QTimeZone::systemTimeZone();
}

// Reads from left to right and gives up at the first part that does not fit. A date alone skips
// the whole time block and means midnight in the given zone.
std::optional<qint64> parseIsoDateTime(QStringView text, const QTimeZone& zone) {
    Cursor in(text);
    const auto year = in.digits(4);
    if (!year || !in.take(QLatin1Char('-'))) {
        return std::nullopt;
    }
    const auto month = in.digits(2);
    if (!month || !in.take(QLatin1Char('-'))) {
        return std::nullopt;
    }
    const auto day = in.digits(2);
    if (!day) {
        return std::nullopt;
    }
    // The digits alone would let 2024-02-30 through; the calendar check refuses it.
    const QDate date(*year, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0, millis = 0;
    std::optional<int> offsetSeconds;
    if (!in.atEnd()) {
        if (!in.take(QLatin1Char('T')) && !in.take(QLatin1Char(' '))) {
            return std::nullopt;
        }
        const auto h = in.digits(2);
        if (!h || !in.take(QLatin1Char(':'))) {
            return std::nullopt;
        }
        const auto m = in.digits(2);
        if (!m) {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
        if (in.take(QLatin1Char(':'))) {
            const auto s = in.digits(2);
            if (!s) {
                return std::nullopt;
            }
            second = *s;
            if (in.take(QLatin1Char('.')) || in.take(QLatin1Char(','))) {
                if (!in.nextIsDigit()) {
                    return std::nullopt;
                }
                // Digits past the millisecond are cut: the moment moves toward the past.
                int scale = 100;
                // The scale gives each digit its place: ".5" is 500 ms, and ".1239" adds 100, 20
                // and 3, after which the scale is 0 and further digits are read without effect.
                while (in.nextIsDigit()) {
                    const int d = *in.digits(1);
                    millis += d * scale;
                    scale /= 10;
                }
            }
        }
        // Neither 24:00 nor a leap second written as 60 is accepted.
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        if (in.take(QLatin1Char('Z')) || in.take(QLatin1Char('z'))) {
            offsetSeconds = 0;
        } else if (in.peek() == QLatin1Char('+') || in.peek() == QLatin1Char('-')) {
            const int sign = in.take(QLatin1Char('-')) ? -1 : 1;
            in.take(QLatin1Char('+'));
            const auto oh = in.digits(2);
            if (!oh) {
                return std::nullopt;
            }
            int om = 0;
            // The minutes and their colon are optional, so "+05", "+0530" and "+05:30" are all
            // read.
            if (!in.atEnd()) {
                in.take(QLatin1Char(':'));
                const auto m2 = in.digits(2);
                if (!m2) {
                    return std::nullopt;
                }
                om = *m2;
            }
            if (*oh > 23 || om > 59) {
                return std::nullopt;
            }
            offsetSeconds = sign * (*oh * 3600 + om * 60);
        }
        // Whatever follows the time or the offset makes the whole text unreadable rather than
        // being ignored.
        if (!in.atEnd()) {
            return std::nullopt;
        }
    }
    const QTime time(hour, minute, second, millis);
    if (offsetSeconds) {
        const QDateTime utc(date, time, QTimeZone::utc());
        // The time was taken as if it were UTC, so the offset is subtracted: 12:00+03:00 becomes
        // 09:00 UTC. The product is widened to 64 bits first, because 23 hours in milliseconds are
        // close to the 32-bit range.
        return utc.toMSecsSinceEpoch() - qint64(*offsetSeconds) * 1000;
    }
    const QDateTime local(date, time, zone);
    // An invalid zone makes the date-time invalid too.
    if (!local.isValid()) {
        return std::nullopt;
    }
    return local.toMSecsSinceEpoch();
}

qint64 readTimestamp(const Json& value, const TimeReading& clock) {
    if (isJsonInteger(value)) {
        return value.get<std::int64_t>();
    }
    if (value.is_number()) {
        // The upper bound is exclusive because 2^63 itself does not fit while -2^63 does. The
        // check must precede the cast, which is undefined for values out of range.
        const double t = std::trunc(value.get<double>());
        // Out of the 64-bit range (a huge unsigned integer or real): unreadable, so now.
        if (std::isfinite(t) && t >= -9.2233720368547758e18 && t < 9.2233720368547758e18) {
            return static_cast<qint64>(t);
        }
        return clock.nowMs;
    }
    if (value.is_string()) {
        const QString text = jsonString(value);
        // The integer form goes first, so the text "2024" means 2024 milliseconds after the epoch
        // and not a year.
        if (const auto n = parseInteger(text)) {
            return *n;
        }
        if (const auto ms = parseIsoDateTime(text, clock.zoneOrSystem())) {
            return *ms;
        }
    }
    return clock.nowMs;
}

QString formatTimeLabel(qint64 timestampMs, const TimeReading& clock) {
    if (timestampMs > kMaxDateMs || timestampMs < -kMaxDateMs) {
        return QString();
    }
    // Both moments are converted with one zone, so the comparison of days is consistent and the
    // slow look-up happens once.
    const QTimeZone zone = clock.zoneOrSystem();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timestampMs, zone);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMs, zone);
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QTime t = at.time();
    // The same moment reads "15:04:05" on its own day and "2.1.2024 15:04" on another; day and
    // month are not padded, hours and minutes are.
    if (at.date() == now.date()) {
        return two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
    }
    const QDate d = at.date();
    return QString::number(d.day()) + QLatin1Char('.') + QString::number(d.month()) + QLatin1Char('.') +
           QString::number(d.year()) + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

} // namespace velmora
