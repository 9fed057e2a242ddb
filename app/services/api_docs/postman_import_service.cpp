#include "services/api_docs/postman_import_service.h"

#include "models/api_docs/api_docs_json_read.h"
#include "models/whole_number.h"
#include "services/api_docs/postman_url_reader.h"
#include "utils/unicode_text.h"

#include <QSet>

#include <cmath>
#include <vector>

namespace velmora {

using postman::text;

namespace {

struct ParsedBody {
    QString mode = ApiBodyModes::None;
    QString rawBody;
    QString filePath;
    QList<ApiBodyFieldDefinition> fields;
    QString graphqlQuery;
    QString graphqlVariables;
};

class Importer {
public:
    Importer(const PostmanImportService::IdMaker& nextId) : m_nextId(nextId) {}

    // With owned, the collection's parts are freed as soon as they are read (the tree is the
    // caller's to drop), so the tree and the project it becomes are not held whole at once.
    std::optional<PostmanImportResult> run(const Json& root, PostmanImportService::Failure* failure,
                                           Json* owned = nullptr);

private:
    void readVariables(const Json* value);
    ApiAuthConfig readAuth(const Json* value);
    void walk(const Json& items, bool release);
    ApiRequestDefinition parseRequest(const Json& item, const Json& request, const QString& group,
                                      const std::optional<ApiAuthConfig>& folderAuth, QString& baseUrl);
    void noteBaseUrl(const QString& baseUrl);
    ParsedBody parseBody(const Json* body);
    QList<ApiBodyFieldDefinition> fields(const Json* list, bool formData);
    // The folder's name as a collection name takes it, cut to its bound.
    QString folderName(const Json& folder);

    bool m_cutNames = false;
    bool m_cutDepth = false;

