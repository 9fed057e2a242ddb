/*
 * Evaluates the expressions and bounds of a faked reply against one request. resolve() maps an
 * expression to a path parameter, a query argument, a header, a part of the body or a plain
 * request field, and interpolate() uses it to fill the "{...}" references in a text. numberOf(),
 * intOf() and dateOf() parse the interpolated text of a bound. A name that leads nowhere yields
 * none rather than an error, whereas the budget throws once a limit is passed. Lower-cased headers
 * and numbers without references are worked out on first use and kept in the context.
 */
#include "services/faker/faker_context.h"

#include "models/whole_number.h"

#include <QStringList>

#include <chrono>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

Json mapJson(const OrderedStringMap& map) {
    Json out = Json::object();
    for (const auto& [k, v] : map) {
        out[k.toStdString()] = v.toStdString();
    }
    return out;
}

// One text of a string map, or the whole map with no keys (none given); a further key names
// nothing.
FakerValue digMap(const OrderedStringMap& map, std::optional<QStringView> keys) {
    if (!keys) {
        return FakerValue(mapJson(map));
    }
    // The map is one level deep: "query.a.b" gives none, even if the request has an argument named
    // "a.b".
    if (keys->contains(u'.')) {
        return {};
    }
    const QString* v = map.find(*keys);
    return v != nullptr ? FakerValue(*v) : FakerValue();
}

// What the keys name inside the body, as a value of its own.
FakerValue digBody(const FakerValue& root, const QStringList& keys) {
    // Walks by pointer, so the levels on the way are not copied, only the value finally named. For
    // "items.1.name" the steps are a map member, the second element of a list, and a map member
    // again. An index outside 0 to size - 1, a key that is no number on a list, or a key left over
    // on a plain value gives none.
    const FakerValue* current = &root;
    for (const auto& key : keys) {
        if (current->isMap()) {
            const QByteArray name = key.toUtf8();
            current = &current->member(std::string_view(name.constData(), static_cast<size_t>(name.size())));
        } else if (current->isList()) {
            const auto index = parseWholeNumber(key);
            if (!index || *index < 0 || static_cast<quint64>(*index) >= current->size()) {
                return {};
            }
            current = &current->element(static_cast<size_t>(*index));
        } else {
            return {};
        }
        if (current->isNone()) {
            return {};
        }
    }
    return *current;
}

} // namespace

FakerBudgetExceeded::FakerBudgetExceeded()
    : UserTextError(QStringLiteral("Ответ слишком велик: больше %1 значений или %2 МиБ")
                        .arg(FakerGenerationBudget::kMaxValues)
                        .arg(FakerGenerationBudget::kMaxBytes / (1024 * 1024))) {}

void FakerGenerationBudget::charge(qint64 values, qint64 bytes) {
    // Adds first and compares afterwards, so reaching a limit exactly still passes: with a limit
    // of 100 and 90 values charged, 10 more are accepted and 11 throw.
    m_values += values;
    m_bytes += bytes;
    if (m_values > m_maxValues || m_bytes > m_maxBytes) {
        throw FakerBudgetExceeded();
    }
}

FakerEvalContext::FakerEvalContext(OrderedStringMap pathParams, const FakerRequestData& request,
                                   RandomSource random, FakeData fakeData, const Clock& clock,
                                   FakerGenerationBudget budget)
    : m_pathParams(std::move(pathParams)), m_request(request), m_random(random),
      m_fakeData(std::move(fakeData)), m_clock(&clock), m_budget(budget) {}

qint64 FakerEvalContext::nowMicros() const {
    return m_clock->wallMicros();
}

const OrderedStringMap& FakerEvalContext::lowerHeaders() {
    // Built when an expression first asks for headers, then reused; the reference returned stays
    // valid as long as the context does.
    if (!m_lowerHeaders) {
        OrderedStringMap lower;
        for (const auto& [k, v] : m_request.headers) {
            lower.set(k.toLower(), v);
        }
        m_lowerHeaders = std::move(lower);
    }
    return *m_lowerHeaders;
}

