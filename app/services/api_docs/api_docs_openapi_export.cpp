// The OpenAPI 3.0.3 export. Where the document as first laid out would fail the OpenAPI 3.0
// schema, the least change that makes it valid is written instead: no empty or repeated
// "required" lists, a leading "/" on path keys, at least one response, status keys within
// 100-599 (others under "default"), one parameter per name and location, "bearerFormat" only for
// the bearer scheme, an API key location the schema knows, and no operations under methods that
// OpenAPI has no slot for. Two authentication settings whose scheme objects differ never share
// a scheme name, so each operation names the scheme it really uses.

#include "services/api_docs/api_docs_export_service.h"

#include "services/api_docs/api_docs_export_shared.h"
#include "utils/unicode_text.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace velmora {

using namespace docsexport;

namespace {

// Spelled in lower case, as OpenAPI writes its operation keys; a request's method is lowered
// before it is looked up here.
const std::set<QString> kOpenApiMethods = {
    QStringLiteral("get"),     QStringLiteral("put"),  QStringLiteral("post"),  QStringLiteral("delete"),
    QStringLiteral("options"), QStringLiteral("head"), QStringLiteral("patch"), QStringLiteral("trace"),
};

Json schemaType(const QString& type) {
    if (type == u"integer" || type == u"number" || type == u"boolean" || type == u"object") {
        return Json{{"type", utf8(type)}};
    }
    // OpenAPI 3.0 describes an uploaded file as a string of binary format.
    if (type == u"file") {
        return Json{{"type", "string"}, {"format", "binary"}};
    }
    // OpenAPI 3.0 demands "items" on an array schema. The bare type name says nothing about the
    // items, so they are given as strings.
    if (type == u"array") {
        return Json{{"type", "array"}, {"items", Json{{"type", "string"}}}};
    }
    // A type not named above is documented as a string, so the schema still has a type the format
    // knows.
    return Json{{"type", "string"}};
}

// Joins what is known about the items of an array: the description "User id" and the example "7"
// give "User id. Example: 7". With neither there is no text, so callers can leave the description
// out.
template <typename T> std::optional<QString> arrayItemDescription(const T& item) {
    QStringList parts;
    if (!item.arrayItemDescription().isEmpty()) {
        parts << item.arrayItemDescription();
    }
    if (!item.arrayItemExample().isEmpty()) {
        parts << QStringLiteral("Example: ") + item.arrayItemExample();
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(". "));
}

// Builds the text shown for a parameter or field, one fact per line. Type and Required are written
// in all cases; the other lines appear when they have content.
QString composeDescription(const std::optional<QString>& itemText, const QString& description,
                           const QList<ApiDictionaryEntry>& allowed, bool required, const QString& typeLabel,
                           const QList<ApiBodyFieldDefinition>& nested = {}) {
    QStringList lines;
    const QString trimmed = trimUnicode(description);
    if (!trimmed.isEmpty()) {
        lines << trimmed;
    }
    lines << QStringLiteral("Type: ") + typeLabel;
    lines << QStringLiteral("Required: ") + (required ? QStringLiteral("yes") : QStringLiteral("no"));
    if (itemText && !isUnicodeBlank(*itemText)) {
        lines << QStringLiteral("Array item: ") + trimUnicode(*itemText);
    }
    if (!allowed.isEmpty()) {
        lines << QStringLiteral("Allowed values:");
        for (const auto& entry : allowed) {
            lines << QStringLiteral("- ") + entry.value() + QStringLiteral(": ") + entry.description();
        }
    }
    // Lists the direct children alone, without descending further. A required array of strings
    // called tags reads "- tags (array of string), required", followed by its description if it
    // has one.
    if (!nested.isEmpty()) {
        lines << QStringLiteral("Nested fields:");
        for (const auto& field : nested) {
            QString line = QStringLiteral("- ") + field.name() + QStringLiteral(" (") +
                           fieldTypeLabel(field.arrayItemType(), field.isArray(), field.type()) +
                           QLatin1Char(')');
            if (field.required()) {
                line += QStringLiteral(", required");
            }
            if (!field.description().isEmpty()) {
                line += QStringLiteral(": ") + field.description();
            }
            lines << line;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString parameterDescription(const ApiParameterDefinition& p) {
    // Item texts count only for arrays and entries only for dictionaries, so values stored on a
    // parameter of another shape do not reach its description.
    return composeDescription(p.isArray() ? arrayItemDescription(p) : std::nullopt, p.description(),
                              p.isDictionary() ? p.dictionaryEntries() : QList<ApiDictionaryEntry>{},
                              p.required(), fieldTypeLabel(p.arrayItemType(), p.isArray(), p.type()));
}

QString bodyFieldDescription(const ApiBodyFieldDefinition& f) {
    return composeDescription(f.isArray() ? arrayItemDescription(f) : std::nullopt, f.description(),
                              f.isDictionary() ? f.dictionaryEntries() : QList<ApiDictionaryEntry>{},
                              f.required(), fieldTypeLabel(f.arrayItemType(), f.isArray(), f.type()),
                              f.children());
}

Json parameterSchema(const ApiParameterDefinition& p) {
    if (p.isArray()) {
        Json item = schemaType(p.arrayItemType());
        // This text already quotes the item example in words; the "example" member below gives the
        // same example as a typed value.
        if (const auto text = arrayItemDescription(p)) {
            item["description"] = utf8(*text);
        }
        if (!p.arrayItemExample().isEmpty()) {
            item["example"] = castExample(p.arrayItemExample(), p.arrayItemType());
        }
        // An array returns here, so "enum" and "default" are written for non-array parameters
        // only.
        return objectOf("type", "array", "items", std::move(item));
    }
    Json schema = schemaType(p.type());
    if (p.isDictionary() && !p.dictionaryEntries().isEmpty()) {
        Json values = Json::array();
        for (const auto& entry : p.dictionaryEntries()) {
            // Allowed values are cast like examples, so integer entries "1" and "2" give [1, 2]
            // and not two strings.
            values.push_back(castExample(entry.value(), p.type()));
        }
        schema["enum"] = std::move(values);
    }
    // For a dictionary this is the first entry's value, so the default is also a member of the
    // "enum" list above.
    if (const auto example = parameterExample(p)) {
        schema["default"] = castExample(*example, p.type());
    }
    return schema;
}

Json openApiParameter(const ApiParameterDefinition& p, bool inPath) {
    Json object = newObject();
    object["name"] = utf8(p.name());
    object["in"] = inPath ? "path" : "query";
    // OpenAPI requires "required": true on path parameters, so the parameter's own flag matters
    // for query parameters alone.
    object["required"] = inPath || p.required();
    object["description"] = utf8(parameterDescription(p));
    object["schema"] = parameterSchema(p);
    if (const auto example = parameterExample(p)) {
        object["example"] = castExample(*example, p.type());
    }
    return object;
}

// Writes one Markdown list item: a required integer field id starts "- `id` (`integer`,
// required)".
QString postmanFieldDocLine(const QString& description, const QString& name, bool required,
                            const QString& typeLabel) {
    QString line = QStringLiteral("- ") + backticked(name) + QStringLiteral(" (") + backticked(typeLabel);
    if (required) {
        line += QStringLiteral(", required");
    }
    line += QLatin1Char(')');
    // A line break in the description would end the list item, and requestBody passes in
    // descriptions of several lines, so the breaks become spaces.
    const QString text = trimUnicode(description).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!isUnicodeBlank(text)) {
        line += QStringLiteral(": ") + text;
    }
    return line;
}

// A value as text, written where the document will hold it: the operations and the schemas are
// kept as text until the document is written, a fraction of what their trees would hold.
std::string writtenAt(const Json& value, int level) {
    std::string text;
    // The starting level must match the depth at which the text is later inserted, or the lines
    // after its first would be indented wrongly.
    JsonStreamWriter out(text, JsonStyle::Indented, level);
    out.value(value);
    return text;
}

// Operations sit in "paths" / path / method, schemas in "components" / "schemas" / name.
constexpr int kMemberLevel = 3;

// The state of one build: the schemas shared by every request.
class OpenApiBuilder {
public:
    // Meant to run once per builder: the schemas, schemes and name counters it fills are not reset
    // between runs.
    void write(const ApiDocumentationProject& project, JsonStreamWriter& out, QStringList* warnings,
               OpenApiLeftOut* leftOut);

private:
    // Needs the scheme of the request's effective authentication to be registered already, and
    // adds the component schemas of its body as it goes.
    Json operation(const ApiRequestDefinition& request, const ApiAuthConfig& projectAuth);
    Json requestBody(const ApiRequestDefinition& request);
    Json schemaFromBodyFields(const QList<ApiBodyFieldDefinition>& fields);
    Json schemaFromBodyField(const ApiBodyFieldDefinition& field);
    Json registerComponent(const QString& baseName, Json schema);
    void registerSecurityScheme(const ApiAuthConfig& auth);
    // The code given is that of the response losing its place, not of the one taking it.
    void leaveOut(const ApiRequestDefinition& request, qint64 code);

    // Both pointers are optional and belong to the caller; write sets them, and leaveOut tests
    // each for null.
    QStringList* m_warnings = nullptr;
    OpenApiLeftOut* m_leftOut = nullptr;

    // Names are unique: each is written once.
    std::vector<std::pair<std::string, std::string>> m_schemas;
    UniqueNames m_componentNames;
    // Scheme names by the compact text of their scheme object: settings that write the same
    // object share a name, different ones of one kind get numbered names (apiKeyAuth2).
    IndexedObject m_securitySchemes;
    // The key is the scheme object's text and not its type, which lets operation find the name
    // again by building the same object.
    std::unordered_map<std::string, std::string> m_securityNames;
    UniqueNames m_securityNameMaker;
};

// Gives the name before numbering; registerSecurityScheme adds a number when another scheme object
// already holds it.
QString securitySchemeName(const ApiAuthConfig& auth) {
    if (auth.type() == u"bearer") {
        return QStringLiteral("bearerAuth");
    }
    if (auth.type() == u"basic") {
        return QStringLiteral("basicAuth");
    }
    if (auth.type() == u"apiKey") {
        return QStringLiteral("apiKeyAuth");
    }
    return QStringLiteral("defaultAuth");
}

// Must give the same object for the same settings, because it is built once to register a scheme
// and again to look up its name. Type "none" has no case of its own, so callers filter it out
// first.
Json securityScheme(const ApiAuthConfig& auth) {
    if (auth.type() == u"bearer") {
        // Lowered so that "Bearer" and "bearer" produce one object and therefore share one scheme
        // name.
        const QString scheme = auth.scheme().toLower();
        Json object{{"type", "http"}, {"scheme", utf8(scheme)}};
        if (scheme == u"bearer") {
            object["bearerFormat"] = "JWT";
        }
        return object;
    }
    if (auth.type() == u"basic") {
        return Json{{"type", "http"}, {"scheme", "basic"}};
    }
    if (auth.type() == u"apiKey") {
        const QString& in = auth.apiKeyLocation();
        // A location other than query or cookie is written as header, so the scheme object stays
        // valid.
        const QString location = in == u"query" || in == u"cookie" ? in : QStringLiteral("header");
        return Json{{"type", "apiKey"}, {"name", utf8(auth.apiKeyName())}, {"in", utf8(location)}};
    }
    // An unknown type is described as plain bearer. Having no "bearerFormat", the object differs
    // from that of a configured bearer scheme and gets its own name.
    return Json{{"type", "http"}, {"scheme", "bearer"}};
}

// Picks the example by body mode: a query object for GraphQL, otherwise the fields or the raw
// body. A file body has none, as there is no text to show.
std::optional<Json> openApiRequestExample(const ApiRequestDefinition& request) {
    if (request.bodyMode() == ApiBodyModes::File) {
        return std::nullopt;
    }
    // A JSON body's own template comes before the example of its fields.
    const bool jsonTemplate = request.bodyMode() == ApiBodyModes::Json && !request.requestBody().isEmpty();
    Json example;
    if (request.bodyMode() == ApiBodyModes::GraphQl) {
        example = Json{{"query", utf8(request.graphqlQuery())}};
        if (!isUnicodeBlank(request.graphqlVariables())) {
            // Variables that are valid JSON are nested as a value; other text is kept as a string.
            example["variables"] = tryDecodeJson(request.graphqlVariables());
        }
    } else if (!request.bodyFields().isEmpty() && !jsonTemplate) {
        example = requestExampleBody(request);
    } else if (!request.requestBody().isEmpty()) {
        example = tryDecodeJson(request.requestBody());
    } else {
        return std::nullopt;
    }
    // A body text of null decodes to a JSON null, which is treated as no example.
    if (example.is_null()) {
        return std::nullopt;
    }
    return example;
}

void OpenApiBuilder::registerSecurityScheme(const ApiAuthConfig& auth) {
    Json scheme = securityScheme(auth);
    // Adds an empty name under the scheme's text, or finds the name given earlier. Settings
    // already seen stop here and use up no number.
    const auto [it, inserted] = m_securityNames.try_emplace(writeJson(scheme));
    if (inserted) {
        // With a project on bearer, a request of its own with scheme "Bearer" shares bearerAuth,
        // while one with scheme "token" writes another object and gets bearerAuth2.
        it->second = utf8(m_securityNameMaker.make(securitySchemeName(auth)));
        m_securitySchemes.set(it->second, std::move(scheme));
    }
}

// Stores the schema under a fresh name and returns a reference to it. Two fields called user get
// two components, UserObject and UserObject2, even if their contents agree.
Json OpenApiBuilder::registerComponent(const QString& baseName, Json schema) {
    const QString name = m_componentNames.make(baseName);
    // The schema turns into text at once, so it has to be complete when it is passed in; later
    // changes could not reach it.
    m_schemas.emplace_back(utf8(name), writtenAt(schema, kMemberLevel));
    return Json{{"$ref", "#/components/schemas/" + utf8(name)}};
}

// Builds the object schema for one level of fields and recurses through schemaFromBodyField, which
// registers nested objects as components.
Json OpenApiBuilder::schemaFromBodyFields(const QList<ApiBodyFieldDefinition>& fields) {
    Json properties = newObject();
    Json required = Json::array();
    std::set<QString> listed;
    for (const auto& field : fields) {
        properties[utf8(field.name())] = schemaFromBodyField(field);
        // Fields may share a name: the later one supplies the property's schema, and the name is
        // listed as required once if any of them is required.
        if (field.required() && listed.insert(field.name()).second) {
            required.push_back(utf8(field.name()));
        }
    }
    Json schema = objectOf("type", "object", "properties", std::move(properties));
    // OpenAPI 3.0 does not allow an empty "required" list, so the member is left out when no field
    // needs it.
    if (!required.empty()) {
        schema["required"] = std::move(required);
    }
    return schema;
}

Json OpenApiBuilder::schemaFromBodyField(const ApiBodyFieldDefinition& field) {
    const QString baseName = componentBaseName(field.name());
    // The array flag is tested before the type, as in bodyFieldExampleValue, so schema and sample
    // agree on the field's shape.
    if (field.isArray()) {
        Json schema{{"type", "array"}};
        if (!field.description().isEmpty()) {
            schema["description"] = utf8(field.description());
        }
        if (field.arrayItemType() == u"object") {
            // The children come first, so inner objects take their names before the outer one: a
            // user inside a user becomes UserObject and the outer one UserObject2.
            Json children = schemaFromBodyFields(field.children());
            schema["items"] = registerComponent(baseName, std::move(children));
        } else {
            Json item = schemaType(field.arrayItemType());
            if (!field.arrayItemDescription().isEmpty()) {
                item["description"] = utf8(field.arrayItemDescription());
            }
            if (!field.arrayItemExample().isEmpty()) {
                item["example"] = castExample(field.arrayItemExample(), field.arrayItemType());
            }
            schema["items"] = std::move(item);
        }
        return schema;
    }
    if (field.type() == u"object") {
        Json children = schemaFromBodyFields(field.children());
        Json schema = registerComponent(baseName, std::move(children));
        if (!field.description().isEmpty()) {
            schema["description"] = utf8(field.description());
        }
        return schema;
    }
    // A plain field stays inline and gets the full composed description, whereas arrays and
    // objects above carry just their own description text.
    Json schema = schemaType(field.type());
    schema["description"] = utf8(bodyFieldDescription(field));
    if (field.isDictionary() && !field.dictionaryEntries().isEmpty()) {
        Json values = Json::array();
        for (const auto& entry : field.dictionaryEntries()) {
            values.push_back(castExample(entry.value(), field.type()));
        }
        schema["enum"] = std::move(values);
    }
    if (const auto example = bodyFieldExample(field)) {
        // Cast once, so "example" and "default" cannot differ.
        const Json value = castExample(*example, field.type());
        schema["example"] = value;
        schema["default"] = value;
    }
    return schema;
}

Json OpenApiBuilder::requestBody(const ApiRequestDefinition& request) {
    Json body = newObject();
    bool required = false;
    QStringList lines;
    for (const auto& field : request.bodyFields()) {
        // The body counts as required as soon as one top-level field is. A raw body without fields
        // is therefore marked as not required.
        required = required || field.required();
        lines << postmanFieldDocLine(bodyFieldDescription(field), field.name(), field.required(),
                                     fieldTypeLabel(field.arrayItemType(), field.isArray(), field.type()));
    }
    body["required"] = required;
    if (!lines.isEmpty()) {
        body["description"] = utf8(lines.join(QLatin1Char('\n')));
    }
    Json media = newObject();
    // Without fields nothing is known about the structure, so the schema is an object with no
    // properties named.
    media["schema"] = request.bodyFields().isEmpty() ? Json{{"type", "object"}}
                                                     : schemaFromBodyFields(request.bodyFields());
    if (auto example = openApiRequestExample(request)) {
        media["example"] = std::move(*example);
    }
    Json content = newObject();
    // The body is offered under a single content type, the one that follows from its mode.
    content[utf8(contentTypeForBodyMode(request.bodyMode()))] = std::move(media);
    body["content"] = std::move(content);
    return body;
}

QString operationDescription(const ApiRequestDefinition& request, const ApiAuthConfig& effectiveAuth) {
    QStringList parts;
    if (!request.description().isEmpty()) {
        parts << request.description();
    }
    parts << QStringLiteral("Endpoint: ") + backticked(request.method() + QLatin1Char(' ') + request.path());
    if (const auto auth = authDocumentation(effectiveAuth, request.useProjectAuth())) {
        parts << QStringLiteral("Auth: ") + *auth;
    }
    // Blank lines separate the parts, so a Markdown viewer shows them as paragraphs.
    return parts.join(QStringLiteral("\n\n"));
}

Json OpenApiBuilder::operation(const ApiRequestDefinition& request, const ApiAuthConfig& projectAuth) {
    // The settings the request really uses; they choose the "security" entry at the end.
    const ApiAuthConfig& effective = request.useProjectAuth() ? projectAuth : request.authConfig();
    Json op = newObject();
    op["summary"] = utf8(request.name());
    // Passes the request's own settings, not the effective ones: authDocumentation does not read
    // them when the project's apply and writes a fixed sentence instead.
    op["description"] = utf8(operationDescription(request, request.authConfig()));
    op["tags"] = Json::array({utf8(request.group())});

    // One parameter per name and location: a later one replaces the earlier in place.
    IndexedObject parameters;
    for (const auto& p : request.pathParams()) {
        // The location is part of the key, so an id in the path and an id in the query are both
        // kept, while a second id in the same place replaces the first.
        parameters.set("path\n" + utf8(p.name()), openApiParameter(p, true));
    }
    for (const auto& p : request.queryParams()) {
        parameters.set("query\n" + utf8(p.name()), openApiParameter(p, false));
    }
    if (!parameters.empty()) {
        Json list = Json::array();
        // The keys served just to find repeats; the document gets the values alone, path
        // parameters before query parameters.
        Json byKey = parameters.take();
        for (auto& member : byKey.items()) {
            list.push_back(std::move(member.value()));
        }
        op["parameters"] = std::move(list);
    }
    // Bodies without content are left out here, which also keeps mode None away from the content
    // type choice.
    if (hasRequestBody(request)) {
        op["requestBody"] = requestBody(request);
    }

    IndexedObject responses;
    // Codes outside 100-599 share "default": the last of them takes it.
    std::optional<qint64> underDefault;
    for (const auto& response : request.responses()) {
        const qint64 code = response.statusCode();
        const bool inRange = code >= 100 && code <= 599;
        if (!inRange) {
            // With codes 200, 0 and 700, the response 0 takes "default" first. When 700 arrives, 0
            // is reported as left out and 700 replaces it, leaving "200" and "default".
            if (underDefault) {
                leaveOut(request, *underDefault);
            }
            underDefault = code;
        }
        const std::string key = inRange ? std::to_string(code) : std::string("default");
        // A response without an example still names application/json, with an empty object under
        // it.
        Json media = newObject();
        if (!response.bodyExample().isEmpty()) {
            media["example"] = tryDecodeJson(response.bodyExample());
        }
        responses.set(key, objectOf("description", utf8(response.description()), "content",
                                    objectOf("application/json", std::move(media))));
    }
    // OpenAPI requires at least one response, so a request that documents none gets a generic one.
    if (responses.empty()) {
        responses.set("default", Json{{"description", "Default response"}});
    }
    op["responses"] = responses.take();

    if (effective.type() != u"none") {
        // The lookup by at throws if the scheme is unknown. It succeeds because write registers
        // the project's scheme and those of the exported requests before it builds any operation.
        const std::string& name = m_securityNames.at(writeJson(securityScheme(effective)));
        // The empty list stands for scopes, which OpenAPI 3.0 uses with OAuth and OpenID schemes
        // and wants empty for the http and apiKey types written here.
        op["security"] = Json::array({Json{{name, Json::array()}}});
    }
    return op;
}

// Brings spellings of one path together: "users" and " /users" both give "/users", so their
// operations land under one key. An empty path gives "/".
QString pathKey(const QString& path) {
    QString key = trimUnicode(path);
    if (!key.startsWith(QLatin1Char('/'))) {
        key.prepend(QLatin1Char('/'));
    }
    return key;
}

// The operations of one path key, each method's as text.
struct PathOperations {
    std::string key;
    // Pairs in order of first appearance; there are at most eight, one per supported method, so a
    // linear search is enough.
    std::vector<std::pair<std::string, std::string>> methods;
};

void OpenApiBuilder::leaveOut(const ApiRequestDefinition& request, qint64 code) {
    if (m_warnings != nullptr) {
        m_warnings->push_back(QStringLiteral("Ответ с кодом %1 запроса «").arg(code) + request.name() +
                              QStringLiteral("» вне диапазона 100-599 уступил место следующему и пропущен"));
    }
    if (m_leftOut != nullptr) {
        // Each lost response is counted, while its code is listed once however often it recurs.
        ++m_leftOut->responses;
        if (!m_leftOut->responseCodes.contains(code)) {
            m_leftOut->responseCodes.push_back(code);
        }
    }
}

// Works in four steps whose order matters: filter the requests, register the security schemes,
// build the operations as text, then write the document. Building the operations is what collects
// the component schemas, so it is finished before output starts.
void OpenApiBuilder::write(const ApiDocumentationProject& project, JsonStreamWriter& out,
                           QStringList* warnings, OpenApiLeftOut* leftOut) {
    m_warnings = warnings;
    m_leftOut = leftOut;
    QList<const ApiRequestDefinition*> exported;
    for (const auto& request : project.requests()) {
        if (kOpenApiMethods.count(request.method().toLower()) != 0) {
            // Later steps use this list, so a skipped request adds neither a scheme nor a
            // component.
            exported.push_back(&request);
            continue;
        }
        if (warnings != nullptr) {
            warnings->push_back(QStringLiteral("Метод «") + request.method() + QStringLiteral("» запроса «") +
                                request.name() +
                                QStringLiteral("» не поддерживается OpenAPI 3.0 и пропущен"));
        }
        if (leftOut != nullptr) {
            ++leftOut->requests;
            if (!leftOut->methods.contains(request.method())) {
                leftOut->methods.push_back(request.method());
            }
        }
    }

    // The project's scheme is registered first and so gets the unnumbered name. It appears under
    // components even if no request uses it.
    if (project.authConfig().type() != u"none") {
        registerSecurityScheme(project.authConfig());
    }
    for (const ApiRequestDefinition* request : exported) {
        // Requests on project authentication are covered by the registration above, and type
        // "none" has no scheme to describe.
        if (!request->useProjectAuth() && request->authConfig().type() != u"none") {
            registerSecurityScheme(request->authConfig());
        }
    }

    // A later operation of the same path and method replaces the earlier one in place.
    std::vector<PathOperations> paths;
    std::unordered_map<std::string, size_t> pathIndex;
    for (const ApiRequestDefinition* request : exported) {
        std::string op = writtenAt(operation(*request, project.authConfig()), kMemberLevel);
        // The size of paths is the position the new entry is about to take; if the key is already
        // known, the stored position is kept and the size is not used.
        auto [it, added] = pathIndex.try_emplace(utf8(pathKey(request->path())), paths.size());
        if (added) {
            paths.push_back({it->first, {}});
        }
        auto& methods = paths[it->second].methods;
        std::string method = utf8(request->method().toLower());
        const auto same = std::find_if(methods.begin(), methods.end(),
                                       [&](const auto& member) { return member.first == method; });
        // With two GET requests on /users the second one's text ends up in the slot of the first,
        // since a JSON object should not repeat a key.
        if (same != methods.end()) {
            same->second = std::move(op);
        } else {
            methods.emplace_back(std::move(method), std::move(op));
        }
    }

    out.beginObject();
    out.member("openapi", "3.0.3");
    // The version is a fixed text, as "info" must have one.
    Json info{{"title", utf8(project.name())}, {"version", "1.0.0"}};
    if (!project.description().isEmpty()) {
        info["description"] = utf8(project.description());
    }
    out.member("info", info);
    out.member("servers", Json::array({Json{{"url", utf8(project.baseUrl())}}}));
    out.key("paths");
    out.beginObject();
    for (PathOperations& path : paths) {
        out.key(path.key);
        out.beginObject();
        for (auto& [method, text] : path.methods) {
            out.key(method);
            // The text was written at kMemberLevel, which is the depth reached here, so it goes in
            // without being parsed or indented again.
            out.text(text);
            std::string().swap(text); // written: its memory goes back now
        }
        out.endObject();
    }
    out.endObject();
    // An empty "components" object is avoided by asking both collections first; each then decides
    // about its own member below.
    if (!m_securitySchemes.empty() || !m_schemas.empty()) {
        out.key("components");
        out.beginObject();
        if (!m_securitySchemes.empty()) {
            out.member("securitySchemes", m_securitySchemes.take());
        }
        if (!m_schemas.empty()) {
            out.key("schemas");
            out.beginObject();
            for (auto& [name, text] : m_schemas) {
                // Two names cannot clash here, since registerComponent takes them all from one
                // UniqueNames.
                out.key(name);
                out.text(text);
                std::string().swap(text);
            }
            out.endObject();
        }
        out.endObject();
    }
    out.endObject();
}

} // namespace

std::string ApiDocsExportService::openApiDocumentUtf8(const ApiDocumentationProject& project,
                                                      QStringList* warnings, OpenApiLeftOut* leftOut) {
    // The writer appends to this string, so the finished document is returned without a
    // conversion.
    std::string text;
    JsonStreamWriter out(text, JsonStyle::Indented);
    writeOpenApiDocument(project, out, warnings, leftOut);
    return text;
}

void ApiDocsExportService::writeOpenApiDocument(const ApiDocumentationProject& project, JsonStreamWriter& out,
                                                QStringList* warnings, OpenApiLeftOut* leftOut) {
    // A fresh builder for each call, so component and scheme numbering starts again and nothing
    // carries over from one project to the next.
    OpenApiBuilder builder;
    builder.write(project, out, warnings, leftOut);
}

QString ApiDocsExportService::buildOpenApiDocument(const ApiDocumentationProject& project,
                                                   QStringList* warnings, OpenApiLeftOut* leftOut) {
    // Builds the UTF-8 form and decodes it, so both forms hold the same document, but the two are
    // in memory together for a moment.
    return QString::fromStdString(openApiDocumentUtf8(project, warnings, leftOut));
}

} // namespace velmora
