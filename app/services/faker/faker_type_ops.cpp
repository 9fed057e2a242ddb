/*
 * Makes, checks and reads the values of faker rules, one small function per job, in three groups.
 * Generators draw a value from a rule's settings, validators return nothing when a value fits and
 * the message for the client when it does not, and parsers turn a text into a typed value or
 * nothing. They keep no state of their own: the random source, the clock, the resolved bounds and
 * the pattern steps of a request come from the FakerEvalContext passed in. Draws advance that
 * random source, so changing their number or order changes what a given seed produces.
 */
#include "services/faker/faker_type_ops.h"

#include "models/whole_number.h"
#include "platform/json/json_utf8.h"
#include "platform/regex/js_regex.h"
#include "platform/text/hex_digit.h"
#include "services/faker/faker_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmora::faker_ops {

namespace {

// The two units differ: a day is in microseconds, while the year (365 days) is in milliseconds and
// is multiplied by 1000 where microseconds are needed.
constexpr qint64 kDayMicros = 86'400'000'000LL;
constexpr qint64 kYearMillis = 31'536'000'000LL;

// Casting a floating value outside the range of qint64 is undefined, so both ends are caught
// before the cast. The cast itself drops the fraction towards zero; randomInt therefore applies
// ceil or floor first.
qint64 clampToInt(long double v) {
    if (v >= 9223372036854775807.0L) {
        return std::numeric_limits<qint64>::max();
    }
    if (v <= -9223372036854775808.0L) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(v);
}

// Integer division rounds towards zero, which is the wrong way for times before 1970. The
// correction makes it a floor: -1500 gives -1 - 1 = -2, while -2000 has no remainder and stays -2.
qint64 floorMillis(qint64 micros) {
    return micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
}

// Date sums are done in long double and may leave the supported dates; they are pulled back to the
// limit before the cast to an integer.
qint64 clampDate(long double micros) {
    return static_cast<qint64>(
        std::clamp<long double>(micros, -kFakerDateLimitMicros, kFakerDateLimitMicros));
}

QString hexDigits(FakerEvalContext& ctx, int count) {
    static const char16_t digits[] = u"0123456789abcdef";
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out += QChar(digits[ctx.random().below(16)]);
    }
    return out;
}

QString decimalDigits(FakerEvalContext& ctx, int count) {
    QString out;
    for (int i = 0; i < count; ++i) {
        out += QChar(static_cast<char16_t>(u'0' + ctx.random().below(10)));
    }
    return out;
}

// A text's UTF-16 for a search: a short ASCII text is widened on the stack, any other decoded.
class Utf16Text {
public:
    explicit Utf16Text(std::string_view utf8) {
        // ASCII bytes map one to one to UTF-16 units, so widening each byte is enough. A single
        // byte from 0x80 up, or more than 256 bytes, sends the whole text through the decoder.
        const bool ascii = utf8.size() <= kInline && std::all_of(utf8.begin(), utf8.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x80;
                           });
        if (ascii) {
            std::copy(utf8.begin(), utf8.end(), m_inline.begin());
            m_view = QStringView(m_inline.data(), static_cast<qsizetype>(utf8.size()));
        } else {
            m_decoded = textOfUtf8(utf8);
            m_view = m_decoded;
        }
    }
    // The view points into this object, at its inline buffer or its decoded text, so it must not
    // outlive the object. A copy of the object would also still view the inline buffer of the
    // first one.
    QStringView view() const { return m_view; }

private:
    static constexpr size_t kInline = 256;
    std::array<char16_t, kInline> m_inline;
    QString m_decoded;
    QStringView m_view;
};

std::optional<QString> numberRangeError(const FakerNumber& value, FakerEvalContext& ctx,
                                        const FakerRulePlan& plan) {
    if (const auto min = plan.min.number(ctx); min && value.value() < min->value()) {
        return QStringLiteral("должно быть >= ") + min->text();
    }
    if (const auto max = plan.max.number(ctx); max && value.value() > max->value()) {
        return QStringLiteral("должно быть <= ") + max->text();
    }
    return std::nullopt;
}

