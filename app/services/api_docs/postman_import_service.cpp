#include "services/api_docs/postman_import_service.h"

#include "models/api_docs/api_docs_json_read.h"
#include "models/whole_number.h"
#include "platform/async/ordered_parallel.h"
#include "platform/json/json_utf8.h"
#include "services/api_docs/postman_url_reader.h"
#include "utils/unicode_text.h"

#include <QSet>

#include <cmath>
#include <vector>

namespace velmora {

namespace {

// From this size on a collection's text is read on a thread of its own, beside its import.
constexpr size_t kReadBesideFrom = size_t(1) << 20;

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

    // Where the items of a folder go: its collection path, its authorisation and its depth.
    struct Level {
        QString path;
        std::optional<ApiAuthConfig> auth;
        int depth = 0;
    };

    // The steps of run, for a reader that hands the collection over part by part (ItemTaker):
    // begin with the collection's variables and authorisation as far as they are known, each
    // element of an item list in the order of the text, and end with the rest of the tree.
    void begin(const Json* variables, const Json* auth);
    Level enterFolder(const Json* name, const Json* auth, const Level& parent);
    void visit(const Json& element, const Level& level);
    // Variables and authorisation read again from the whole, when they differ from those begun with.
    void variablesAre(const Json* variables);
    void authIs(const Json* auth);
    std::optional<PostmanImportResult> finish(const Json& root, PostmanImportService::Failure* failure);

private:
    // Texts as the import reads them, the short ones made once.
    QString text(const Json* value) { return m_sharedTexts.text(value); }
    QString text(const Json& object, const char* key) { return m_sharedTexts.text(object, key); }

    void readVariables(const Json* value);
    ApiAuthConfig readAuth(const Json* value);
    void walk(const Json& items, const Level& level, bool release);
    void readRequest(const Json& element, const Json& request, const Level& level);
    // The request, and in base the note of its base address (all but warningsBefore).
    struct BaseNote;
    ApiRequestDefinition parseRequest(const Json& item, const Json& request, const QString& group,
                                      const std::optional<ApiAuthConfig>& folderAuth, BaseNote& base);
    void noteBaseUrl(const QString& baseUrl, QStringList& warnings);
    ParsedBody parseBody(const Json* body);
    QList<ApiBodyFieldDefinition> fields(const Json* list, bool formData);
    // The folder's name as a collection name takes it, cut to its bound.
    QString folderName(const Json* name);

    bool m_cutNames = false;
    bool m_cutDepth = false;

