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
#include <unordered_map>
#include <vector>

namespace velmora {

using namespace docsexport;

namespace {

// Builds one entry of the list form in which a v2.1 collection holds the settings of an auth type.
// The value is marked as a string whatever the setting is, so postmanAuth can use this for tokens,
// names, passwords and the key location alike.
Json authEntry(const char* key, const QString& value) {
    return objectOf("key", key, "value", utf8(value), "type", "string");
}

// None for "none" and for types Postman has no object of ours for.
std::optional<Json> postmanAuth(const ApiAuthConfig& auth) {
    // In each branch the settings sit under a member named exactly like the "type" value, which is
    // how Postman finds them. The two must be changed together.
    if (auth.type() == u"bearer") {
        return Json{{"type", "bearer"}, {"bearer", Json::array({authEntry("token", auth.token())})}};
    }
    if (auth.type() == u"basic") {
        return Json{{"type", "basic"},
                    {"basic", Json::array({authEntry("username", auth.username()),
                                           authEntry("password", auth.password())})}};
    }
    // The model spells this type "apiKey", while the collection needs "apikey" in both places, so
    // the model's text can't be passed through.
    if (auth.type() == u"apiKey") {
        return Json{
            {"type", "apikey"},
            {"apikey", Json::array({authEntry("key", auth.apiKeyName()), authEntry("value", auth.apiKey()),
                                    authEntry("in", auth.apiKeyLocation())})}};
    }
    // The callers give this result different meanings: for the project it becomes a null auth, and
    // for a request writeItem picks between "noauth", null and no member at all.
    return std::nullopt;
}

// Returns the path with a leading slash and with declared placeholders turned into path variables.
// With a parameter named id, "users/{id}" first becomes "/users/{id}" and then "/users/:id". A
// placeholder that matches no named parameter stays as it is, since the "variable" list would have
// no entry to fill it from.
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
    // Each replacement makes a segment one character shorter ("{id}" is four, ":id" is three), so
    // the result never outgrows this reservation.
    out.reserve(path.size());
    // The leading slash makes the first token empty. The flag keeps a separator from going before
    // it, and the second token then puts the slash back, so empty segments survive the rebuild.
    bool first = true;
    for (QStringView segment : QStringView(path).tokenize(u'/')) {
        if (!first) {
            out += QLatin1Char('/');
        }
        first = false;
        // The whole segment has to be the placeholder: "{id}.json" is left alone, and the size
        // check keeps "{}" from yielding an empty name.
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

// The path's segments are written one by one: a list of them would cost many times a long path.
void writeUrl(JsonStreamWriter& out, const ApiRequestDefinition& request) {
    const std::string itemPath = utf8(postmanItemPath(request));
    QStringList pairs;
    for (const auto& p : request.queryParams()) {
        pairs << p.name() + QLatin1Char('=') + exampleOrEmpty(p);
    }
    out.beginObject();
    out.member("raw", "{{baseUrl}}" + itemPath +
                          (pairs.isEmpty() ? std::string() : '?' + utf8(pairs.join(QLatin1Char('&')))));
    out.member("host", Json::array({"{{baseUrl}}"}));
    out.key("path");
    out.beginArray();
    // A view into itemPath, which therefore has to stay alive and unchanged until the loop ends.
    const std::string_view path(itemPath);
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        // Skips empty segments. In "/users/:id" the first slash is at 0, so nothing is written and
        // start becomes 1. The next rounds write characters 1 to 5 and 7 to 9, and start then
        // passes the end and stops the loop.
        if (end > start) {
            out.string(path.substr(start, end - start));
        }
        start = end + 1;
    }
    out.endArray();
    if (!request.queryParams().isEmpty()) {
        Json query = Json::array();
        // Optional parameters are still listed, but switched off, so a user can see them and turn
        // them on.
        for (const auto& p : request.queryParams()) {
            query.push_back(objectOf("key", utf8(p.name()), "value", utf8(exampleOrEmpty(p)), "description",
                                     utf8(p.description()), "disabled", !p.required()));
        }
        out.member("query", query);
    }
    if (!request.pathParams().isEmpty()) {
        Json variables = Json::array();
        // The keys here are the plain parameter names, without the colon. They have to equal the
        // names postmanItemPath put after the colon for Postman to pair them.
        for (const auto& p : request.pathParams()) {
            variables.push_back(objectOf("key", utf8(p.name()), "value", utf8(exampleOrEmpty(p)),
                                         "description", utf8(p.description())));
        }
        out.member("variable", variables);
    }
    out.endObject();
}

// An array field takes its example from its item, and other fields from bodyFieldExample, with
// empty text when there is none.
QString bodyFieldValueText(const ApiBodyFieldDefinition& field) {
    if (field.isArray()) {
        return field.arrayItemExample();
    }
    return bodyFieldExample(field).value_or(QString());
}

// Serves both form modes. Only form data has typed entries, so a file field gets a "src" path
// there, while in the urlencoded form it is written as a plain value like the rest.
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

Json rawBody(std::string raw, const char* language) {
    return objectOf("mode", "raw", "raw", std::move(raw), "options",
                    objectOf("raw", objectOf("language", language)));
}

// The raw text of a body the export makes itself (a GraphQL payload, or the example of the body
// fields), else empty. These are made before anything is written: the only part that can fail
// (an example cast to a non-finite number) fails the export before its first byte.
std::string madeRawBody(const ApiRequestDefinition& request) {
    // The same test guards the "body" member in writeItem, so a request without a body neither
    // makes text here nor writes any there.
    if (!hasRequestBody(request)) {
        return {};
    }
    const QString& mode = request.bodyMode();
    if (mode == ApiBodyModes::GraphQl) {
        Json payload{{"query", utf8(request.graphqlQuery())}};
        // Blank variables leave the key out of the payload altogether.
        if (!isUnicodeBlank(request.graphqlVariables())) {
            payload["variables"] = tryDecodeJson(request.graphqlVariables());
        }
        return writeJson(payload, JsonStyle::Indented);
    }
    // Empty text means that requestBody builds the body from the request itself: form entries, a
    // file path or the stored raw text. A stored body thus wins over an example made from the
    // fields.
    if (mode == ApiBodyModes::FormData || mode == ApiBodyModes::UrlEncoded || mode == ApiBodyModes::File ||
        !request.requestBody().isEmpty()) {
        return {};
    }
    return writeJson(requestExampleBody(request), JsonStyle::Indented);
}

Json requestBody(const ApiRequestDefinition& request, std::string madeRaw) {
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
        return rawBody(std::move(madeRaw), "graphql");
    }
    // Reached for the modes not handled above. Text from madeRawBody is used if there is any, else
    // the body stored in the request.
    return rawBody(madeRaw.empty() ? utf8(request.requestBody()) : std::move(madeRaw), "json");
}

void writeItem(JsonStreamWriter& out, const ApiRequestDefinition& request, bool collectionHasAuth,
               std::string madeRaw) {
    out.beginObject();
    out.member("name", utf8(request.name()));
    out.key("request");
    out.beginObject();
    out.member("method", utf8(request.method()));
    out.member("description", utf8(postmanRequestDescription(request)));
    // A request that uses the project's auth gets no "auth" member and so inherits. Otherwise its
    // own auth is written if postmanAuth knows the type. If not, "noauth" blocks a collection
    // auth, and without one an unknown type gives null while "none" gives nothing.
    if (!request.useProjectAuth()) {
        const auto own = postmanAuth(request.authConfig());
        if (own) {
            out.member("auth", *own);
        } else if (collectionHasAuth) {
            out.member("auth", Json{{"type", "noauth"}});
        } else if (request.authConfig().type() != u"none") {
            out.member("auth", Json(nullptr));
        }
    }
    Json headers = Json::array();
    for (const auto& header : request.headers()) {
        // Disabled headers are dropped, unlike optional query parameters, which are kept as
        // disabled entries.
        if (header.enabled()) {
            headers.push_back(
                objectOf("key", utf8(header.key()), "value", utf8(header.value()), "type", "text"));
        }
    }
    out.member("header", headers);
    out.key("url");
    writeUrl(out, request);
    if (hasRequestBody(request)) {
        out.member("body", requestBody(request, std::move(madeRaw)));
    }
    out.endObject();
    Json responses = Json::array();
    // The description fills both "name" and "status", as the export takes no separate status text
    // from the response.
    for (const auto& response : request.responses()) {
        responses.push_back(objectOf("name", utf8(response.description()), "code",
                                     static_cast<std::int64_t>(response.statusCode()), "status",
                                     utf8(response.description()), "body", utf8(response.bodyExample())));
    }
    out.member("response", responses);
    out.endObject();
}

} // namespace