// ECMAScript's white space and line terminators, what "\\s" is in the formats' patterns.
bool isJsSpace(char16_t c) {
    // Below U+00A0 just the space and the run from tab to carriage return (9 to 13) count. U+0085
    // is not white space in ECMAScript, unlike in Unicode's own list.
    if (c < 0xa0) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    }
    switch (c) {
    case u'\u00a0':
    case u'\u1680':
    case u'\u2028':
    case u'\u2029':
    case u'\u202f':
    case u'\u205f':
    case u'\u3000':
    case u'\ufeff':
        return true;
    default:
        return c >= u'\u2000' && c <= u'\u200a';
    }
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The formats are read by hand, as their patterns would read them, in one pass and without the
// pattern engine's steps:
//   uuid   ^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$
//   email  ^[^@\s]+@[^@\s]+\.[^@\s]+$
//   url    ^https?://[^\s]+$
//   ipv4   ^((25[0-5]|2[0-4]\d|1?\d?\d)\.){3}(25[0-5]|2[0-4]\d|1?\d?\d)$
bool readsAsUuid(QStringView t) {
    // 32 hex digits and 4 dashes. Fixing the length first lets the loop test places alone; the
    // version and variant digits are not looked at.
    if (t.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != u'-' : hexDigitValue(t[i].unicode()) < 0) {
            return false;
        }
    }
    return true;
}

bool readsAsEmail(QStringView t) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        // A second @ ends the reading at once, so after the loop everything past the place found
        // is free of @ and white space.
        if (isJsSpace(c) || (c == u'@' && at >= 0)) {
            return false;
        }
        if (c == u'@') {
            at = i;
        }
    }
    // Covers both no @ at all (-1) and an @ with nothing before it (0).
    if (at < 1) {
        return false;
    }
    // A dot in the domain with something on either side.
    const QStringView domain = t.sliced(at + 1);
    // The first and last characters are cut off before looking for the dot, as neither can be the
    // separating one: "a.b" leaves "." and passes, ".ru" leaves "r" and fails. The size test must
    // come first, or the cut could ask for a negative length.
    return domain.size() >= 3 && domain.sliced(1, domain.size() - 2).contains(u'.');
}

bool readsAsUrl(QStringView t) {
    qsizetype rest = 0;
    if (t.startsWith(u"http://")) {
        rest = 7;
    } else if (t.startsWith(u"https://")) {
        rest = 8;
    } else {
        return false;
    }
    if (t.size() == rest) {
        return false;
    }
    return std::none_of(t.begin() + rest, t.end(), [](QChar c) { return isJsSpace(c.unicode()); });
}

bool readsAsOctet(QStringView p) {
    if (p.isEmpty() || p.size() > 3 ||
        !std::all_of(p.begin(), p.end(), [](QChar c) { return isDigit(c.unicode()); })) {
        return false;
    }
    // One or two digits are at most 99, and a leading zero such as "07" is allowed here, as in the
    // pattern.
    if (p.size() < 3) {
        return true;
    }
    // Three digits must read 100 to 255: "249" passes by its second digit, "255" by its third,
    // while "256" and "099" fail.
    return p[0] == u'1' || (p[0] == u'2' && (p[1] < u'5' || (p[1] == u'5' && p[2] <= u'5')));
}

bool readsAsIpv4(QStringView t) {
    int parts = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype dot = t.indexOf(u'.', start);
        const qsizetype end = dot < 0 ? t.size() : dot;
        // An empty piece is no octet, so "1..2.3" and a trailing dot, as in "1.2.3.4.", are
        // refused here. A fifth piece stops the loop without reading the rest.
        if (!readsAsOctet(t.sliced(start, end - start)) || ++parts > 4) {
            return false;
        }
        if (dot < 0) {
            return parts == 4;
        }
        start = dot + 1;
    }
}

// The shared body of the format validators: a value that is no text gets the same message as a
// badly formed one. The type is tested before the UTF-8 is taken, and the temporary Utf16Text
// lives until the condition is evaluated, so the view given to the reader stays valid.
std::optional<QString> formatError(const FakerValue& v, const JsRegex::StepBudget& steps,
                                   bool (*reads)(QStringView), const char* message) {
    // Once a request has spent its pattern steps, a format's search failed and the value was
    // refused; it still is.
    if (v.isText() && !steps.spent() && reads(Utf16Text(v.utf8()).view())) {
        return std::nullopt;
    }
    return QString::fromUtf8(message);
}

} // namespace

// --- generators -------------------------------------------------------------------------------

FakerValue randomInt(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    // Without a min the range starts at 1, and without a max it ends 100 above the low bound.
    const long double lowBound = ctx.numberOf(rule.min).value_or(FakerNumber{true, 1, 0}).value();
    const auto max = ctx.numberOf(rule.max);
    const long double highBound = max ? max->value() : lowBound + 100;
    // Bounds are rounded inwards, so a fractional range yields whole numbers inside it: 1.2 to 3.8
    // becomes 2 to 3. If the range is empty or a single number, the low bound is returned without
    // a draw.
    const qint64 low = clampToInt(std::ceil(lowBound));
    const qint64 high = clampToInt(std::floor(highBound));
    return FakerValue::integer(low < high ? ctx.random().between(low, high) : low);
}

