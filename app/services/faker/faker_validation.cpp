// Request validation: path parameters, query arguments, headers and body against the route's rules.

#include "services/faker/faker_engine.h"
#include "services/faker/faker_type_ops.h"
#include "services/faker/faker_types.h"

namespace velmora {

namespace {

const QString kRequired = QStringLiteral("обязательное поле");

bool bodyIsEmpty(const FakerValue& body) {
    return body.isNone() || (body.isText() && body.text().trimmed().isEmpty()) ||
           (body.isMap() && body.json().empty());
}

FakerValue mapValue(const OrderedStringMap& map, const QString& key) {
    const auto v = map.value(key);
    return v ? FakerValue(*v) : FakerValue();
}

} // namespace

QString FakerEngine::FieldPath::text() const {
    if (parent == nullptr) {
        return *name;
    }
    if (index >= 0) {
        return parent->text() + u'[' + QString::number(index) + u']';
    }
    return parent->text() + u'.' + *name;
}

QList<FakerValidationIssue> FakerEngine::validate(const FakerRoute& route, const FakerRequestData& request,
                                                  const OrderedStringMap& pathParams,
                                                  FakerEvalContext& ctx) const {
    QList<FakerValidationIssue> issues;
    const QString paramsLocation = QStringLiteral("pathParams");
    for (const auto& name : route.pathParamNames()) {
        const auto it = std::find_if(route.pathParams.begin(), route.pathParams.end(),
                                     [&](const FakerFieldRule& r) { return r.name == name; });
        FakerFieldRule fallback(name, QStringLiteral("any"));
        fallback.required = true;
        const FakerFieldRule& rule = it != route.pathParams.end() ? *it : fallback;
        const QString path = paramsLocation + u'.' + name;
        validateValue(issues, ctx, FieldPath{nullptr, &path}, paramsLocation, mapValue(pathParams, name),
                      rule, true);
    }
    const QString queryLocation = QStringLiteral("queryArgs");
    for (const auto& rule : route.queryArgs) {
        const QString path = queryLocation + u'.' + rule.name;
        validateValue(issues, ctx, FieldPath{nullptr, &path}, queryLocation,
                      mapValue(request.query, rule.name), rule);
    }
    const QString headerLocation = QStringLiteral("requestHeaders");
    const OrderedStringMap& headers = ctx.lowerHeaders();
    for (const auto& rule : route.requestHeaders) {
        const QString path = headerLocation + u'.' + rule.name;
        validateValue(issues, ctx, FieldPath{nullptr, &path}, headerLocation,
                      mapValue(headers, rule.name.toLower()), rule);
    }
    const QString bodyLocation = QStringLiteral("request.body");
    if (bodyIsEmpty(request.body)) {
        if (route.requestRequired) {
            issues.append({bodyLocation, bodyLocation, kRequired});
        }
    } else {
        validateObject(issues, ctx, bodyLocation, FieldPath{nullptr, &bodyLocation}, route.requestFields,
                       request.body);
    }
    return issues;
}

void FakerEngine::validateObject(QList<FakerValidationIssue>& issues, FakerEvalContext& ctx,
                                 const QString& location, const FieldPath& path,
                                 const QList<FakerFieldRule>& rules, const FakerValue& value) const {
    if (rules.isEmpty()) {
        return;
    }
    if (!value.isMap()) {
        issues.append({location, path.text(), QStringLiteral("должен быть объектом")});
        return;
    }
    const Json& object = value.json();
    for (const auto& rule : rules) {
        const auto it = object.find(rule.name.toStdString());
        const bool missing = it == object.end() || it->is_null();
        const FieldPath memberPath{&path, &rule.name};
        if (rule.type == u"object" && missing) {
            if (rule.required) {
                issues.append({location, memberPath.text(), kRequired});
            }
            continue;
        }
        validateValue(issues, ctx, memberPath, location, missing ? FakerValue() : FakerValue::view(*it),
                      rule);
    }
}

void FakerEngine::validateValue(QList<FakerValidationIssue>& issues, FakerEvalContext& ctx,
                                const FieldPath& path, const QString& location, const FakerValue& input,
                                const FakerFieldRule& rule, std::optional<bool> requiredOverride) const {
    const bool required = requiredOverride.value_or(rule.required);
    const bool emptyText = input.isText() && input.json().get_ref<const std::string&>().empty();
    if (input.isNone() || (emptyText && !rule.nullable)) {
        if (required) {
            issues.append({location, path.text(), kRequired});
        }
        return;
    }
    if (rule.type == u"array") {
        if (!input.isList()) {
            issues.append({location, path.text(), QStringLiteral("должен быть массивом")});
            return;
        }
        const auto size = static_cast<qint64>(input.json().size());
        if (const auto min = ctx.intOf(rule.min); min && size < *min) {
            issues.append(
                {location, path.text(), QStringLiteral("элементов должно быть >= ") + QString::number(*min)});
        }
        if (const auto max = ctx.intOf(rule.max); max && size > *max) {
            issues.append(
                {location, path.text(), QStringLiteral("элементов должно быть <= ") + QString::number(*max)});
        }
        if (rule.items) {
            qint64 i = 0;
            for (const auto& element : input.json()) {
                validateValue(issues, ctx, FieldPath{&path, nullptr, i++}, location,
                              element.is_null() ? FakerValue() : FakerValue::view(element), *rule.items);
            }
        }
        return;
    }
    if (rule.type == u"object") {
        validateObject(issues, ctx, location, path, rule.children, input);
        return;
    }
    const FakerTypeDef* type = fakerTypeByName(rule.type);
    FakerValue value = input;
    // Texts stay texts for the string-like types: no need to read them into a value again.
    if (value.isText() && type != nullptr && type->parse != faker_ops::parseAsIs) {
        const QString text = value.text();
        auto parsed = type->parse(text, ctx, rule);
        if (!parsed && !text.isEmpty()) {
            issues.append({location, path.text(), QStringLiteral("неверный тип значения")});
            return;
        }
        value = parsed ? std::move(*parsed) : FakerValue();
    }
    if (value.isNone()) {
        return;
    }
    std::optional<QString> problem;
    if (type != nullptr && type->validate != nullptr) {
        problem = type->validate(value, ctx, rule);
    }
    if (!problem && !rule.enumValues.isEmpty()) {
        problem = faker_ops::enumError(value, rule);
    }
    if (problem) {
        issues.append({location, path.text(), *problem});
    }
}

} // namespace velmora