std::string ApiDocsExportService::postmanCollectionUtf8(const ApiDocumentationProject& project) {
    std::string text;
    // The writer puts its output into text, so text is declared first and outlives it.
    JsonStreamWriter out(text, JsonStyle::Indented);
    writePostmanCollection(project, out);
    return text;
}

void ApiDocsExportService::writePostmanCollection(const ApiDocumentationProject& project,
                                                  JsonStreamWriter& out) {
    const auto collectionAuth = postmanAuth(project.authConfig());

    // Folders in the order their collection first appears among the requests.
    std::vector<std::pair<std::string, std::vector<qsizetype>>> folders;
    // Maps a group name to its position in folders, which keeps the order that the map itself
    // would lose.
    std::unordered_map<std::string, size_t> folderIndex;
    const auto& requests = project.requests();
    std::vector<std::string> madeRaw(static_cast<size_t>(requests.size()));
    for (qsizetype i = 0; i < requests.size(); ++i) {
        madeRaw[static_cast<size_t>(i)] = madeRawBody(requests[i]);
        // If the group is already known, try_emplace keeps the old position. Groups A, B, A give
        // folder A the requests 0 and 2 and folder B the request 1.
        auto [it, added] = folderIndex.try_emplace(utf8(requests[i].group()), folders.size());
        if (added) {
            folders.emplace_back(it->first, std::vector<qsizetype>());
        }
        folders[it->second].second.push_back(i);
    }

    out.beginObject();
    out.member("info", Json{{"name", utf8(project.name())},
                            {"_postman_id", utf8(project.id())},
                            {"schema", utf8(kPostmanSchemaId)},
                            {"description", utf8(project.description())}});
    // Defines the baseUrl that writeUrl refers to as "{{baseUrl}}" in each request, so the host
    // can be changed in one place. The name must match there.
    out.member(
        "variable",
        Json::array({Json{{"key", "baseUrl"}, {"value", utf8(project.baseUrl())}, {"type", "string"}}}));
    out.member("auth", collectionAuth ? *collectionAuth : Json(nullptr));
    out.key("item");
    out.beginArray();
    for (const auto& [name, members] : folders) {
        out.beginObject();
        out.member("name", name);
        out.key("item");
        out.beginArray();
        for (const qsizetype i : members) {
            // Each index was put into exactly one folder, so its text is moved out only once. The
            // index also ties the request to its prepared body.
            writeItem(out, requests[i], collectionAuth.has_value(),
                      std::move(madeRaw[static_cast<size_t>(i)]));
        }
        out.endArray();
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

QString ApiDocsExportService::buildPostmanCollection(const ApiDocumentationProject& project) {
    // Builds the whole UTF-8 text first and then converts it, so both copies exist for a moment.
    // Callers that can take UTF-8 or a writer avoid this.
    return QString::fromStdString(postmanCollectionUtf8(project));
}

} // namespace velmora