FakerValue randomDouble(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    const auto min = ctx.numberOf(rule.min);
    const double low = min ? static_cast<double>(min->value()) : 1.0;
    const auto max = ctx.numberOf(rule.max);
    // The default top is 1000, but at least one above the low bound, so that a min of 5000 still
    // has room: 5000 to 5001. A max that is not above the min gives a span of 1 instead.
    const double high = max ? static_cast<double>(max->value()) : std::max(low + 1, 1000.0);
    const double span = high > low ? high - low : 1;
    const double v = low + ctx.random().unit() * span;
    // Two decimals are kept. Multiplying a huge value by 100 can overflow to infinity, which JSON
    // cannot hold, so the unrounded value is used then.
    const double rounded = std::round(v * 100) / 100;
    return FakerValue::real(std::isfinite(rounded) ? rounded : v);
}

FakerValue lorem(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    // The format "paragraph" gives three sentences and any other a single one; a random word
    // stands in when the text comes back empty.
    const QString text = rule.format == QStringLiteral("paragraph") ? ctx.fakeData().loremSentences(3)
                                                                    : ctx.fakeData().loremSentence();
    return FakerValue(text.isEmpty() ? randomWord(ctx) : text);
}

FakerValue randomBool(FakerEvalContext& ctx, const FakerFieldRule&) {
    return FakerValue::boolean(ctx.random().coin());
}

// A version 4 UUID: the third group starts with a fixed 4 and the fourth with one of 8, 9, a or b,
// which marks the variant. Each statement makes one draw call, so the order of the draws is fixed.
FakerValue randomUuid(FakerEvalContext& ctx, const FakerFieldRule&) {
    static const char16_t variants[] = u"89ab";
    QString out = hexDigits(ctx, 8) + u'-';
    out += hexDigits(ctx, 4) + QStringLiteral("-4");
    out += hexDigits(ctx, 3) + u'-';
    out += QChar(variants[ctx.random().below(4)]);
    out += hexDigits(ctx, 3) + u'-';
    out += hexDigits(ctx, 12);
    return FakerValue(out);
}

FakerValue randomDate(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    const qint64 now = ctx.nowMicros();
    const auto min = ctx.dateOf(rule.min);
    const auto max = ctx.dateOf(rule.max);
    // Without bounds the date falls within the year before now.
    const qint64 lowMicros = min ? min->micros : now - kYearMillis * 1000;
    const qint64 low = floorMillis(lowMicros);
    const qint64 high = floorMillis(max ? max->micros : now);
    // The span is drawn in whole milliseconds and added to the low bound, which keeps its microseconds.
    const quint64 offset =
        low < high ? ctx.random().below(static_cast<quint64>(high) - static_cast<quint64>(low)) : 0;
    const long double result = static_cast<long double>(lowMicros) + static_cast<long double>(offset) * 1000;
    return FakerValue(Json(FakerDateTime{clampDate(result), true}.isoUtf8()));
}

FakerValue randomTimestamp(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    const qint64 now = floorMillis(ctx.nowMicros());
    const qint64 low = ctx.intOf(rule.min).value_or(now - kYearMillis);
    const qint64 high = ctx.intOf(rule.max).value_or(now);
    if (low >= high) {
        return FakerValue::integer(low);
    }
    // The distance between two qint64 values may not fit in a qint64, so it is taken unsigned, and
    // the sum below wraps back to the right signed value. The high bound itself is not drawn.
    const quint64 offset = ctx.random().below(static_cast<quint64>(high) - static_cast<quint64>(low));
    return FakerValue::integer(static_cast<qint64>(static_cast<quint64>(low) + offset));
}

FakerValue enumPick(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    // An empty list has nothing to index, so a random word is given instead of drawing below 0.
    if (rule.enumValues.isEmpty()) {
        return FakerValue(randomWord(ctx));
    }
    return FakerValue(rule.enumValues[static_cast<qsizetype>(ctx.random().below(rule.enumValues.size()))]);
}

FakerValue fixedOrWord(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    return FakerValue(rule.value ? *rule.value : randomWord(ctx));
}

