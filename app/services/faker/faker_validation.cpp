// Request validation: path parameters, query arguments, headers and body against the route's rules.

#include "services/faker/faker_engine.h"
#include "services/faker/faker_type_ops.h"
#include "services/faker/faker_types.h"

namespace velmora {

namespace {

const QString kRequired = QStringLiteral("обязательное поле");

// A blank text and a map without members count as no body. An empty list, a zero or false is a
// body and goes on to the object check, which reports it if there are field rules.
bool bodyIsEmpty(const FakerValue& body) {
    return body.isNone() || (body.isText() && body.text().trimmed().isEmpty()) ||
           (body.isMap() && body.size() == 0);
}

// A missing key gives a none value and a present but empty one gives an empty text, so
// validateValue can still tell them apart for nullable rules.
FakerValue mapValue(const OrderedStringMap& map, const QString& key) {
    const auto v = map.value(key);
    return v ? FakerValue(*v) : FakerValue();
}

} // namespace

// Builds the path by walking up the parents to the root, as in "request.body.items[2].name". The
// links are plain pointers to paths in the calling frames, so the text has to be made while those
// calls are still running.
QString FakerEngine::FieldPath::text() const {
    if (parent == nullptr) {
        return *name;
    }
    if (index >= 0) {
        return parent->text() + u'[' + QString::number(index) + u']';
    }
    return parent->text() + u'.' + *name;
}

void FakerEngine::Issues::add(const QString& location, const FieldPath& path, const QString& message) {
    // One past the shown ones is kept: its place starts the entry that counts the rest.
    if (++m_found > kFakerShownIssues + 1) {
        return;
    }
    // The path text is built here, past the early return, so issues beyond the kept ones are
    // counted without the cost of their texts.
    FakerValidationIssue issue{location, path.text(), message};
    // The three texts of a kept issue count towards the request's budget.
    m_budget.charge(0, issue.location.size() + issue.field.size() + issue.message.size());
    m_list.append(std::move(issue));
}

// If more issues were found than are shown, the list holds one extra entry; its message is
// replaced by the total while its location and field stay. With exactly the shown number found,
// nothing is replaced. The list is moved out, so this is the last call on the object.
QList<FakerValidationIssue> FakerEngine::Issues::take() {
    if (m_found > kFakerShownIssues) {
        // The number shown is fixed, so the wording fits every count.
        m_list.back().message =
            QStringLiteral("Показаны первые %1 ошибок из %2").arg(kFakerShownIssues).arg(m_found);
    }
    return std::move(m_list);
}

QList<FakerValidationIssue> FakerEngine::validate(const FakerRoutePlan& plan, const FakerRequestData& request,
                                                  const OrderedStringMap& pathParams,
                                                  FakerEvalContext& ctx) const {
    Issues issues(ctx.budget());
    const QString paramsLocation = QStringLiteral("pathParams");
    for (const auto& check : plan.pathParams) {
        // The final true makes a path parameter required whatever its rule says.
        validateValue(issues, ctx, FieldPath{nullptr, &check.path}, paramsLocation,
                      mapValue(pathParams, check.key), check.plan, true);
    }
    const QString queryLocation = QStringLiteral("queryArgs");
    for (const auto& check : plan.queryArgs) {
        validateValue(issues, ctx, FieldPath{nullptr, &check.path}, queryLocation,
                      mapValue(request.query, check.key), check.plan);
    }
    const QString headerLocation = QStringLiteral("requestHeaders");
    if (!plan.requestHeaders.empty()) {
        // The names in this map are lower-cased, so check.key has to be lower-case for a header to
        // be found. The map is asked for only when there are header rules.
        const OrderedStringMap& headers = ctx.lowerHeaders();
        for (const auto& check : plan.requestHeaders) {
            validateValue(issues, ctx, FieldPath{nullptr, &check.path}, headerLocation,
                          mapValue(headers, check.key), check.plan);
        }
    }
    const QString bodyLocation = QStringLiteral("request.body");
    // A missing body gives at most one issue, for the body itself, and its required fields aren't
    // reported one by one.
    if (bodyIsEmpty(request.body)) {
        if (plan.route.requestRequired) {
            issues.add(bodyLocation, FieldPath{nullptr, &bodyLocation}, kRequired);
        }
    } else {
        validateObject(issues, ctx, bodyLocation, FieldPath{nullptr, &bodyLocation}, plan.requestFields,
                       request.body);
    }
    return issues.take();
}

// Goes through the rules and not through the members, so members that no rule names pass
// unnoticed. Without rules a value of whatever kind is accepted.
void FakerEngine::validateObject(Issues& issues, FakerEvalContext& ctx, const QString& location,
                                 const FieldPath& path, const std::vector<FakerRulePlan>& rules,
                                 const FakerValue& value) const {
    if (rules.empty()) {
        return;
    }
    if (!value.isMap()) {
        issues.add(location, path, QStringLiteral("должен быть объектом"));
        return;
    }
    for (const auto& rule : rules) {
        const FakerValue& member = value.member(rule.name);
        const bool missing = member.isNone();
        const FieldPath memberPath{&path, &rule.rule->name};
        // A missing object gives one issue at most, on the object itself; its children aren't
        // looked at.
        if (rule.shape == FakerRulePlan::Shape::object && missing) {
            if (rule.rule->required) {
                issues.add(location, memberPath, kRequired);
            }
            continue;
        }
        validateValue(issues, ctx, memberPath, location, member, rule);
    }
}

// Checks in a fixed order: presence, then shape, then reading a text, then the type's check, then
// the value list. A scalar gets at most one issue, while an array can get issues for its size and
// for its elements.
void FakerEngine::validateValue(Issues& issues, FakerEvalContext& ctx, const FieldPath& path,
                                const QString& location, const FakerValue& input, const FakerRulePlan& plan,
                                std::optional<bool> requiredOverride) const {
    const FakerFieldRule& rule = *plan.rule;
    const bool required = requiredOverride.value_or(rule.required);
    const bool emptyText = input.isText() && input.utf8().empty();
    // An empty text counts as missing unless the rule is nullable; then it goes on and may be let
    // through below.
    if (input.isNone() || (emptyText && !rule.nullable)) {
        if (required) {
            issues.add(location, path, kRequired);
        }
        return;
    }
    if (plan.shape == FakerRulePlan::Shape::array) {
        if (!input.isList()) {
            issues.add(location, path, QStringLiteral("должен быть массивом"));
            return;
        }
        const auto size = static_cast<qint64>(input.size());
        // A bound that gives no number isn't checked. A wrong size doesn't stop the element
        // checks: with a minimum of 2, a list of one bad element gives two issues.
        if (const auto min = plan.min.integer(ctx); min && size < *min) {
            issues.add(location, path, QStringLiteral("элементов должно быть >= ") + QString::number(*min));
        }
        if (const auto max = plan.max.integer(ctx); max && size > *max) {
            issues.add(location, path, QStringLiteral("элементов должно быть <= ") + QString::number(*max));
        }
        // The first item rule applies to all elements; without one the elements are accepted as
        // they are.
        if (!plan.items.empty()) {
            qint64 i = 0;
            input.forEachElement([&](const FakerValue& element) {
                validateValue(issues, ctx, FieldPath{&path, nullptr, i++}, location, element,
                              plan.items.front());
            });
        }
        return;
    }
    if (plan.shape == FakerRulePlan::Shape::object) {
        validateObject(issues, ctx, location, path, plan.children, input);
        return;
    }
    const FakerTypeDef* type = plan.type;
    const FakerValue* value = &input;
    std::optional<FakerValue> parsed;
    // Texts stay texts for the string-like types: no need to read them into a value again.
    if (input.isText() && plan.readsTexts) {
        // readsTexts has to imply a type with a parser, as neither pointer is tested here.
        const QString text = input.text();
        parsed = type->parse(text, ctx, rule);
        if (!parsed && !text.isEmpty()) {
            issues.add(location, path, QStringLiteral("неверный тип значения"));
            return;
        }
        if (!parsed) {
            return; // an empty text of a nullable rule
        }
        // Points into parsed, which is declared outside this block so that it lives through the
        // checks below.
        value = &*parsed;
    }
    if (value->isNone()) {
        return;
    }
    std::optional<QString> problem;
    // A rule without a type, or whose type has no validator, is held to its value list alone.
    if (type != nullptr && type->validate != nullptr) {
        problem = type->validate(*value, ctx, plan);
    }
    if (!problem && !rule.enumValues.isEmpty()) {
        problem = faker_ops::enumError(*value, plan);
    }
    if (problem) {
        issues.add(location, path, *problem);
    }
}

} // namespace velmora
