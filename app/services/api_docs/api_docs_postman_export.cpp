// The Postman collection v2.1 export. Two changes from the plain layout make the collection do
// in Postman what the project says: a request whose own authentication is none, in a collection
// with authentication, carries an explicit "noauth" (an absent auth would inherit the
// collection's credentials), and path segments that hold a path parameter's placeholder
// ("{id}") are written as Postman path variables (":id"), the only form Postman fills in.

#include "services/api_docs/api_docs_export_service.h"

#include "services/api_docs/api_docs_export_shared.h"
#include "services/api_docs/api_docs_postman_markdown.h"
#include "utils/unicode_text.h"

#include <set>

namespace velmora {

using namespace docsexport;

namespace {

Json authEntry(const char* key, const QString& value) {
    return objectOf("key", key, "value", utf8(value), "type", "string");
}

// None for "none" and for types Postman has no object of ours for.
std::optional<Json> postmanAuth(const ApiAuthConfig& auth) {
    if (auth.type() == u"bearer") {
        return Json{{"type", "bearer"}, {"bearer", Json::array({authEntry("token", auth.token())})}};
    }
    if (auth.type() == u"basic") {
        return Json{{"type", "basic"},
                    {"basic", Json::array({authEntry("username", auth.username()),
                                           authEntry("password", auth.password())})}};
    }
    if (auth.type() == u"apiKey") {
        return Json{
            {"type", "apikey"},
            {"apikey", Json::array({authEntry("key", auth.apiKeyName()), authEntry("value", auth.apiKey()),
                                    authEntry("in", auth.apiKeyLocation())})}};
    }
    return std::nullopt;
}

QString postmanItemPath(const ApiRequestDefinition& request) {
    QString path = request.path();
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    std::set<QString> names;
    for (const auto& p : request.pathParams()) {
        if (!p.name().isEmpty()) {
            names.insert(p.name());
        }
    }
    if (names.empty()) {
        return path;
    }
    // Segment by segment into one text: a list of the segments of a long path would cost many
    // times the path.
    QString out;
    out.reserve(path.size());
    bool first = true;
    for (QStringView segment : QStringView(path).tokenize(u'/')) {
        if (!first) {
            out += QLatin1Char('/');
        }
        first = false;
        if (segment.size() > 2 && segment.startsWith(u'{') && segment.endsWith(u'}')) {
            const QString name = segment.sliced(1, segment.size() - 2).toString();
            if (names.count(name) != 0) {
                out += QLatin1Char(':') + name;
                continue;
            }
        }
        out += segment;
    }
    return out;
}

QString exampleOrEmpty(const ApiParameterDefinition& p) {
    return parameterExample(p).value_or(QString());
}

Json urlObject(const ApiRequestDefinition& request) {
    const QString itemPath = postmanItemPath(request);
    QStringList pairs;
    for (const auto& p : request.queryParams()) {
        pairs << p.name() + QLatin1Char('=') + exampleOrEmpty(p);
    }
    const QString suffix = pairs.isEmpty() ? QString() : QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    Json url = newObject();
    url["raw"] = "{{baseUrl}}" + utf8(itemPath + suffix);
    url["host"] = Json::array({"{{baseUrl}}"});
    Json parts = Json::array();
    for (QStringView part : QStringView(itemPath).tokenize(u'/', Qt::SkipEmptyParts)) {
        parts.push_back(utf8(part));
    }
    url["path"] = std::move(parts);
    if (!request.queryParams().isEmpty()) {
        Json query = Json::array();
        for (const auto& p : request.queryParams()) {
            query.push_back(objectOf("key", utf8(p.name()), "value", utf8(exampleOrEmpty(p)), "description",
                                     utf8(p.description()), "disabled", !p.required()));
        }
        url["query"] = std::move(query);
    }
    if (!request.pathParams().isEmpty()) {
        Json variables = Json::array();
        for (const auto& p : request.pathParams()) {
            variables.push_back(objectOf("key", utf8(p.name()), "value", utf8(exampleOrEmpty(p)),
                                         "description", utf8(p.description())));
        }
        url["variable"] = std::move(variables);
    }
    return url;
}

QString bodyFieldValueText(const ApiBodyFieldDefinition& field) {
    if (field.isArray()) {
        return field.arrayItemExample();
    }
    return bodyFieldExample(field).value_or(QString());
}

Json formEntries(const ApiRequestDefinition& request, bool formData) {
    Json entries = Json::array();
    for (const auto& field : request.bodyFields()) {
        Json entry = newObject();
        entry["key"] = utf8(field.name());
        if (formData && field.type() == u"file") {
            entry["type"] = "file";
            entry["src"] = utf8(field.filePath());
        } else {
            entry["value"] = utf8(bodyFieldValueText(field));
            if (formData) {
                entry["type"] = "text";
            }
        }
        if (!field.description().isEmpty()) {
            entry["description"] = utf8(field.description());
        }
        entry["disabled"] = !field.required();
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json rawBody(const QString& raw, const char* language) {
    return objectOf("mode", "raw", "raw", utf8(raw), "options",
                    objectOf("raw", objectOf("language", language)));
}

Json requestBody(const ApiRequestDefinition& request) {
    const QString& mode = request.bodyMode();
    if (mode == ApiBodyModes::FormData) {
        return Json{{"mode", "formdata"}, {"formdata", formEntries(request, true)}};
    }
    if (mode == ApiBodyModes::UrlEncoded) {
        return Json{{"mode", "urlencoded"}, {"urlencoded", formEntries(request, false)}};
    }
    if (mode == ApiBodyModes::File) {
        return Json{{"mode", "file"}, {"file", Json{{"src", utf8(request.filePath())}}}};
    }
    if (mode == ApiBodyModes::GraphQl) {
        Json payload{{"query", utf8(request.graphqlQuery())}};
        if (!isUnicodeBlank(request.graphqlVariables())) {
            payload["variables"] = tryDecodeJson(request.graphqlVariables());
        }
        return rawBody(writeJsonQ(payload, JsonStyle::Indented), "graphql");
    }
    const QString raw = !request.requestBody().isEmpty()
                            ? request.requestBody()
                            : writeJsonQ(requestExampleBody(request), JsonStyle::Indented);
    return rawBody(raw, "json");
}

Json postmanItem(const ApiRequestDefinition& request, bool collectionHasAuth) {
    Json req = newObject();
    req["method"] = utf8(request.method());
    req["description"] = utf8(postmanRequestDescription(request));
    if (!request.useProjectAuth()) {
        const auto own = postmanAuth(request.authConfig());
        if (own) {
            req["auth"] = *own;
        } else if (collectionHasAuth) {
            req["auth"] = Json{{"type", "noauth"}};
        } else if (request.authConfig().type() != u"none") {
            req["auth"] = nullptr;
        }
    }
    Json headers = Json::array();
    for (const auto& header : request.headers()) {
        if (header.enabled()) {
            headers.push_back(
                objectOf("key", utf8(header.key()), "value", utf8(header.value()), "type", "text"));
        }
    }
    req["header"] = std::move(headers);
    req["url"] = urlObject(request);
    if (hasRequestBody(request)) {
        req["body"] = requestBody(request);
    }
    Json responses = Json::array();
    for (const auto& response : request.responses()) {
        responses.push_back(objectOf("name", utf8(response.description()), "code",
                                     static_cast<std::int64_t>(response.statusCode()), "status",
                                     utf8(response.description()), "body", utf8(response.bodyExample())));
    }
    return objectOf("name", utf8(request.name()), "request", std::move(req), "response",
                    std::move(responses));
}

} // namespace

std::string ApiDocsExportService::postmanCollectionUtf8(const ApiDocumentationProject& project) {
    return writeJson(postmanCollection(project), JsonStyle::Indented);
}

Json ApiDocsExportService::postmanCollection(const ApiDocumentationProject& project) {
    const auto collectionAuth = postmanAuth(project.authConfig());

    // Folders in the order their collection first appears among the requests.
    IndexedObject folders;
    for (const auto& request : project.requests()) {
        Json& items = folders[utf8(request.group())];
        if (items.is_null()) {
            items = Json::array();
        }
        items.push_back(postmanItem(request, collectionAuth.has_value()));
    }
    Json folderList = Json::array();
    Json byName = folders.take();
    for (auto& folder : byName.items()) {
        folderList.push_back(objectOf("name", folder.key(), "item", std::move(folder.value())));
    }

    Json collection = newObject();
    collection["info"] = Json{{"name", utf8(project.name())},
                              {"_postman_id", utf8(project.id())},
                              {"schema", utf8(kPostmanSchemaId)},
                              {"description", utf8(project.description())}};
    collection["variable"] =
        Json::array({Json{{"key", "baseUrl"}, {"value", utf8(project.baseUrl())}, {"type", "string"}}});
    collection["auth"] = collectionAuth ? *collectionAuth : Json(nullptr);
    collection["item"] = std::move(folderList);
    return collection;
}

QString ApiDocsExportService::buildPostmanCollection(const ApiDocumentationProject& project) {
    return QString::fromStdString(postmanCollectionUtf8(project));
}

} // namespace velmora