namespace {
// Here max is a number of days, not a date, and min is not read. With max 7 the shift is 0 to 6
// whole days, keeping the time of day; zero or a negative max gives the present moment. The
// product is in long double because a large day count times the microseconds of a day would
// overflow an integer.
FakerValue daysFromNow(FakerEvalContext& ctx, const FakerFieldRule& rule, int direction) {
    const qint64 days = ctx.intOf(rule.max).value_or(365);
    const quint64 n = days > 0 ? ctx.random().below(static_cast<quint64>(days)) : 0;
    const long double t = static_cast<long double>(ctx.nowMicros()) +
                          direction * static_cast<long double>(n) * static_cast<long double>(kDayMicros);
    return FakerValue(Json(FakerDateTime{clampDate(t), true}.isoUtf8()));
}
} // namespace

FakerValue daysBack(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    return daysFromNow(ctx, rule, -1);
}
FakerValue daysAhead(FakerEvalContext& ctx, const FakerFieldRule& rule) {
    return daysFromNow(ctx, rule, 1);
}

FakerValue hexColour(FakerEvalContext& ctx, const FakerFieldRule&) {
    // Padding to six hex digits keeps small numbers a full colour: 255 becomes #0000FF.
    return FakerValue(
        u'#' +
        QStringLiteral("%1").arg(ctx.random().between(0, 16'777'214), 6, 16, QLatin1Char('0')).toUpper());
}

FakerValue phone(FakerEvalContext& ctx, const FakerFieldRule&) {
    QString out = QStringLiteral("+7 (") + decimalDigits(ctx, 3) + QStringLiteral(") ");
    out += decimalDigits(ctx, 3) + u'-';
    out += decimalDigits(ctx, 2) + u'-';
    out += decimalDigits(ctx, 2);
    return FakerValue(out);
}

// Eight lowercase Latin letters, also the fallback of the generators here that have no text of
// their own to give.
QString randomWord(FakerEvalContext& ctx) {
    QString out;
    out.reserve(8);
    for (int i = 0; i < 8; ++i) {
        out += QChar(static_cast<char16_t>(u'a' + ctx.random().below(26)));
    }
    return out;
}

// --- validators -------------------------------------------------------------------------------

std::optional<QString> integerRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan) {
    if (!v.isInt()) {
        return QStringLiteral("должно быть целым числом");
    }
    return numberRangeError(v.number(), ctx, plan);
}

std::optional<QString> numberRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan) {
    if (!v.isNumber()) {
        return QStringLiteral("должно быть числом");
    }
    return numberRangeError(v.number(), ctx, plan);
}

std::optional<QString> timestampRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan) {
    // Takes any integer, with bounds compared as plain numbers of milliseconds rather than parsed
    // as dates.
    if (!v.isInt()) {
        return QStringLiteral("должно быть числом (мс)");
    }
    return numberRangeError(v.number(), ctx, plan);
}

// The length checks come before the pattern, so a text of the wrong length spends none of the
// request's pattern steps. Those steps are shared by the whole request, and once they are spent
// formatError refuses values too.
std::optional<QString> textLength(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan) {
    if (!v.isText()) {
        return QStringLiteral("должно быть строкой");
    }
    const FakerFieldRule& rule = *plan.rule;
    const std::string_view utf8 = v.utf8();
    // Length is counted in UTF-16 units, as in JavaScript: a character outside the basic plane,
    // such as most emoji, counts as 2.
    const qsizetype length = utf16Length(utf8);
    // An exact length does not replace min and max; a rule with all three must satisfy each.
    if (rule.length && *rule.length != length) {
        return QStringLiteral("длина должна быть ") + QString::number(*rule.length);
    }
    if (const auto min = plan.min.integer(ctx); min && length < *min) {
        return QStringLiteral("длина должна быть >= ") + QString::number(*min);
    }
    if (const auto max = plan.max.integer(ctx); max && length > *max) {
        return QStringLiteral("длина должна быть <= ") + QString::number(*max);
    }
    // An invalid pattern, and a search that hits its limits, count as a match.
    if (plan.pattern &&
        plan.pattern->search(Utf16Text(utf8).view(), ctx.regexSteps()) == JsRegex::Result::NotFound) {
        return QStringLiteral("не соответствует шаблону");
    }
    return std::nullopt;
}

std::optional<QString> booleanCheck(const FakerValue& v, FakerEvalContext&, const FakerRulePlan&) {
    if (!v.isBool()) {
        return QStringLiteral("должно быть true или false");
    }
    return std::nullopt;
}