    const PostmanImportService::IdMaker& m_nextId;
    postman::SharedShortTexts m_sharedTexts;
    postman::Variables m_variables;
    ApiAuthConfig m_collectionAuth;
    QStringList m_collectionAuthWarnings;
    QStringList m_warnings;
    QStringList m_collections;
    QSet<QString> m_collectionSet;
    QList<ApiRequestDefinition> m_requests;
    QString m_baseUrl;
    QSet<QString> m_otherBaseUrls;
    // Where each request's base address goes is decided at the end, with the variables known:
    // the address (or the name of the variable that gives it), and how many warnings came before.
    // A note that repeats the one before changes nothing and is not kept.
    struct BaseNote {
        qsizetype warningsBefore = 0;
        QString text;
        bool variable;
    };
    std::vector<BaseNote> m_baseNotes;
    // The requests whose path holds variable references, with the path before they were replaced.
    std::vector<std::pair<qsizetype, QString>> m_pathsWithReferences;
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
                                            const std::optional<ApiAuthConfig>& folderAuth, BaseNote& base) {
    // A request given as a bare text is a GET of that URL.
    const Json* urlValue = request.is_string() ? &request : jsonMember(request, "url");
    const postman::ParsedUrl url = postman::parseUrl(urlValue, m_variables, m_sharedTexts);
    base.variable = url.baseVariable.has_value();
    base.text = base.variable ? *url.baseVariable : url.baseUrl;
    if (url.pathWithReferences) {
        m_pathsWithReferences.emplace_back(m_requests.size(), *url.pathWithReferences);
    }

    ApiRequestDefinition::Fields f;
    const Json* header = jsonMember(request, "header");
    if (header != nullptr && header->is_string()) {
        f.headers = headersFromText(text(header));
    } else if (header != nullptr && header->is_array()) {
        f.headers.reserve(qsizetype(header->size()));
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
    f.queryParams.reserve(url.query.size());
    for (const auto& entry : url.query) {
        f.queryParams.push_back(parameterFrom(entry, m_nextId(QStringLiteral("param")), !entry.disabled));
    }
    f.pathParams.reserve(url.pathVariables.size());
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
        f.responses.reserve(qsizetype(responses->size()));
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
void Importer::noteBaseUrl(const QString& baseUrl, QStringList& warnings) {
    if (baseUrl.isEmpty() || baseUrl == m_baseUrl) {
        return;
    }
    if (m_baseUrl.isEmpty()) {
        m_baseUrl = baseUrl;
        return;
    }
    if (!m_otherBaseUrls.contains(baseUrl)) {
        m_otherBaseUrls.insert(baseUrl);
        warnings << QStringLiteral("Адрес «") + baseUrl +
                        QStringLiteral("» отличается от базового адреса проекта «") + m_baseUrl +
                        QStringLiteral("» — у запросов с ним сохранён только путь");
    }
}

QString Importer::folderName(const Json* nameValue) {
    QString name = trimUnicode(text(nameValue));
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

Importer::Level Importer::enterFolder(const Json* nameValue, const Json* auth, const Level& parent) {
    // Every level's path is a collection of its own and each request carries its folder's:
    // bounded in depth and name length, a path stays short, so the project grows with the
    // collection and not with the square of its nesting. Deeper folders give their requests to
    // the deepest one kept.
    const bool kept = parent.depth < PostmanImportService::kMaxFolderDepth;
    m_cutDepth = m_cutDepth || !kept;
    const QString name = kept ? folderName(nameValue) : QString();
    Level level;
    level.path = !kept                   ? parent.path
                 : parent.path.isEmpty() ? name
                                         : parent.path + QStringLiteral(" / ") + name;
    if (!name.isEmpty() && !m_collectionSet.contains(level.path)) {
        m_collectionSet.insert(level.path);
        m_collections.push_back(level.path);
    }
    // A folder's own authorisation applies to the requests inside it that have none of their
    // own; the nearest folder's wins.
    level.auth = auth != nullptr && !auth->is_null() ? std::optional(readAuth(auth)) : parent.auth;
    level.depth = kept ? parent.depth + 1 : parent.depth;
    return level;
}

void Importer::readRequest(const Json& element, const Json& request, const Level& level) {
    const QString group = level.path.isEmpty() ? QStringLiteral("Без коллекции") : level.path;
    BaseNote base;
    m_requests.push_back(parseRequest(element, request, group, level.auth, base));
    base.warningsBefore = m_warnings.size();
    if (!base.text.isEmpty() && (m_baseNotes.empty() || m_baseNotes.back().text != base.text ||
                                 m_baseNotes.back().variable != base.variable)) {
        m_baseNotes.push_back(std::move(base));
    }
    if (!m_collectionSet.contains(group)) {
        m_collectionSet.insert(group);
        m_collections.push_back(group);
    }
}

void Importer::visit(const Json& element, const Level& level) {
    if (!element.is_object()) {
        return;
    }
    const Json* children = jsonMember(element, "item");
    if (children != nullptr && children->is_array()) {
        const Level inner = enterFolder(jsonMember(element, "name"), jsonMember(element, "auth"), level);
        walk(*children, inner, false);
        return;
    }
    const Json* request = jsonMember(element, "request");
    if (request != nullptr && (request->is_object() || request->is_string())) {
        readRequest(element, *request, level);
    }
}

// Folders are walked with an explicit stack, so nesting depth costs heap, not call stack.
void Importer::walk(const Json& rootItems, const Level& rootLevel, bool release) {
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
        Level level;
    };
    std::vector<Frame> stack;
    stack.push_back({&rootItems, nullptr, 0, rootLevel});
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
            Level inner = enterFolder(jsonMember(element, "name"), jsonMember(element, "auth"), frame.level);
            stack.push_back({children, &element, 0, std::move(inner)}); // invalidates frame
            continue;
        }
        const Json* request = jsonMember(element, "request");
        if (request == nullptr || !(request->is_object() || request->is_string())) {
            continue;
        }
        readRequest(element, *request, frame.level);
        free(element);
    }
}

void Importer::begin(const Json* variables, const Json* auth) {
    readVariables(variables);
    authIs(auth);
}

void Importer::variablesAre(const Json* variables) {
    m_variables.clear();
    readVariables(variables);
    for (const auto& entry : m_pathsWithReferences) {
        const QString path = postman::pathWith(entry.second, m_variables);
        m_requests[entry.first] =
            m_requests[entry.first].copyWith([&path](ApiRequestDefinition::Fields& f) { f.path = path; });
    }
}

void Importer::authIs(const Json* auth) {
    QStringList others = std::move(m_warnings);
    m_warnings.clear();
    m_collectionAuth = readAuth(auth);
    m_collectionAuthWarnings = std::move(m_warnings);
    m_warnings = std::move(others);
    for (ApiRequestDefinition& request : m_requests) {
        if (request.useProjectAuth()) {
            request =
                request.copyWith([&](ApiRequestDefinition::Fields& f) { f.authConfig = m_collectionAuth; });
        }
    }
}

std::optional<PostmanImportResult> Importer::run(const Json& root, PostmanImportService::Failure* failure,
                                                 Json* owned) {
    using Failure = PostmanImportService::Failure;
    if (!root.is_object() || !jsonMember(root, "item") || !jsonMember(root, "item")->is_array()) {
        if (failure != nullptr) {
            *failure = root.is_object() ? Failure::NoItemList : Failure::NotAnObject;
        }
        return std::nullopt;
    }
    begin(jsonMember(root, "variable"), jsonMember(root, "auth"));
    walk(*jsonMember(root, "item"), Level{}, owned != nullptr && owned == &root);
    return finish(root, failure);
}

std::optional<PostmanImportResult> Importer::finish(const Json& root,
                                                    PostmanImportService::Failure* failure) {
    // The warnings in the order of the collection: its authorisation's, then those of the walk
    // with each base address's where its request was, then the cuts.
    QStringList warnings = m_collectionAuthWarnings;
    qsizetype next = 0;
    for (const BaseNote& note : m_baseNotes) {
        for (; next < note.warningsBefore; ++next) {
            warnings << m_warnings[next];
        }
        if (!note.variable) {
            noteBaseUrl(note.text, warnings);
        } else if (const auto found = m_variables.find(note.text); found != m_variables.end()) {
            noteBaseUrl(found->second, warnings);
        }
    }
    for (; next < m_warnings.size(); ++next) {
        warnings << m_warnings[next];
    }
    if (m_cutNames) {
        warnings << QStringLiteral("Названия папок длиннее %1 символов обрезаны")
                        .arg(PostmanImportService::kMaxFolderNameLength);
    }
    if (m_cutDepth) {
        warnings << QStringLiteral("Папки глубже %1 уровней не сохранены — их запросы перенесены в "
                                   "папку %1-го уровня")
                        .arg(PostmanImportService::kMaxFolderDepth);
    }
    if (m_requests.isEmpty()) {
        if (failure != nullptr) {
            *failure = PostmanImportService::Failure::NoRequests;
        }
        return std::nullopt;
    }
    const Json* infoValue = jsonMember(root, "info");
    static const Json emptyObject = Json::object();
    const Json& info = infoValue != nullptr && infoValue->is_object() ? *infoValue : emptyObject;
    const QString name = trimUnicode(text(info, "name"));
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
    return PostmanImportResult{std::move(project), warnings};
}

// What the reading of a collection's text asks of the import, in the order of the text: the
// collection's variables and authorisation as far as known (a and b), a folder entered (its name
// and authorisation) and left, an element of an item list to import.
struct ImportStep {
    enum Kind { Begin, Enter, Visit, Leave };
    Kind kind;
    Json a;
    Json b;
};
using ImportSteps = std::vector<ImportStep>;

// A text read beside its import hands its steps over in runs of at least this much text, at most
// a few runs ahead of the import: few hand-overs however small the elements, and a bounded part
// of the collection held as trees however large. Each hand-over wakes the import, and with cores
// to spare the two threads then pass each run's trees from one cache to the other: at 64 KiB the
// hand-overs alone made a collection of large elements slower on many cores than on one.
constexpr size_t kRunOfText = size_t(256) << 10;
constexpr size_t kRunsAhead = 4;

// The import ended while the reading went on: the reading ends too.
struct ReadingStopped {};

// Takes the element lists of a collection's text as the reader completes their items, so that
// the tree of the whole collection is never held: each element goes to the import, and is
// dropped there, as it completes. It follows the text as the walk follows the tree; wherever the
// two could differ (a folder's name or authorisation after its items, a name given twice), it
// gives up and the collection is read whole. Variables and authorisation of the collection after
// its items (where Postman writes them) are taken up at the end.
class ItemTaker : public JsonPartTaker {
public:
    // Without an outlet the steps wait in one list for the end of the reading (steps()); with one,
    // they are handed over in runs as they come.
    explicit ItemTaker(async::OrderedOutlet<ImportSteps>* outlet = nullptr) : m_outlet(outlet) {}

