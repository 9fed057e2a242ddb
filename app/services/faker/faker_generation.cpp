// Generation of answer values: fixed values, request references, objects, arrays and typed values.

#include "services/faker/faker_engine.h"
#include "services/faker/faker_types.h"

#include <QSet>

#include <limits>

namespace velmora {

namespace {

// Turns one field rule into one value, calling itself for an object's children and an array's
// elements, so nested rules are walked depth first. The first source that gives something wins, in
// this order: fixed value, reference, the reference's fallback, template, then the type. Every
// value on the way draws on the same context, so the order of generation decides which random
// numbers a field gets, and nested values share one budget.
constexpr qint64 kMaxArrayElements = 100;
// Counts the first draw too: a repeated element is drawn again at most four times.
constexpr int kUniqueAttempts = 5;

// About how many bytes a value takes when written; bounded by the reader's depth limit.
qint64 approximateSize(const FakerValue& v) {
    if (v.isText()) {
        // The 2 is for the quotes; escapes are not counted. In a list each element adds a comma,
        // the last one included: "ab" and "c" give 2 + 5 + 4 = 11 for 10 written bytes.
        return static_cast<qint64>(v.utf8().size()) + 2;
    }
    if (v.isList()) {
        qint64 n = 2;
        v.forEachElement([&n](const FakerValue& e) { n += approximateSize(e) + 1; });
        return n;
    }
    if (v.isMap()) {
        qint64 n = 2;
        v.forEachMember([&n](std::string_view name, const FakerValue& e) {
            n += static_cast<qint64>(name.size()) + 4 + approximateSize(e);
        });
        return n;
    }
    return 8;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    // Compared by subtraction, because a + b would itself overflow.
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b) {
        return std::numeric_limits<qint64>::max();
    }
    return a + b;
}

} // namespace

FakerValue FakerEngine::generateValue(const FakerFieldRule& rule, FakerEvalContext& ctx) const {
    return generateTyped(rule, fakerTypeByName(rule.type), ctx);
}

FakerValue FakerEngine::generateTyped(const FakerFieldRule& rule, const FakerTypeDef* type,
                                      FakerEvalContext& ctx) const {
    ctx.budget().charge(1, 0);
    // The type is not consulted here: a fixed "42" stays a text even under a numeric type.
    if (rule.value) {
        const QString text = ctx.interpolate(*rule.value);
        ctx.budget().charge(0, text.size());
        return FakerValue(text);
    }
    if (rule.reference) {
        FakerValue found = ctx.resolve(rule.reference);
        if (!found.isNone()) {
            ctx.budget().charge(0, approximateSize(found));
            return coerceOutput(found, rule, type, ctx);
        }
        if (rule.fallback) {
            const QString text = ctx.interpolate(*rule.fallback);
            ctx.budget().charge(0, text.size());
            return coerceOutput(FakerValue(text), rule, type, ctx);
        }
    }
    // A string template is read like the fixed value, when the request gave the field nothing.
    if (rule.template_) {
        const QString text = ctx.interpolate(*rule.template_);
        ctx.budget().charge(0, text.size());
        return FakerValue(text);
    }
    if (rule.type == u"object") {
        Json object = Json::object();
        for (const auto& child : rule.children) {
            object[child.name.toStdString()] = generateValue(child, ctx).toJson();
        }
        return FakerValue(std::move(object));
    }
    if (rule.type == u"array") {
        return generateArray(rule, ctx);
    }
    if (type != nullptr) {
        FakerValue v = type->generate(ctx, rule);
        ctx.budget().charge(0, v.isText() ? static_cast<qint64>(v.utf8().size()) : 8);
        return v;
    }
    // Reached when no type is known; the fallback goes out as written, its references not
    // replaced.
    return FakerValue(rule.fallback.value_or(QString()));
}

FakerValue FakerEngine::generateArray(const FakerFieldRule& rule, FakerEvalContext& ctx) const {
    qint64 count = 0;
    if (rule.count && !rule.count->trimmed().isEmpty()) {
        count = ctx.intOf(rule.count).value_or(1);
    } else {
        const qint64 low = ctx.intOf(rule.min).value_or(1);
        // With neither bound set the range is 1 to 3. A maximum below the minimum gives way to it:
        // 5 and 2 make 5 elements.
        const qint64 high = ctx.intOf(rule.max).value_or(saturatingAdd(low, 2));
        count = low < high ? ctx.random().between(low, high) : low;
    }
    // A negative count makes an empty list. The cap holds per array only: three nested levels of
    // 100 would still ask for 1,000,000 innermost values, which is left to the budget.
    count = std::clamp<qint64>(count, 0, kMaxArrayElements);

    const FakerFieldRule element =
        rule.items ? *rule.items : FakerFieldRule(QStringLiteral("item"), QStringLiteral("any"));
    Json list = Json::array();
    QSet<QByteArray> seen;
    for (qint64 i = 0; i < count; ++i) {
        Json value = generateValue(element, ctx).toJson();
        if (rule.unique) {
            std::string encoded = writeJson(value);
            // The count outranks uniqueness: when the attempts run out, the repeated value is
            // kept, as it must be for three elements with two possible values.
            for (int attempt = 1;
                 attempt < kUniqueAttempts && seen.contains(QByteArray::fromStdString(encoded)); ++attempt) {
                value = generateValue(element, ctx).toJson();
                encoded = writeJson(value);
            }
            seen.insert(QByteArray::fromStdString(encoded));
        }
        list.push_back(std::move(value));
    }
    return FakerValue(std::move(list));
}

FakerValue FakerEngine::coerceOutput(const FakerValue& value, const FakerFieldRule& rule,
                                     const FakerTypeDef* type, FakerEvalContext& ctx) const {
    if (!value.isText()) {
        return value;
    }
    if (type == nullptr || type->parse == nullptr) {
        return value;
    }
    auto parsed = type->parse(value.text(), ctx, rule);
    // A text that parse refuses is passed on unchanged.
    return parsed ? std::move(*parsed) : value;
}

} // namespace velmora