    const PostmanImportService::IdMaker& m_nextId;
    postman::Variables m_variables;
    ApiAuthConfig m_collectionAuth;
    QStringList m_warnings;
    QStringList m_collections;
    QSet<QString> m_collectionSet;
    QList<ApiRequestDefinition> m_requests;
    QString m_baseUrl;
    QSet<QString> m_otherBaseUrls;
};

void Importer::readVariables(const Json* value) {
    if (value == nullptr || !value->is_array()) {
        return;
    }
    for (const auto& item : *value) {
        if (!item.is_object()) {
            continue;
        }
        const QString key = text(item, "key");
        if (!key.isEmpty()) {
            m_variables[key] = text(item, "value");
        }
    }
}

ApiAuthConfig Importer::readAuth(const Json* value) {
    if (value == nullptr || !value->is_object()) {
        return ApiAuthConfig::defaults();
    }
    const QString scheme = text(*value, "type");
    // The list form of v2.1 ([{"key", "value"}]); the object form of v2.0 ({"token": ...}) is read
    // too, so older collections keep their credentials.
    const auto valueOf = [&](const QString& section, const char* key) -> QString {
        const Json* entries = jsonMember(*value, section.toStdString().c_str());
        if (entries == nullptr) {
            return {};
        }
        if (entries->is_object()) {
            return text(*entries, key);
        }
        if (!entries->is_array()) {
            return {};
        }
        for (const auto& entry : *entries) {
            if (entry.is_object() && text(entry, "key") == QLatin1String(key)) {
                return text(entry, "value");
            }
        }
        return {};
    };
    const ApiAuthConfig& d = ApiAuthConfig::defaults();
    if (scheme == u"bearer") {
        return d.copyWith(QStringLiteral("bearer"), [&](auto& f) { f.token = valueOf(scheme, "token"); });
    }
    if (scheme == u"basic") {
        return d.copyWith(QStringLiteral("basic"), [&](auto& f) {
            f.username = valueOf(scheme, "username");
            f.password = valueOf(scheme, "password");
        });
    }
    if (scheme == u"apikey") {
        const QString in = valueOf(scheme, "in");
        return d.copyWith(QStringLiteral("apiKey"), [&](auto& f) {
            f.apiKey = valueOf(scheme, "value");
            f.apiKeyLocation = in == u"query" ? QStringLiteral("query") : QStringLiteral("header");
            f.apiKeyName = valueOf(scheme, "key");
        });
    }
    if (scheme != u"noauth" && !scheme.isEmpty()) {
        m_warnings << QStringLiteral("Схема авторизации «") + scheme +
                          QStringLiteral("» не поддерживается — импортирована как «Без авторизации»");
    }
    return d;
}

QList<ApiBodyFieldDefinition> Importer::fields(const Json* list, bool formData) {
    QList<ApiBodyFieldDefinition> out;
    if (list == nullptr || !list->is_array()) {
        return out;
    }
    for (const auto& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        const QString name = trimUnicode(text(item, "key"));
        if (name.isEmpty()) {
            continue;
        }
        const Json* type = jsonMember(item, "type");
        const bool isFile =
            formData && type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "file";
        const Json* disabled = jsonMember(item, "disabled");
        const Json* src = jsonMember(item, "src");
        ApiBodyFieldDefinition::Fields f;
        f.id = m_nextId(QStringLiteral("field"));
        f.name = name;
        f.description = text(item, "description");
        f.type = isFile ? QStringLiteral("file") : QStringLiteral("string");
        f.required = !(disabled != nullptr && disabled->is_boolean() && disabled->get<bool>());
        f.example = isFile ? QString() : text(item, "value");
        f.filePath = isFile && src != nullptr && src->is_string() ? text(src) : QString();
        out.push_back(ApiBodyFieldDefinition(std::move(f)));
    }
    return out;
}

ParsedBody Importer::parseBody(const Json* body) {
    ParsedBody parsed;
    if (body == nullptr || !body->is_object()) {
        return parsed;
    }
    const QString mode = text(*body, "mode");
    if (mode == u"raw") {
        const QString raw = text(*body, "raw");
        QString language;
        const Json* options = jsonMember(*body, "options");
        const Json* rawOptions = options != nullptr ? jsonMember(*options, "raw") : nullptr;
        if (rawOptions != nullptr && rawOptions->is_object()) {
            language = text(*rawOptions, "language");
        }
        if (language == u"graphql") {
            const auto decoded = tryParseJson(raw);
            if (decoded && decoded->is_object()) {
                parsed.mode = ApiBodyModes::GraphQl;
                parsed.graphqlQuery = text(*decoded, "query");
                const Json* variables = jsonMember(*decoded, "variables");
                if (variables != nullptr && !variables->is_null()) {
                    parsed.graphqlVariables = writeJsonQ(*variables, JsonStyle::Indented);
                }
                return parsed;
            }
        }
        parsed.mode = ApiBodyModes::Json;
        parsed.rawBody = raw;
    } else if (mode == u"urlencoded") {
        parsed.mode = ApiBodyModes::UrlEncoded;
        parsed.fields = fields(jsonMember(*body, "urlencoded"), false);
    } else if (mode == u"formdata") {
        parsed.mode = ApiBodyModes::FormData;
        parsed.fields = fields(jsonMember(*body, "formdata"), true);
    } else if (mode == u"file") {
        parsed.mode = ApiBodyModes::File;
        const Json* file = jsonMember(*body, "file");
        if (file != nullptr && file->is_object()) {
            parsed.filePath = text(*file, "src");
        }
    } else if (mode == u"graphql") {
        parsed.mode = ApiBodyModes::GraphQl;
        const Json* graphql = jsonMember(*body, "graphql");
        if (graphql != nullptr && graphql->is_object()) {
            parsed.graphqlQuery = text(*graphql, "query");
            const Json* variables = jsonMember(*graphql, "variables");
            // Generators write the variables as an object as often as as a text.
            if (variables != nullptr && (variables->is_object() || variables->is_array())) {
                parsed.graphqlVariables = writeJsonQ(*variables, JsonStyle::Indented);
            } else if (variables != nullptr && !variables->is_null()) {
                parsed.graphqlVariables = text(variables);
            }
        }
    } else if (!mode.isEmpty()) {
        m_warnings << QStringLiteral("Тело запроса «") + mode +
                          QStringLiteral("» не поддерживается и пропущено");
    }
    return parsed;
}

ApiParameterDefinition parameterFrom(const postman::QueryEntry& entry, const QString& id, bool required) {
    ApiParameterDefinition::Fields f;
    f.id = id;
    f.name = entry.key;
    f.description = entry.description;
    f.required = required;
    f.example = entry.value;
    return ApiParameterDefinition(std::move(f));
}

// Headers given as one text (v2.0): "Key: Value" lines; a line commented out with "//" is a
// disabled header.
QList<ApiKeyValueEntry> headersFromText(const QString& block) {
    QList<ApiKeyValueEntry> headers;
    for (QStringView line : QStringView(block).split(u'\n')) {
        line = trimUnicodeView(line);
        const bool enabled = !line.startsWith(u"//");
        if (!enabled) {
            line = line.sliced(2);
        }
        const qsizetype colon = line.indexOf(u':');
        const QString key = trimUnicode(colon < 0 ? line : line.first(colon));
        if (key.isEmpty()) {
            continue;
        }
        headers.push_back(
            ApiKeyValueEntry({key, colon < 0 ? QString() : trimUnicode(line.sliced(colon + 1)), enabled}));
    }
    return headers;
}

ApiRequestDefinition Importer::parseRequest(const Json& item, const Json& request, const QString& group,
                                            const std::optional<ApiAuthConfig>& folderAuth,
                                            QString& baseUrl) {
    // A request given as a bare text is a GET of that URL.
    const Json* urlValue = request.is_string() ? &request : jsonMember(request, "url");
    const postman::ParsedUrl url = postman::parseUrl(urlValue, m_variables);
    baseUrl = url.baseUrl;

    ApiRequestDefinition::Fields f;
    const Json* header = jsonMember(request, "header");
    if (header != nullptr && header->is_string()) {
        f.headers = headersFromText(text(header));
    } else if (header != nullptr && header->is_array()) {
        for (const auto& entry : *header) {
            if (!entry.is_object()) {
                continue;
            }
            const QString key = trimUnicode(text(entry, "key"));
            if (key.isEmpty()) {
                continue;
            }
            const Json* disabled = jsonMember(entry, "disabled");
            f.headers.push_back(ApiKeyValueEntry(
                {key, text(entry, "value"),
                 !(disabled != nullptr && disabled->is_boolean() && disabled->get<bool>())}));
        }
    }
    for (const auto& entry : url.query) {
        f.queryParams.push_back(parameterFrom(entry, m_nextId(QStringLiteral("param")), !entry.disabled));
    }
    for (const auto& entry : url.pathVariables) {
        f.pathParams.push_back(parameterFrom(entry, m_nextId(QStringLiteral("param")), true));
    }
    ParsedBody body = parseBody(jsonMember(request, "body"));

    const Json* auth = jsonMember(request, "auth");
    if (auth != nullptr && !auth->is_null()) {
        f.authConfig = readAuth(auth);
        f.useProjectAuth = false;
    } else if (folderAuth) {
        f.authConfig = *folderAuth;
        f.useProjectAuth = false;
    } else {
        f.authConfig = m_collectionAuth;
        f.useProjectAuth = true;
    }

    const Json* responses = jsonMember(item, "response");
    if (responses != nullptr && responses->is_array()) {
        for (const auto& response : *responses) {
            if (!response.is_object()) {
                continue;
            }
            qint64 code = 200;
            const Json* codeValue = jsonMember(response, "code");
            if (codeValue != nullptr && codeValue->is_number()) {
                code = parseIntValue(codeValue).value_or(200);
            }
            f.responses.push_back(ApiResponseDefinition({m_nextId(QStringLiteral("response")), code,
                                                         text(response, "name"), text(response, "body")}));
        }
    }

    f.id = m_nextId(QStringLiteral("request"));
    f.group = group;
    f.name = trimUnicode(text(item, "name"));
    if (f.name.isEmpty()) {
        f.name = QStringLiteral("Запрос");
    }
    f.description = text(request, "description");
    f.method = trimUnicode(text(request, "method")).toUpper();
    if (f.method.isEmpty()) {
        f.method = QStringLiteral("GET");
    }
    f.path = url.path;
    f.bodyMode = body.mode;
    f.requestBody = body.rawBody;
    f.filePath = body.filePath;
    f.bodyFields = std::move(body.fields);
    f.graphqlQuery = body.graphqlQuery;
    f.graphqlVariables = body.graphqlVariables;
    return ApiRequestDefinition(std::move(f));
}

// Only the first base URL becomes the project's; requests on another one keep just their path,
// which the user is told once per address.
void Importer::noteBaseUrl(const QString& baseUrl) {
    if (baseUrl.isEmpty() || baseUrl == m_baseUrl) {
        return;
    }
    if (m_baseUrl.isEmpty()) {
        m_baseUrl = baseUrl;
        return;
    }
    if (!m_otherBaseUrls.contains(baseUrl)) {
        m_otherBaseUrls.insert(baseUrl);
        m_warnings << QStringLiteral("Адрес «") + baseUrl +
                          QStringLiteral("» отличается от базового адреса проекта «") + m_baseUrl +
                          QStringLiteral("» — у запросов с ним сохранён только путь");
    }
}

QString Importer::folderName(const Json& folder) {
    QString name = trimUnicode(text(folder, "name"));
    if (name.size() > PostmanImportService::kMaxFolderNameLength) {
        qsizetype keep = PostmanImportService::kMaxFolderNameLength - 1;
        if (name.at(keep - 1).isHighSurrogate()) {
            --keep;
        }
        name = trimUnicode(QStringView(name).first(keep)) + QChar(0x2026);
        m_cutNames = true;
    }
    return name;
}

// Folders are walked with an explicit stack, so nesting depth costs heap, not call stack. A
// folder's own authorisation applies to the requests inside it that have none of their own; the
// nearest folder's wins.
void Importer::walk(const Json& rootItems, bool release) {
    // Only a tree the import owns is released, through the pointers it was given.
    const auto free = [release](const Json& part) {
        if (release) {
            const_cast<Json&>(part) = Json(); // NOLINT: owned by the import (see run)
        }
    };
    struct Frame {
        const Json* items;
        const Json* folder;
        size_t next;
        QString path;
        std::optional<ApiAuthConfig> auth;
        int depth;
    };
    std::vector<Frame> stack;
    stack.push_back({&rootItems, nullptr, 0, QString(), std::nullopt, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.items->size()) {
            if (frame.folder != nullptr) {
                free(*frame.folder);
            }
            stack.pop_back();
            continue;
        }
        const Json& element = (*frame.items)[frame.next++];
        if (!element.is_object()) {
            continue;
        }
        const Json* children = jsonMember(element, "item");
        if (children != nullptr && children->is_array()) {
            // Every level's path is a collection of its own and each request carries its folder's:
            // bounded in depth and name length, a path stays short, so the project grows with the
            // collection and not with the square of its nesting. Deeper folders give their
            // requests to the deepest one kept.
            const bool kept = frame.depth < PostmanImportService::kMaxFolderDepth;
            m_cutDepth = m_cutDepth || !kept;
            const QString name = kept ? folderName(element) : QString();
            const QString path = !kept                  ? frame.path
                                 : frame.path.isEmpty() ? name
                                                        : frame.path + QStringLiteral(" / ") + name;
            if (!name.isEmpty() && !m_collectionSet.contains(path)) {
                m_collectionSet.insert(path);
                m_collections.push_back(path);
            }
            const Json* auth = jsonMember(element, "auth");
            std::optional<ApiAuthConfig> folderAuth =
                auth != nullptr && !auth->is_null() ? std::optional(readAuth(auth)) : frame.auth;
            const int depth = kept ? frame.depth + 1 : frame.depth;
            stack.push_back({children, &element, 0, path, std::move(folderAuth), depth}); // invalidates frame
            continue;
        }
        const Json* request = jsonMember(element, "request");
        if (request == nullptr || !(request->is_object() || request->is_string())) {
            continue;
        }
        const QString group = frame.path.isEmpty() ? QStringLiteral("Без коллекции") : frame.path;
        QString baseUrl;
        m_requests.push_back(parseRequest(element, *request, group, frame.auth, baseUrl));
        free(element);
        noteBaseUrl(baseUrl);
        if (!m_collectionSet.contains(group)) {
            m_collectionSet.insert(group);
            m_collections.push_back(group);
        }
    }
}

std::optional<PostmanImportResult> Importer::run(const Json& root, PostmanImportService::Failure* failure,
                                                 Json* owned) {
    using Failure = PostmanImportService::Failure;
    const auto fail = [failure](Failure why) -> std::optional<PostmanImportResult> {
        if (failure != nullptr) {
            *failure = why;
        }
        return std::nullopt;
    };
    if (!root.is_object()) {
        return fail(Failure::NotAnObject);
    }
    const Json* items = jsonMember(root, "item");
    if (items == nullptr || !items->is_array()) {
        return fail(Failure::NoItemList);
    }
    readVariables(jsonMember(root, "variable"));
    m_collectionAuth = readAuth(jsonMember(root, "auth"));
    const Json* infoValue = jsonMember(root, "info");
    static const Json emptyObject = Json::object();
    const Json& info = infoValue != nullptr && infoValue->is_object() ? *infoValue : emptyObject;
    QString name = trimUnicode(text(info, "name"));

    walk(*items, owned != nullptr && owned == &root);
    if (m_cutNames) {
        m_warnings << QStringLiteral("Названия папок длиннее %1 символов обрезаны")
                          .arg(PostmanImportService::kMaxFolderNameLength);
    }
    if (m_cutDepth) {
        m_warnings << QStringLiteral("Папки глубже %1 уровней не сохранены — их запросы перенесены в "
                                     "папку %1-го уровня")
                          .arg(PostmanImportService::kMaxFolderDepth);
    }
    if (m_requests.isEmpty()) {
        return fail(Failure::NoRequests);
    }
    const ApiDateTime now = ApiDateTime::nowLocal();
    ApiDocumentationProject project({
        .id = m_nextId(QStringLiteral("project")),
        .name = name.isEmpty() ? QStringLiteral("Импорт из Postman") : name,
        .description = text(info, "description"),
        .baseUrl = m_baseUrl,
        .authConfig = m_collectionAuth,
        .collections = m_collections,
        .requests = m_requests,
        .createdAt = now,
        .updatedAt = now,
    });
    return PostmanImportResult{std::move(project), m_warnings};
}

// The code of the escape \uXXXX that starts at the offset, or -1.
int escapedCode(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int code = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        code = code * 16 + digit;
    }
    return code;
}

// JavaScript writes a lone surrogate of a text as its escape, which is not JSON: each one
// becomes the replacement character's escape (same length, so offsets stay). None when the text
// has none.
std::optional<std::string> withoutLoneSurrogates(std::string_view text) {
    std::optional<std::string> fixed;
    size_t at = text.find('\\');
    while (at != std::string_view::npos) {
        const int code = escapedCode(text, at);
        size_t next = at + 2; // past any other escape, an escaped backslash among them
        if (code >= 0) {
            next = at + 6;
            bool lone = code >= 0xDC00 && code <= 0xDFFF;
            if (code >= 0xD800 && code <= 0xDBFF) {
                const int low = escapedCode(text, at + 6);
                lone = !(low >= 0xDC00 && low <= 0xDFFF);
                next = lone ? next : at + 12;
            }
            if (lone) {
                if (!fixed) {
                    fixed.emplace(text);
                }
                fixed->replace(at, 6, "\\uFFFD");
            }
        }
        at = text.find('\\', next);
    }
    return fixed;
}

} // namespace