std::optional<QString> dateRange(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan& plan) {
    std::optional<FakerDateTime> date;
    // A value that parseDate already turned into a date is used as it is; anything else is parsed
    // from its text form.
    if (v.isDate()) {
        date = v.date();
    } else {
        date = parseFakerDate(v.isNone() ? QString() : v.textForm());
    }
    if (!date) {
        return QStringLiteral("должно быть датой");
    }
    // Bounds are inclusive and compared in microseconds, so a date equal to the min passes.
    if (const auto min = plan.min.date(ctx); min && date->micros < min->micros) {
        return QStringLiteral("должно быть не раньше ") + min->messageText();
    }
    if (const auto max = plan.max.date(ctx); max && date->micros > max->micros) {
        return QStringLiteral("должно быть не позже ") + max->messageText();
    }
    return std::nullopt;
}

// A rule without a value list accepts everything. The refusal lists the entries in the rule's
// order.
std::optional<QString> enumError(const FakerValue& v, const FakerRulePlan& plan) {
    const QList<QString>& values = plan.rule->enumValues;
    if (values.isEmpty()) {
        return std::nullopt;
    }
    // A text is mostly one of the entries as it came: found without making a text of it.
    if (v.isText()) {
        const std::string_view utf8 = v.utf8();
        if (std::find(plan.enumUtf8.begin(), plan.enumUtf8.end(), utf8) != plan.enumUtf8.end()) {
            return std::nullopt;
        }
    }
    // The slower comparison still has work to do: it compares values that are not texts by their
    // text form, and covers entries that UTF-8 cannot hold exactly (an unpaired surrogate), which
    // are absent from enumUtf8.
    if (values.contains(v.textForm())) {
        return std::nullopt;
    }
    return QStringLiteral("допустимые значения: ") + QStringList(values).join(QStringLiteral(", "));
}

std::optional<QString> enumCheck(const FakerValue& v, FakerEvalContext&, const FakerRulePlan& plan) {
    return enumError(v, plan);
}

std::optional<QString> uuidFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan&) {
    return formatError(v, ctx.regexSteps(), readsAsUuid, "неверный формат UUID");
}

std::optional<QString> emailFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan&) {
    return formatError(v, ctx.regexSteps(), readsAsEmail, "неверный формат email");
}

std::optional<QString> urlFormat(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan&) {
    return formatError(v, ctx.regexSteps(), readsAsUrl, "неверный формат URL");
}

std::optional<QString> ipv4Format(const FakerValue& v, FakerEvalContext& ctx, const FakerRulePlan&) {
    return formatError(v, ctx.regexSteps(), readsAsIpv4, "неверный формат IPv4");
}

// --- parsers ----------------------------------------------------------------------------------

std::optional<FakerValue> parseInteger(const QString& text, FakerEvalContext& ctx, const FakerFieldRule&) {
    // References in the text are filled in before it is read, so what must be a whole number is
    // the result, not the text as written.
    const auto i = parseWholeNumber(ctx.interpolate(text));
    return i ? std::optional<FakerValue>(FakerValue::integer(*i)) : std::nullopt;
}

std::optional<FakerValue> parseNumber(const QString& text, FakerEvalContext& ctx, const FakerFieldRule&) {
    const auto n = parseFakerNumber(ctx.interpolate(text));
    if (!n) {
        return std::nullopt;
    }
    // Whole numbers stay integers, since a double holds them exactly just up to 2^53.
    return n->isInt ? FakerValue::integer(n->i) : FakerValue::real(n->d);
}

std::optional<FakerValue> parseDate(const QString& text, FakerEvalContext& ctx, const FakerFieldRule&) {
    // Trimmed after the references are filled in, so spaces that came with a referenced value go
    // too.
    const auto d = parseFakerDate(ctx.interpolate(text).trimmed());
    return d ? std::optional<FakerValue>(FakerValue(*d)) : std::nullopt;
}

std::optional<FakerValue> parseBoolean(const QString& text, FakerEvalContext&, const FakerFieldRule&) {
    // Case and outer spaces do not matter, so " YES " is true. Unlike the parsers above, this one
    // fills in no references. Any other word, or a number such as "2", gives nothing rather than a
    // guess.
    const QString t = text.trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"on") {
        return FakerValue::boolean(true);
    }
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off") {
        return FakerValue::boolean(false);
    }
    return std::nullopt;
}

std::optional<FakerValue> parseAsIs(const QString& text, FakerEvalContext&, const FakerFieldRule&) {
    // Hands the text on unchanged, without trimming or filling in references, and so cannot fail.
    return FakerValue(text);
}

} // namespace velmora::faker_ops
