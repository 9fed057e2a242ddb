/*
 * Prepares a route's rules once, so that checking a request need not parse fixed bounds, look up
 * types or compile patterns again. FakerRoutePlan takes the route over, then builds a tree of rule
 * plans for each group of request rules, and each rule plan makes its own bounds. The plans keep
 * pointers into the route and into m_defaults instead of copies, so both must stay unchanged while
 * the plans are in use. Only bounds that contain "{" are left to be worked out with a request's
 * context.
 */
#include "services/faker/faker_rule_plan.h"

#include "platform/json/json_utf8.h"
#include "services/faker/faker_context.h"
#include "services/faker/faker_type_ops.h"
#include "services/faker/faker_types.h"

namespace velmora {

FakerBoundPlan::FakerBoundPlan(const std::optional<QString>& text) {
    if (!text) {
        return;
    }
    if (text->contains(u'{')) {
        // Points at the rule's own optional, so the rule must outlive this bound.
        m_text = &text;
        return;
    }
    // Without a reference the request cannot change what the bound says.
    const QString trimmed = text->trimmed();
    if (!trimmed.isEmpty()) {
        // Read both ways, since the bound does not know whether number() or date() will be asked
        // for: "10" is kept as the number 10.
        m_number = parseFakerNumber(trimmed);
        m_date = parseFakerDate(trimmed);
    }
}

std::optional<FakerNumber> FakerBoundPlan::number(FakerEvalContext& ctx) const {
    return m_text != nullptr ? ctx.numberOf(*m_text) : m_number;
}

std::optional<FakerDateTime> FakerBoundPlan::date(FakerEvalContext& ctx) const {
    return m_text != nullptr ? ctx.dateOf(*m_text) : m_date;
}

std::optional<qint64> FakerBoundPlan::integer(FakerEvalContext& ctx) const {
    const auto n = number(ctx);
    return n ? std::optional<qint64>(FakerEvalContext::rounded(*n)) : std::nullopt;
}

// Covers this one rule; tree() adds the plans of nested rules.
FakerRulePlan::FakerRulePlan(const FakerFieldRule& r) : rule(&r), name(r.name.toStdString()) {
    if (r.type == u"array") {
        shape = Shape::array;
    } else if (r.type == u"object") {
        shape = Shape::object;
    } else {
        type = fakerTypeByName(r.type);
        readsTexts = type != nullptr && type->parse != faker_ops::parseAsIs;
    }
    min = FakerBoundPlan(r.min);
    max = FakerBoundPlan(r.max);
    for (const QString& value : r.enumValues) {
        std::string utf8 = value.toStdString();
        // An entry with a lone surrogate has no UTF-8 of its own: it is compared as a text.
        if (textOfUtf8(utf8) == value) {
            // Entries can be skipped, so an index here need not match the one in enumValues.
            enumUtf8.push_back(std::move(utf8));
        }
    }
    if (r.pattern && !r.pattern->isEmpty()) {
        // An empty pattern counts as none and leaves the pointer null, which searchesPattern
        // relies on.
        pattern = std::make_shared<const JsRegex>(*r.pattern);
    }
}

FakerRulePlan FakerRulePlan::tree(const FakerFieldRule& r) {
    FakerRulePlan plan(r);
    plan.children.reserve(static_cast<size_t>(r.children.size()));
    for (const FakerFieldRule& child : r.children) {
        plan.children.push_back(tree(child));
    }
    if (r.items) {
        // Holds one plan at most, for the rule that the elements share.
        plan.items.push_back(tree(*r.items));
    }
    return plan;
}

namespace {

// The length of a written answer (a body or a template) a request tried on the server's thread
// may start from.
constexpr qsizetype kOwnerAnswerText = 16 * 1024;

bool searchesPattern(const FakerRulePlan& plan) {
    return plan.pattern != nullptr ||
           std::any_of(plan.children.begin(), plan.children.end(), searchesPattern) ||
           std::any_of(plan.items.begin(), plan.items.end(), searchesPattern);
}

// Work neither the body's size nor the generation budget bounds: pattern searches (their own
// budget is tens of milliseconds) and long texts to fill in.
bool isCheap(const FakerRoutePlan& plan) {
    const FakerRoute& route = plan.route;
    if (std::any_of(plan.requestFields.begin(), plan.requestFields.end(), searchesPattern)) {
        return false;
    }
    for (const auto* checks : {&plan.pathParams, &plan.queryArgs, &plan.requestHeaders}) {
        if (std::any_of(checks->begin(), checks->end(),
                        [](const FakerRoutePlan::Check& c) { return searchesPattern(c.plan); })) {
            return false;
        }
    }
    const auto textLength = [](const std::optional<QString>& text) { return text ? text->size() : 0; };
    // An absent text counts as 0, and one of exactly 16384 UTF-16 units still passes.
    return textLength(route.responseBody) <= kOwnerAnswerText &&
           textLength(route.responseTemplate) <= kOwnerAnswerText;
}

} // namespace

FakerRoutePlan::FakerRoutePlan(FakerRoute r) : route(std::move(r)) {
    // The path's names decide what is checked, not the rules: with {id} in the path and a rule for
    // "slug" alone, id gets a required "any" rule and the slug rule is left out.
    const QStringList names = route.pathParamNames();
    m_defaults.reserve(static_cast<size_t>(names.size())); // the plans point into it
    for (const QString& name : names) {
        const auto it = std::find_if(route.pathParams.begin(), route.pathParams.end(),
                                     [&](const FakerFieldRule& rule) { return rule.name == name; });
        const FakerFieldRule* rule = it != route.pathParams.end() ? &*it : nullptr;
        if (rule == nullptr) {
            // At most one is added per name, so the reserved space suffices and earlier fallbacks
            // never move.
            FakerFieldRule& fallback = m_defaults.emplace_back(name, QStringLiteral("any"));
            fallback.required = true;
            rule = &fallback;
        }
        pathParams.push_back({QStringLiteral("pathParams.") + name, name, FakerRulePlan::tree(*rule)});
    }
    for (const FakerFieldRule& rule : route.queryArgs) {
        queryArgs.push_back({QStringLiteral("queryArgs.") + rule.name, rule.name, FakerRulePlan::tree(rule)});
    }
    for (const FakerFieldRule& rule : route.requestHeaders) {
        // The lookup name is lowercased because fakerRequestData stores header names that way; the
        // label keeps the rule's spelling. "X-Token" is reported as requestHeaders.X-Token and
        // looked up as x-token.
        requestHeaders.push_back(
            {QStringLiteral("requestHeaders.") + rule.name, rule.name.toLower(), FakerRulePlan::tree(rule)});
    }
    for (const FakerFieldRule& rule : route.requestFields) {
        requestFields.push_back(FakerRulePlan::tree(rule));
    }
    for (const FakerFieldRule& rule : route.responseFields) {
        // One entry per response field in the same order, so an index into responseFields fits
        // here too.
        responseTypes.push_back(fakerTypeByName(rule.type));
    }
    // Must follow the loops above: isCheap looks for patterns in the plans they fill.
    answersOnOwner = isCheap(*this);
    for (size_t i = 0; i < static_cast<size_t>(route.responseFields.size()); ++i) {
        std::string key =
            writeJson(Json(route.responseFields[static_cast<qsizetype>(i)].name.toStdString())) + ':';
        const auto same = std::find_if(responseMembers.begin(), responseMembers.end(),
                                       [&key](const ResponseMember& m) { return m.key == key; });
        if (same != responseMembers.end()) {
            // A repeated name keeps its first place but takes the later field: fields a, b, a give
            // "a": with field 2, then "b": with field 1.
            same->field = i;
        } else {
            responseMembers.push_back({std::move(key), i});
        }
    }
}

} // namespace velmora
