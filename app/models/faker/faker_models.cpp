/*
 * Converts a project, its groups, their routes and the field rules of each route to JSON and back.
 * Writing descends through arrayOf and reading through objectsOf, each calling the same conversion
 * on the nested type, so a key renamed on one side must be renamed on the other. Reading is
 * lenient: missing values take defaults, list entries of the wrong shape are dropped, and records
 * without an id get a fresh one. Field rules can contain other rules, either as children or as a
 * single boxed item rule.
 */
#include "models/faker/faker_models.h"

#include "models/text_form.h"
#include "models/whole_number.h"

#include <QRandomGenerator>

namespace velmora {

namespace {

// A value of another JSON type is turned into text by textFormOf instead of being refused, which
// is why limits such as min and max can be written as numbers and are still held as text.
std::optional<QString> textOf(const Json& object, const char* key) {
    const Json* v = jsonPresentMember(object, key);
    if (v == nullptr) {
        return std::nullopt;
    }
    return textFormOf(*v);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    return textOf(object, key).value_or(fallback);
}

std::optional<qint64> intOf(const Json& object, const char* key) {
    return parseIntValue(jsonMember(object, key));
}

// Only the JSON boolean true counts; the text "true" or the number 1 reads as false.
bool isTrue(const Json& object, const char* key) {
    const Json* v = jsonPresentMember(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

QList<QString> stringList(const Json* value) {
    QList<QString> out;
    if (value != nullptr && value->is_array()) {
        out.reserve(static_cast<qsizetype>(value->size()));
        for (const auto& e : *value) {
            out.append(textFormOf(e));
        }
    }
    return out;
}

OrderedStringMap stringMap(const Json* value) {
    OrderedStringMap out;
    if (value != nullptr && value->is_object()) {
        for (const auto& [k, v] : value->items()) {
            out.set(QString::fromStdString(k), textFormOf(v));
        }
    }
    return out;
}

// Entries that are not objects are dropped, so positions can shift: [{}, 5, {}] gives two
// elements. An empty object is kept and gets the defaults of T.
template <typename T> QList<T> objectsOf(const Json* value) {
    QList<T> out;
    if (value != nullptr && value->is_array()) {
        for (const auto& e : *value) {
            if (e.is_object()) {
                out.append(T::fromJson(e));
            }
        }
    }
    return out;
}

template <typename T> Json arrayOf(const QList<T>& list) {
    Json out = Json::array();
    for (const auto& e : list) {
        out.push_back(e.toJson());
    }
    return out;
}

// An unset text leaves no key at all, while a set but empty one is written as "", so the two stay
// distinct in the JSON.
void putText(Json& out, const char* key, const std::optional<QString>& text) {
    if (text) {
        out[key] = text->toStdString();
    }
}

// The generated id is not written back to the source JSON, so reading the same record again gives
// it another id.
QString idOr(const Json& object) {
    const auto id = textOf(object, "id");
    return id ? *id : fakerNewId();
}

} // namespace

// --- FakerRuleBox -----------------------------------------------------------------------------

FakerRuleBox::FakerRuleBox(const FakerFieldRule& rule) : m_rule(std::make_unique<FakerFieldRule>(rule)) {}
// Copies the rule itself and not the pointer, so changing one box's rule never reaches the other.
// An empty box copies as empty.
FakerRuleBox::FakerRuleBox(const FakerRuleBox& other)
    : m_rule(other.m_rule ? std::make_unique<FakerFieldRule>(*other.m_rule) : nullptr) {}
FakerRuleBox& FakerRuleBox::operator=(const FakerRuleBox& other) {
    if (this != &other) {
        // The new rule is built in full before the old one is released, so assigning from a box
        // nested inside this box's own rule still reads live data.
        m_rule = other.m_rule ? std::make_unique<FakerFieldRule>(*other.m_rule) : nullptr;
    }
    return *this;
}
// Defaulted here, where FakerFieldRule is a complete type, as unique_ptr needs in order to delete
// it.
FakerRuleBox::~FakerRuleBox() = default;

// Compares the rules by value, nested ones included. Two empty boxes are equal, and an empty one
// never equals a filled one.
bool FakerRuleBox::operator==(const FakerRuleBox& other) const {
    if (!m_rule || !other.m_rule) {
        return !m_rule && !other.m_rule;
    }
    return *m_rule == *other.m_rule;
}

// --- FakerFieldRule ---------------------------------------------------------------------------

FakerFieldRule::FakerFieldRule(QString fieldName, QString fieldType)
    : name(std::move(fieldName)), type(std::move(fieldType)) {}

// Name and type are always written; flags appear only when true, optional values only when set and
// lists only when not empty. A plain rule thus becomes {"name":"a","type":"string"}, and fromJson
// reads the absent keys back as false, unset or empty.
Json FakerFieldRule::toJson() const {
    Json out = Json::object();
    out["name"] = name.toStdString();
    out["type"] = type.toStdString();
    if (required) {
        out["required"] = true;
    }
    if (nullable) {
        out["nullable"] = true;
    }
    putText(out, "min", min);
    putText(out, "max", max);
    if (length) {
        out["length"] = *length;
    }
    putText(out, "pattern", pattern);
    if (!enumValues.isEmpty()) {
        Json list = Json::array();
        for (const auto& e : enumValues) {
            list.push_back(e.toStdString());
        }
        out["enum"] = std::move(list);
    }
    if (items) {
        out["items"] = items->toJson();
    }
    putText(out, "count", count);
    if (unique) {
        out["unique"] = true;
    }
    putText(out, "value", value);
    putText(out, "reference", reference);
    putText(out, "fallback", fallback);
    putText(out, "template", template_);
    putText(out, "format", format);
    putText(out, "args", args);
    if (!children.isEmpty()) {
        out["fields"] = arrayOf(children);
    }
    return out;
}

// Recurses through both "items" and "fields", so the call depth follows the nesting of the JSON. A
// rule without a type is read as "string".
FakerFieldRule FakerFieldRule::fromJson(const Json& json) {
    FakerFieldRule r(textOr(json, "name", QString()), textOr(json, "type", QStringLiteral("string")));
    r.required = isTrue(json, "required");
    r.nullable = isTrue(json, "nullable");
    r.min = textOf(json, "min");
    r.max = textOf(json, "max");
    r.length = intOf(json, "length");
    r.pattern = textOf(json, "pattern");
    r.enumValues = stringList(jsonPresentMember(json, "enum"));
    // Anything but an object here is ignored and leaves the rule without an item rule, rather than
    // with one made of defaults.
    if (const Json* items = jsonPresentMember(json, "items"); items != nullptr && items->is_object()) {
        r.items = fromJson(*items);
    }
    r.count = textOf(json, "count");
    r.unique = isTrue(json, "unique");
    r.value = textOf(json, "value");
    r.reference = textOf(json, "reference");
    r.fallback = textOf(json, "fallback");
    r.template_ = textOf(json, "template");
    r.format = textOf(json, "format");
    r.args = textOf(json, "args");
    r.children = objectsOf<FakerFieldRule>(jsonPresentMember(json, "fields"));
    return r;
}

// --- FakerRoute -------------------------------------------------------------------------------

FakerRoute::FakerRoute(QString routeMethod, QString routeName, QString routePath, QString routeId)
    : id(routeId.isNull() ? fakerNewId() : std::move(routeId)), name(std::move(routeName)),
      method(std::move(routeMethod)), path(std::move(routePath)) {}

// Names come in path order and repeats are kept: "/users/{id}/posts/{postId}" gives "id" and
// "postId", and "/{id}/{id}" gives "id" twice.
QList<QString> FakerRoute::pathParamNames() const {
    // Every "{", one or more characters other than "/", "{" and "}", and "}".
    QList<QString> names;
    qsizetype i = 0;
    while (i < path.size()) {
        if (path[i] != u'{') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < path.size() && path[j] != u'/' && path[j] != u'{' && path[j] != u'}') {
            ++j;
        }
        // The inner scan stops at the first "/", "{" or "}" or at the end of the path, so only a
        // stop at "}" after at least one character closes a name; "{}" gives none.
        if (j < path.size() && path[j] == u'}' && j > i + 1) {
            names.append(path.mid(i + 1, j - i - 1));
            i = j + 1;
        } else {
            // Moves on by one character only, not to j, so that a "{" which stopped the scan gets
            // its own try: "{a{b}" gives "b".
            ++i;
        }
    }
    return names;
}

// The lists of field rules are written even when empty, unlike the optional parts of a rule. The
// response keeps its own nested object, and there the delay, headers, body and template appear
// only when present.
Json FakerRoute::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["method"] = method.toStdString();
    out["path"] = path.toStdString();
    out["enabled"] = enabled;
    out["delayMs"] = delayMs;
    Json validation = Json::object();
    validation["code"] = validationCode;
    validation["message"] = validationMessage.toStdString();
    out["validation"] = std::move(validation);
    out["requestRequired"] = requestRequired;
    out["pathParams"] = arrayOf(pathParams);
    out["queryArgs"] = arrayOf(queryArgs);
    out["requestHeaders"] = arrayOf(requestHeaders);
    out["requestFields"] = arrayOf(requestFields);
    Json response = Json::object();
    response["type"] = responseType.toStdString();
    response["code"] = responseCode;
    // Tests whether a delay is set, not whether it is above zero, so an explicit 0 is written and
    // stays different from no delay.
    if (responseDelayMs) {
        response["delay"] = *responseDelayMs;
    }
    if (!responseHeaders.isEmpty()) {
        Json headers = Json::object();
        for (const auto& [k, v] : responseHeaders) {
            headers[k.toStdString()] = v.toStdString();
        }
        response["headers"] = std::move(headers);
    }
    putText(response, "body", responseBody);
    putText(response, "template", responseTemplate);
    response["fields"] = arrayOf(responseFields);
    out["response"] = std::move(response);
    return out;
}

FakerRoute FakerRoute::fromJson(const Json& json) {
    // The method is put in upper case here, so "post" is read as "POST"; the constructor stores
    // whatever it is given.
    FakerRoute r(textOr(json, "method", QStringLiteral("GET")).toUpper(),
                 textOr(json, "name", QStringLiteral("Роут")), textOr(json, "path", QStringLiteral("/")),
                 idOr(json));
    const auto enabled = json.is_object() ? json.find("enabled") : json.end();
    // The reverse of isTrue: a route is on unless "enabled" is the boolean false. A missing key,
    // null or the text "false" leaves it on.
    r.enabled = !(enabled != json.end() && enabled->is_boolean() && !enabled->get<bool>());
    r.delayMs = intOf(json, "delayMs").value_or(0);
    // Stands in for a missing or malformed section, so the reads below need no separate branch and
    // give their defaults, such as code 400 for validation and 200 for the response. It is static
    // because v and resp are references to it.
    static const Json empty = Json::object();
    const Json* validation = jsonPresentMember(json, "validation");
    const Json& v = validation != nullptr && validation->is_object() ? *validation : empty;
    r.validationCode = intOf(v, "code").value_or(400);
    r.validationMessage = textOr(v, "message", QStringLiteral("Validation failed"));
    r.requestRequired = isTrue(json, "requestRequired");
    r.pathParams = objectsOf<FakerFieldRule>(jsonPresentMember(json, "pathParams"));
    r.queryArgs = objectsOf<FakerFieldRule>(jsonPresentMember(json, "queryArgs"));
    r.requestHeaders = objectsOf<FakerFieldRule>(jsonPresentMember(json, "requestHeaders"));
    r.requestFields = objectsOf<FakerFieldRule>(jsonPresentMember(json, "requestFields"));
    const Json* response = jsonPresentMember(json, "response");
    const Json& resp = response != nullptr && response->is_object() ? *response : empty;
    r.responseType = textOr(resp, "type", QStringLiteral("json"));
    r.responseCode = intOf(resp, "code").value_or(200);
    // Kept unset when there is no number to read, whereas the route's own delayMs falls back to 0.
    r.responseDelayMs = intOf(resp, "delay");
    r.responseHeaders = stringMap(jsonPresentMember(resp, "headers"));
    r.responseBody = textOf(resp, "body");
    r.responseTemplate = textOf(resp, "template");
    r.responseFields = objectsOf<FakerFieldRule>(jsonPresentMember(resp, "fields"));
    return r;
}

// --- FakerGroup and FakerProject --------------------------------------------------------------

FakerGroup::FakerGroup(QString groupName, QString groupId, QList<FakerRoute> groupRoutes)
    : id(groupId.isNull() ? fakerNewId() : std::move(groupId)), name(std::move(groupName)),
      routes(std::move(groupRoutes)) {}

Json FakerGroup::toJson() const {
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["routes"] = arrayOf(routes);
    return out;
}

FakerGroup FakerGroup::fromJson(const Json& json) {
    return FakerGroup(textOr(json, "name", QStringLiteral("Группа")), idOr(json),
                      objectsOf<FakerRoute>(jsonPresentMember(json, "routes")));
}

FakerProject::FakerProject(QString projectName, qint64 projectPort, QList<FakerGroup> projectGroups,
                           QList<FakerRoute> projectRoutes)
    : name(std::move(projectName)), port(projectPort), groups(std::move(projectGroups)),
      routes(std::move(projectRoutes)) {}

// The project's own routes come first, then those of each group in order: 2 own routes and groups
// of 3 and 1 give 6. The list holds copies, so editing it does not change the project.
QList<FakerRoute> FakerProject::allRoutes() const {
    QList<FakerRoute> all = routes;
    for (const auto& g : groups) {
        all.append(g.routes);
    }
    return all;
}

Json FakerProject::toJson() const {
    Json out = Json::object();
    out["schemaVersion"] = 1;
    out["name"] = name.toStdString();
    out["port"] = port;
    out["routes"] = arrayOf(routes);
    out["groups"] = arrayOf(groups);
    return out;
}

FakerProject FakerProject::fromJson(const Json& json) {
    FakerProject p;
    // Falls back to the name a default-constructed project already has, so that default is not
    // repeated here.
    p.name = textOr(json, "name", p.name);
    p.port = intOf(json, "port").value_or(3000);
    p.routes = objectsOf<FakerRoute>(jsonPresentMember(json, "routes"));
    p.groups = objectsOf<FakerGroup>(jsonPresentMember(json, "groups"));
    return p;
}

Json FakerValidationIssue::toJson() const {
    Json out = Json::object();
    out["location"] = location.toStdString();
    out["field"] = field.toStdString();
    out["message"] = message.toStdString();
    return out;
}

// --- helpers ----------------------------------------------------------------------------------

QString fakerNewId(const Clock& clock) {
    // The clock's microseconds, "_" and a random number from 0 to 9998, as bounded leaves out its
    // upper limit; a clock at 1000000 could give "1000000_42". The random part makes a clash
    // between ids made in the same microsecond unlikely, not impossible.
    return QString::number(clock.wallMicros()) + u'_' +
           QString::number(QRandomGenerator::global()->bounded(9999));
}

} // namespace velmora