    bool takesItems(std::string_view name, size_t depth, Members members) override;
    void take(Json&& element, size_t end) override;
    void taken() override;

    // The reading is over: the last run is handed over.
    void close() {
        if (m_outlet != nullptr) {
            handOver();
        }
    }
    ImportSteps& steps() { return m_steps; }

    // Whether the whole tree is to be read after all; else whether anything was taken.
    bool gaveUp() const { return m_gaveUp; }
    bool tookItems() const { return m_tookRoot; }
    // The end of the text, with what is left of its tree, once the import took every step.
    std::optional<PostmanImportResult> finish(Importer& importer, const Json& root,
                                              PostmanImportService::Failure* failure);

private:
    static const Json* memberOf(Members members, std::string_view name) {
        for (const auto& [key, value] : members) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
    static Json copyOf(const Json* value) { return value != nullptr ? *value : Json(); }
    // Absent and null read alike.
    static bool same(const Json* value, const Json& seen) {
        return value == nullptr ? seen.is_null() : *value == seen;
    }

    void push(ImportStep step) { m_steps.push_back(std::move(step)); }
    void handOver() {
        if (!m_steps.empty() && !m_outlet->put(m_runs++, std::move(m_steps))) {
            throw ReadingStopped();
        }
        m_steps = ImportSteps();
    }

    struct Open {
        size_t depth;
        Json name; // what the folder's name and authorisation were at the opening
        Json auth;
    };
    async::OrderedOutlet<ImportSteps>* m_outlet;
    ImportSteps m_steps; // the run being filled
    size_t m_runs = 0;
    size_t m_runFrom = 0; // where in the text it began
    std::vector<Open> m_open;
    std::optional<Open> m_closed; // the folder whose items closed, until the folder itself does
    Json m_rootVariables;
    Json m_rootAuth;
    bool m_tookRoot = false;
    bool m_gaveUp = false;
};

bool ItemTaker::takesItems(std::string_view name, size_t depth, Members members) {
    if (m_gaveUp || name != "item") {
        return false;
    }
    const Json* before = memberOf(members, "item");
    const bool again = before != nullptr && !before->is_null();
    if (m_open.empty()) {
        if (depth != 1) {
            return false;
        }
        if (m_tookRoot || again) {
            m_gaveUp = true;
            return false;
        }
        m_tookRoot = true;
        m_rootVariables = copyOf(memberOf(members, "variable"));
        m_rootAuth = copyOf(memberOf(members, "auth"));
        push({ImportStep::Begin, m_rootVariables, m_rootAuth});
        m_open.push_back({depth, Json(), Json()});
        return true;
    }
    if (depth != m_open.back().depth + 2) {
        return false;
    }
    if (again || m_closed) {
        m_gaveUp = true;
        return false;
    }
    Open open{depth, copyOf(memberOf(members, "name")), copyOf(memberOf(members, "auth"))};
    push({ImportStep::Enter, open.name, open.auth});
    m_open.push_back(std::move(open));
    return true;
}

void ItemTaker::take(Json&& element, size_t end) {
    if (m_gaveUp) {
        element = Json();
        return;
    }
    if (m_closed) {
        const Json* items = jsonMember(element, "item");
        if (items == nullptr || !items->is_array() || !same(jsonMember(element, "name"), m_closed->name) ||
            !same(jsonMember(element, "auth"), m_closed->auth)) {
            m_gaveUp = true;
        }
        m_closed.reset();
        element = Json();
        return;
    }
    push({ImportStep::Visit, std::move(element), Json()});
    element = Json();
    if (m_outlet != nullptr && end - m_runFrom >= kRunOfText) {
        handOver();
        m_runFrom = end;
    }
}

void ItemTaker::taken() {
    Open open = std::move(m_open.back());
    m_open.pop_back();
    push({ImportStep::Leave, Json(), Json()});
    if (!m_open.empty()) {
        m_closed = std::move(open);
    }
}

// Takes a run of steps in their order; levels are the folders entered so far.
void importSteps(const ImportSteps& steps, Importer& importer, std::vector<Importer::Level>& levels) {
    for (const ImportStep& step : steps) {
        switch (step.kind) {
        case ImportStep::Begin:
            importer.begin(&step.a, &step.b);
            levels.assign(1, Importer::Level{});
            break;
        case ImportStep::Enter:
            levels.push_back(importer.enterFolder(&step.a, &step.b, levels.back()));
            break;
        case ImportStep::Visit:
            importer.visit(step.a, levels.back());
            break;
        case ImportStep::Leave:
            levels.pop_back();
            break;
        }
    }
}

std::optional<PostmanImportResult> ItemTaker::finish(Importer& importer, const Json& root,
                                                     PostmanImportService::Failure* failure) {
    const Json* variables = jsonMember(root, "variable");
    if (!same(variables, m_rootVariables)) {
        importer.variablesAre(variables);
    }
    const Json* auth = jsonMember(root, "auth");
    if (!same(auth, m_rootAuth)) {
        importer.authIs(auth);
    }
    return importer.finish(root, failure);
}

} // namespace

std::optional<PostmanImportResult> PostmanImportService::parse(std::string_view utf8, const IdMaker& nextId,
                                                               Failure* failure) {
    {
        Importer importer(nextId);
        std::vector<Importer::Level> levels;
        std::optional<Json> root;
        const auto read = [&](ItemTaker& taker) {
            root = tryParseJsonTaking(utf8, taker, kDefaultJsonMaxDepth, JsonLoneSurrogates::Replaced);
        };
        std::optional<ItemTaker> taker;
        if (utf8.size() >= kReadBesideFrom) {
            // A large collection is read on a thread of its own while this one imports what was
            // read, a few runs ahead at most: read whole first, its items would be held at once.
            async::inOrder<ImportSteps>(
                1, kRunsAhead,
                [&](async::OrderedOutlet<ImportSteps>& outlet, int) {
                    try {
                        read(taker.emplace(&outlet));
                        taker->close();
                    } catch (const ReadingStopped&) {
                        // the import failed, and says why
                    }
                },
                [&](const ImportSteps& steps) { importSteps(steps, importer, levels); });
        } else {
            read(taker.emplace());
            importSteps(taker->steps(), importer, levels);
        }
        if (!root) {
            // The whole reading refuses what the taking refuses: the lexer is the same.
            if (failure != nullptr) {
                *failure = Failure::NotJson;
            }
            return std::nullopt;
        }
        if (!taker->gaveUp()) {
            if (!taker->tookItems()) {
                return parse(std::move(*root), nextId, failure); // nothing was taken: the tree is whole
            }
            const Json* items = jsonMember(*root, "item");
            if (items != nullptr && items->is_array()) {
                return taker->finish(importer, *root, failure);
            }
        }
    }
    // A text the taking cannot follow (an item list given twice, say): read whole.
    std::optional<Json> root = tryParseJsonOnce(utf8, kDefaultJsonMaxDepth, JsonLoneSurrogates::Replaced);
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