FakerValue FakerEvalContext::resolve(const std::optional<QString>& expression) {
    if (!expression) {
        return {};
    }
    // Read as views of the expression: most name one parameter, and need no text of their own.
    QStringView e = QStringView(*expression).trimmed();
    // Both wrappers are optional and come off in this order: "{{ req.query.page }}" becomes
    // "req.query.page", then "query.page", which splits at index 5 into the root "query" and the
    // key "page".
    if (e.startsWith(u"{{") && e.endsWith(u"}}") && e.size() >= 4) {
        e = e.mid(2, e.size() - 4).trimmed();
    }
    if (e.startsWith(u"req.")) {
        e = e.mid(4);
    }
    if (e.isEmpty()) {
        return {};
    }
    // The root, and the keys after it ("a.b" of "body.a.b"); none when the root stands alone.
    const qsizetype dot = e.indexOf(u'.');
    const QStringView root = dot < 0 ? e : e.first(dot);
    const std::optional<QStringView> keys =
        dot < 0 ? std::nullopt : std::optional<QStringView>(e.sliced(dot + 1));
    if (root == u"params" || root == u"pathParams") {
        return digMap(m_pathParams, keys);
    }
    if (root == u"query" || root == u"queryArgs") {
        return digMap(m_request.query, keys);
    }
    if (root == u"headers") {
        return digMap(lowerHeaders(), keys);
    }
    if (root == u"body") {
        // A bare "body" passes an empty list, for which digBody() returns the whole body. A body
        // that is itself a date gives none, with or without keys.
        return m_request.body.isDate()
                   ? FakerValue()
                   : digBody(m_request.body, keys ? keys->toString().split(u'.') : QStringList());
    }
    if (root == u"method") {
        return FakerValue(m_request.method);
    }
    if (root == u"path") {
        return FakerValue(m_request.path);
    }
    if (root == u"url") {
        return FakerValue(m_request.url);
    }
    if (root == u"ip") {
        return FakerValue(m_request.ip);
    }
    return {};
}

QString FakerEvalContext::interpolate(const QString& text) {
    qsizetype open = text.indexOf(u'{');
    if (open < 0) {
        return text;
    }
    QString out;
    qsizetype copied = 0;
    while (open >= 0) {
        qsizetype close = open + 1;
        while (close < text.size() && text[close] != u'{' && text[close] != u'}') {
            ++close;
        }
        // An unclosed "{" ends the search and stays literal, as the rest from copied on is
        // appended after the loop.
        if (close >= text.size()) {
            break;
        }
        if (text[close] == u'{' || close == open + 1) {
            // Either a new "{" starts the next candidate or the braces hold nothing.
            open = text[close] == u'{' ? close : text.indexOf(u'{', close + 1);
            continue;
        }
        const FakerValue value = resolve(text.mid(open + 1, close - open - 1));
        // copied moves only when a reference is replaced, so an unknown one stays in the text as
        // written. With page = 2, "p{query.page}-{x}" becomes "p2-{x}".
        if (!value.isNone()) {
            out += QStringView(text).mid(copied, open - copied);
            out += value.textForm();
            copied = close + 1;
        }
        open = text.indexOf(u'{', close + 1);
    }
    out += QStringView(text).mid(copied);
    return out;
}

std::optional<QString> FakerEvalContext::boundText(const std::optional<QString>& bound) {
    if (!bound) {
        return std::nullopt;
    }
    QString t = interpolate(*bound).trimmed();
    // A bound that is blank once its references are filled in counts as not given, so callers see
    // no difference between the two.
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

std::optional<FakerNumber> FakerEvalContext::numberOf(const std::optional<QString>& bound) {
    if (!bound) {
        return std::nullopt;
    }
    // A bound without references reads the same for every value of the request: it is read once.
    // The entry keeps the text, so no other text can take its address meanwhile.
    if (const auto it = m_fixedNumbers.constFind(bound->constData()); it != m_fixedNumbers.constEnd()) {
        return it->second;
    }
    const auto t = boundText(bound);
    auto n = t ? parseFakerNumber(*t) : std::nullopt;
    // A failed parse is stored too, so a fixed text such as "abc" is tried only once. The stored
    // QString shares its buffer with the bound instead of duplicating it.
    if (!bound->contains(u'{')) {
        m_fixedNumbers.insert(bound->constData(), {*bound, n});
    }
    return n;
}

std::optional<qint64> FakerEvalContext::intOf(const std::optional<QString>& bound) {
    const auto n = numberOf(bound);
    return n ? std::optional<qint64>(rounded(*n)) : std::nullopt;
}

qint64 FakerEvalContext::rounded(const FakerNumber& n) {
    if (n.isInt) {
        return n.i;
    }
    const double r = std::round(n.d); // halves away from zero
    // The constant is 2^63, one more than the largest qint64, hence ">=" here; -2^63 itself fits,
    // hence "<" below. Doubles beyond the range are clamped because casting them is undefined:
    // 1e19 gives the maximum, while 2.5 gives 3 and -2.5 gives -3.
    if (r >= 9223372036854775808.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (r < -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(r);
}

std::optional<FakerDateTime> FakerEvalContext::dateOf(const std::optional<QString>& bound) {
    // Unlike numberOf(), this interpolates and parses on each call; a missing or blank bound gives
    // none without reaching the parser.
    const auto t = boundText(bound);
    return t ? parseFakerDate(*t) : std::nullopt;
}

} // namespace velmora
