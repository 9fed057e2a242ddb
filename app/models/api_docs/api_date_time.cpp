/*
 * Reads, writes and converts date-times held as a date, the microseconds of that day and a UTC
 * flag. parse() and fromEpochMicros() work out a day and a microsecond count and pass them to the
 * constructor, which carries any excess into the date, so the stored count stays within one day.
 * UTC values are converted by plain day arithmetic, while local ones go through QDateTime, which
 * knows the system's time zone.
 */
#include "models/api_docs/api_date_time.h"

#include "models/api_docs/api_docs_clock.h"

#include <QTimeZone>

namespace velmora {

namespace {

constexpr qint64 kUnixEpochJulianDay = 2440588;

// Rounds down where C++ division rounds toward zero, so that the remainder is not negative for
// times before the epoch. For -1 microsecond and a day as divisor, a / b is 0 with remainder -1;
// the result becomes -1, which leaves 86,399,999,999 microseconds in the previous day.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// A small cursor over the text; every reader returns false without moving on a mismatch.
struct Cursor {
    QStringView text;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    // The zero returned at the end matches none of the characters asked for, so take() needs no
    // bounds check.
    char16_t peek() const { return atEnd() ? u'\0' : text[pos].unicode(); }
    bool take(char16_t c) {
        if (peek() == c) {
            ++pos;
            return true;
        }
        return false;
    }
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    // Counts the digits ahead without moving.
    int digitRun() const {
        qsizetype n = 0;
        while (pos + n < text.size() && isDigit(text[pos + n].unicode())) {
            ++n;
        }
        return static_cast<int>(n);
    }
    // Checks nothing itself: the caller must know that count digits follow, from digitRun() or a
    // test as in twoDigits().
    qint64 number(int count) {
        qint64 value = 0;
        for (int i = 0; i < count; ++i) {
            value = value * 10 + (text[pos + i].unicode() - u'0');
        }
        pos += count;
        return value;
    }
    bool twoDigits(qint64& out) {
        if (pos + 2 > text.size() || !isDigit(text[pos].unicode()) || !isDigit(text[pos + 1].unicode())) {
            return false;
        }
        out = number(2);
        return true;
    }
};

QString pad(qint64 value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

ApiDateTime::ApiDateTime(QDate date, qint64 microsOfDay, bool utc) : m_utc(utc) {
    const qint64 days = floorDiv(microsOfDay, kMicrosPerDay);
    // For 00:30+03:00 on 1 March 2025 parse() passes -9,000,000,000 microseconds: days is -1, the
    // date becomes 28 February and 77,400,000,000 remain, which is 21:30.
    m_date = date.addDays(days);
    m_microsOfDay = microsOfDay - days * kMicrosPerDay;
}

ApiDateTime ApiDateTime::fromEpochMicros(qint64 micros, bool utc) {
    if (utc) {
        const qint64 days = floorDiv(micros, kMicrosPerDay);
        return ApiDateTime(QDate::fromJulianDay(kUnixEpochJulianDay + days), micros - days * kMicrosPerDay,
                           true);
    }
    // QDateTime takes milliseconds, so the 0 to 999 microseconds below them are split off here and
    // added back to the time of day.
    const qint64 millis = floorDiv(micros, 1000);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
    const qint64 microsOfDay =
        static_cast<qint64>(local.time().msecsSinceStartOfDay()) * 1000 + (micros - millis * 1000);
    return ApiDateTime(local.date(), microsOfDay, false);
}

ApiDateTime ApiDateTime::nowLocal() {
    return fromEpochMicros(apiDocsNowMicros(), false);
}

std::optional<ApiDateTime> ApiDateTime::parse(QStringView text) {
    Cursor c{text};
    bool negativeYear = false;
    if (c.take(u'-')) {
        negativeYear = true;
    } else {
        c.take(u'+');
    }
    // The year has 4 to 6 digits; in the basic form ("20250301") the last four are month and day.
    int run = c.digitRun();
    int yearDigits = 0;
    // "2025-03-01" starts with a run of 4 and "20250301" with a run of 8, both giving a 4-digit
    // year. A run of 7 fits neither form and is refused.
    if (run >= 4 && run <= 6) {
        yearDigits = run;
    } else if (run >= 8 && run <= 10) {
        yearDigits = run - 4;
    } else {
        return std::nullopt;
    }
    qint64 year = c.number(yearDigits);
    if (negativeYear) {
        year = -year;
    }
    qint64 month = 0;
    qint64 day = 0;
    c.take(u'-');
    if (!c.twoDigits(month)) {
        return std::nullopt;
    }
    c.take(u'-');
    if (!c.twoDigits(day)) {
        return std::nullopt;
    }
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    // Refuses days that do not exist, such as 30 February, and the year 0, which QDate does not
    // have.
    if (!date.isValid()) {
        return std::nullopt;
    }
    qint64 hour = 0;
    qint64 minute = 0;
    qint64 second = 0;
    qint64 micros = 0;
    bool utc = false;
    qint64 offsetMinutes = 0;
    if (c.take(u'T') || c.take(u' ')) {
        if (!c.twoDigits(hour)) {
            return std::nullopt;
        }
        // Minutes and seconds are optional, as is the colon before them. On a mismatch the colon
        // is given back, so "14:" fails the end test below.
        const auto timePart = [&](qint64& out) {
            const qsizetype start = c.pos;
            c.take(u':');
            if (c.twoDigits(out)) {
                return true;
            }
            c.pos = start;
            return false;
        };
        if (timePart(minute) && timePart(second) && (c.peek() == u'.' || c.peek() == u',')) {
            ++c.pos;
            const int digits = c.digitRun();
            if (digits == 0) {
                return std::nullopt;
            }
            // Digits past the microsecond are cut off.
            const int kept = digits < 6 ? digits : 6;
            micros = c.number(kept);
            // Scales a short fraction up to microseconds: ".5" is read as 5 and becomes 500,000.
            for (int i = kept; i < 6; ++i) {
                micros *= 10;
            }
            c.pos += digits - kept;
        }
        const qsizetype zoneStart = c.pos;
        c.take(u' ');
        if (c.take(u'Z') || c.take(u'z')) {
            utc = true;
        } else if (c.peek() == u'+' || c.peek() == u'-') {
            const bool negative = c.peek() == u'-';
            ++c.pos;
            qint64 offHours = 0;
            qint64 offMinutes = 0;
            if (!c.twoDigits(offHours)) {
                return std::nullopt;
            }
            const qsizetype beforeMinutes = c.pos;
            c.take(u':');
            if (!c.twoDigits(offMinutes)) {
                c.pos = beforeMinutes;
            }
            if (offMinutes > 59) {
                return std::nullopt;
            }
            offsetMinutes = (offHours * 60 + offMinutes) * (negative ? -1 : 1);
            utc = true;
        } else {
            // Gives back a space that no zone followed, so that trailing text is refused at the
            // end.
            c.pos = zoneStart;
        }
        // twoDigits() accepts anything up to 99, so the ranges are checked here; a leap second of
        // 60 is refused.
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
    }
    if (!c.atEnd()) {
        return std::nullopt;
    }
    // Subtracting the offset gives UTC: 14:05+03:00 becomes 845 - 180 = 665 minutes, or 11:05. The
    // sum may fall outside the day, and the constructor then moves the date.
    const qint64 microsOfDay = ((hour * 60 + minute - offsetMinutes) * 60 + second) * 1'000'000 + micros;
    return ApiDateTime(date, microsOfDay, utc);
}

QString ApiDateTime::toIsoString() const {
    const qint64 year = m_date.year();
    QString text;
    if (year >= 0 && year <= 9999) {
        text = pad(year, 4);
    } else {
        // The sign is written apart from the padded digits, and parse() reads this form back: the
        // year 12025 becomes "+012025".
        text = (year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(year < 0 ? -year : year, 6);
    }
    text += QLatin1Char('-') + pad(m_date.month(), 2) + QLatin1Char('-') + pad(m_date.day(), 2) +
            QLatin1Char('T') + pad(hour(), 2) + QLatin1Char(':') + pad(minute(), 2) + QLatin1Char(':') +
            pad(second(), 2) + QLatin1Char('.') + pad(microsecond() / 1000, 3);
    // Three more digits are added only when needed: 120,000 microseconds give ".120" and 123,456
    // give ".123456".
    if (microsecond() % 1000 != 0) {
        text += pad(microsecond() % 1000, 3);
    }
    if (m_utc) {
        text += QLatin1Char('Z');
    }
    return text;
}

QDateTime ApiDateTime::toQDateTime() const {
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(m_microsOfDay / 1000));
    return m_utc ? QDateTime(m_date, time, QTimeZone::utc()) : QDateTime(m_date, time, Qt::LocalTime);
}

qint64 ApiDateTime::toEpochMicros() const {
    if (m_utc) {
        return (m_date.toJulianDay() - kUnixEpochJulianDay) * kMicrosPerDay + m_microsOfDay;
    }
    // QDateTime drops the microseconds below a millisecond, so they are added back from the stored
    // count.
    return toQDateTime().toMSecsSinceEpoch() * 1000 + m_microsOfDay % 1000;
}

} // namespace velmora