std::optional<PostmanImportResult> PostmanImportService::parse(std::string_view utf8, const IdMaker& nextId,
                                                               Failure* failure) {
    const std::optional<std::string> repaired = withoutLoneSurrogates(utf8);
    if (repaired) {
        utf8 = *repaired;
    }
    std::optional<Json> root = tryParseJson(utf8);
    if (!root) {
        if (failure != nullptr) {
            *failure = Failure::NotJson;
        }
        return std::nullopt;
    }
    return parse(std::move(*root), nextId, failure);
}

std::optional<PostmanImportResult> PostmanImportService::parse(Json&& collection, const IdMaker& nextId,
                                                               Failure* failure) {
    Importer importer(nextId);
    return importer.run(collection, failure, &collection);
}

std::optional<PostmanImportResult> PostmanImportService::parse(const Json& collection, const IdMaker& nextId,
                                                               Failure* failure) {
    Importer importer(nextId);
    return importer.run(collection, failure);
}

std::optional<PostmanImportResult> PostmanImportService::parse(const QString& text, const IdMaker& nextId,
                                                               Failure* failure) {
    const QByteArray utf8 = text.toUtf8();
    return parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), nextId, failure);
}

QString PostmanImportService::describe(Failure failure) {
    switch (failure) {
    case Failure::NotJson:
        return QStringLiteral("the text is not JSON (or nests deeper than the reader allows)");
    case Failure::NotAnObject:
        return QStringLiteral("the collection is not a JSON object");
    case Failure::NoItemList:
        return QStringLiteral("the collection has no \"item\" list");
    case Failure::NoRequests:
        return QStringLiteral("the collection holds no request");
    }
    return {};
}

} // namespace velmora
