#include "services/api_docs/postman_import_service.h"

#include "models/api_docs/api_docs_json_read.h"
#include "models/whole_number.h"
#include "platform/json/json_utf8.h"
#include "services/api_docs/postman_url_reader.h"
#include "utils/unicode_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

using postman::text;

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
    postman::SharedShortTexts m_sharedTexts; // for what this thread reads while the import lives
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
    const postman::ParsedUrl url = postman::parseUrl(urlValue, m_variables);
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

// The steps from the reading to the import. With a thread of its own the reading goes on while
// the import takes what is ready, at most a few batches behind it; without, the steps wait for
// the import in one list.
class ImportSteps {
public:
    explicit ImportSteps(bool bounded) : m_bounded(bounded) {}

    void push(ImportStep step) {
        m_filling.push_back(std::move(step));
        if (m_bounded && m_filling.size() >= kBatch) {
            handOver();
        }
    }
    // The reading is over (or failed): what is left is handed over.
    void close() {
        handOver();
        const std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    // The import failed: nothing more is handed over, and the reading no longer waits.
    void abandon() {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        m_ready.clear();
        m_changed.notify_all();
    }
    bool abandoned() const {
        const std::lock_guard lock(m_mutex);
        return m_abandoned;
    }
    // A batch the import is done with. Its parts are freed by the reading, where they were made:
    // the heap of a thread then keeps serving that thread, instead of its blocks wandering to
    // the import while the reading asks the system for new ones.
    void done(std::vector<ImportStep> batch) {
        if (!m_bounded) {
            return; // freed here, by the thread that made it
        }
        const std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(batch));
    }
    // The next batch of steps; empty once the reading is over and all was taken.
    std::vector<ImportStep> next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty() || m_closed; });
        if (m_ready.empty()) {
            return {};
        }
        std::vector<ImportStep> batch = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return batch;
    }

private:
    static constexpr size_t kBatch = 16;
    static constexpr size_t kBatchesAhead = 8;

    void handOver() {
        if (m_filling.empty()) {
            return;
        }
        std::deque<std::vector<ImportStep>> done;
        {
            std::unique_lock lock(m_mutex);
            if (m_bounded) {
                m_changed.wait(lock, [&] { return m_ready.size() < kBatchesAhead || m_abandoned; });
            }
            if (!m_abandoned) {
                m_ready.push_back(std::move(m_filling));
                m_changed.notify_all();
            }
            done.swap(m_done);
        }
        m_filling.clear();
    }

    const bool m_bounded;
    std::vector<ImportStep> m_filling; // the reading's own
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<ImportStep>> m_ready;
    std::deque<std::vector<ImportStep>> m_done; // to be freed by the reading
    bool m_closed = false;
    bool m_abandoned = false;
};

// Takes the element lists of a collection's text as the reader completes their items, so that
// the tree of the whole collection is never held: each element goes to the import, and is
// dropped there, as it completes. It follows the text as the walk follows the tree; wherever the
// two could differ (a folder's name or authorisation after its items, a name given twice), it
// gives up and the collection is read whole. Variables and authorisation of the collection after
// its items (where Postman writes them) are taken up at the end.
class ItemTaker : public JsonPartTaker {
public:
    explicit ItemTaker(ImportSteps& steps) : m_steps(steps) {}

    bool takesItems(std::string_view name, size_t depth, Members members) override;
    void take(Json&& element) override;
    void taken() override;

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

    struct Open {
        size_t depth;
        Json name; // what the folder's name and authorisation were at the opening
        Json auth;
    };
    ImportSteps& m_steps;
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
        m_steps.push({ImportStep::Begin, m_rootVariables, m_rootAuth});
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
    m_steps.push({ImportStep::Enter, open.name, open.auth});
    m_open.push_back(std::move(open));
    return true;
}

void ItemTaker::take(Json&& element) {
    if (m_gaveUp || m_steps.abandoned()) {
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
    m_steps.push({ImportStep::Visit, std::move(element), Json()});
    element = Json();
}

void ItemTaker::taken() {
    Open open = std::move(m_open.back());
    m_open.pop_back();
    m_steps.push({ImportStep::Leave, Json(), Json()});
    if (!m_open.empty()) {
        m_closed = std::move(open);
    }
}

// Takes the steps in their order until the reading is over; each element is dropped once read.
void importSteps(ImportSteps& steps, Importer& importer) {
    std::vector<Importer::Level> levels;
    for (std::vector<ImportStep> batch = steps.next(); !batch.empty(); batch = steps.next()) {
        for (ImportStep& step : batch) {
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
        steps.done(std::move(batch));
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

// Where the members of a collection's root object and the elements of its item list lie in its
// text, found by their brackets and quotation marks alone: nothing is read or checked but the
// commas and colons between them, so a text that is not JSON may give any places (each part's
// own reading then refuses it). None for a text of another shape (no root object, a name with
// an escape, the list given twice), which is read as before.
struct CollectionLayout {
    std::vector<std::pair<std::string_view, std::string_view>> members; // name, value; "item" too
};

// Told of the item list as the scanner finds it: the members before it, then each element.
class LayoutListener {
public:
    virtual ~LayoutListener() = default;
    virtual void itemsOpen(const CollectionLayout& before) = 0;
    // False stops the scan.
    virtual bool item(std::string_view element) = 0;
};

class LayoutScanner {
public:
    LayoutScanner(std::string_view text, LayoutListener& listener) : m_text(text), m_listener(listener) {}

    std::optional<CollectionLayout> scan() {
        CollectionLayout layout;
        skipSpace();
        if (!take('{')) {
            return std::nullopt;
        }
        bool sawItems = false;
        skipSpace();
        if (peek() == '}') {
            return std::nullopt; // no members, nothing to win
        }
        for (;;) {
            skipSpace();
            const size_t nameStart = m_at;
            if (peek() != '"' || !skipString()) {
                return std::nullopt;
            }
            const std::string_view name = m_text.substr(nameStart + 1, m_at - nameStart - 2);
            if (name.find('\\') != std::string_view::npos) {
                return std::nullopt;
            }
            skipSpace();
            if (!take(':')) {
                return std::nullopt;
            }
            skipSpace();
            const size_t valueStart = m_at;
            if (name == "item" && peek() == '[') {
                if (sawItems) {
                    return std::nullopt;
                }
                m_listener.itemsOpen(layout);
                if (!scanItems()) {
                    return std::nullopt;
                }
                sawItems = true;
            } else if (name == "item" || !skipValue()) {
                return std::nullopt;
            }
            layout.members.emplace_back(name, m_text.substr(valueStart, m_at - valueStart));
            skipSpace();
            if (take(',')) {
                continue;
            }
            if (!take('}')) {
                return std::nullopt;
            }
            skipSpace();
            if (m_at != m_text.size() || !sawItems) {
                return std::nullopt;
            }
            return layout;
        }
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool take(char c) {
        if (peek() != c) {
            return false;
        }
        ++m_at;
        return true;
    }
    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\t')) {
            ++m_at;
        }
    }
    // Whether one of the eight bytes of a word is zero.
    static bool zeroByteIn(uint64_t w) {
        constexpr uint64_t kOnes = ~uint64_t(0) / 255;
        return ((w - kOnes) & ~w & (kOnes * 0x80)) != 0;
    }
    static uint64_t word(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }
    static constexpr uint64_t kBytes = ~uint64_t(0) / 255; // one in each byte

    // From the opening quotation mark to past the closing one.
    bool skipString() {
        ++m_at;
        const char* const data = m_text.data();
        const size_t size = m_text.size();
        for (;;) {
            // Eight bytes at a time up to one that may be a quotation mark or a backslash.
            while (size - m_at >= 8) {
                const uint64_t w = word(data + m_at);
                if (zeroByteIn(w ^ (kBytes * '"')) || zeroByteIn(w ^ (kBytes * '\\'))) {
                    break;
                }
                m_at += 8;
            }
            if (m_at >= size) {
                return false;
            }
            const char c = data[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            m_at += c == '\\' ? 2 : 1; // an escaped character is passed over, whatever it is
        }
    }
    bool skipValue() {
        const char c = peek();
        if (c == '"') {
            return skipString();
        }
        if (c == '{' || c == '[') {
            const char* const data = m_text.data();
            const size_t size = m_text.size();
            size_t depth = 0;
            while (m_at < size) {
                // Eight bytes at a time up to one that may open a text or open or close a
                // container: with the bit of 0x20 set, "[" and "]" read as "{" and "}".
                while (size - m_at >= 8) {
                    const uint64_t w = word(data + m_at);
                    const uint64_t folded = w | (kBytes * 0x20);
                    if (zeroByteIn(w ^ (kBytes * '"')) || zeroByteIn(folded ^ (kBytes * '{')) ||
                        zeroByteIn(folded ^ (kBytes * '}'))) {
                        break;
                    }
                    m_at += 8;
                }
                if (m_at >= size) {
                    return false;
                }
                const char d = data[m_at];
                if (d == '"') {
                    if (!skipString()) {
                        return false;
                    }
                    continue;
                }
                ++m_at;
                if (d == '{' || d == '[') {
                    ++depth;
                } else if ((d == '}' || d == ']') && --depth == 0) {
                    return true;
                }
            }
            return false;
        }
        const size_t start = m_at;
        while (m_at < m_text.size() &&
               std::string_view(",}] \t\r\n").find(m_text[m_at]) == std::string_view::npos) {
            ++m_at;
        }
        return m_at > start;
    }
    bool scanItems() {
        ++m_at; // [
        skipSpace();
        if (take(']')) {
            return true;
        }
        for (;;) {
            skipSpace();
            const size_t start = m_at;
            if (!skipValue()) {
                return false;
            }
            if (!m_listener.item(m_text.substr(start, m_at - start))) {
                return false;
            }
            skipSpace();
            if (take(',')) {
                continue;
            }
            return take(']');
        }
    }

    std::string_view m_text;
    LayoutListener& m_listener;
    size_t m_at = 0;
};

// The root as the whole reading gives it from the members found, with an empty item list: a name
// given twice keeps its first place and takes its last value. None when a member is refused.
std::optional<Json> rootOf(const CollectionLayout& layout) {
    Json root = Json::object();
    for (const auto& [name, value] : layout.members) {
        const std::string key(name);
        if (key == "item") {
            root[key] = Json::array();
            continue;
        }
        std::optional<Json> read =
            tryParseJsonOnce(value, kDefaultJsonMaxDepth - 1, JsonLoneSurrogates::Replaced);
        if (!read) {
            return std::nullopt;
        }
        root[key] = std::move(*read);
    }
    return root;
}

// A large collection whose item list holds elements of a bounded size is read element by element:
// one thread finds where the elements lie, helper threads read each element whole, and this
// thread imports them in their order, as ItemTaker does with the collection's variables and
// authorisation after its items. Each helper reads every helpers-th element and frees what it
// read once imported, so that its heap keeps serving it. None when the text is not of that shape
// or a part of it is refused: it is then read as before (and any import done is dropped).
class SplitReading : private LayoutListener {
public:
    static constexpr size_t kLargestElement = size_t(1) << 20;

    static std::optional<std::optional<PostmanImportResult>> run(std::string_view utf8,
                                                                 const PostmanImportService::IdMaker& nextId,
                                                                 PostmanImportService::Failure* failure,
                                                                 int readers) {
        const int helpers =
            readers >= 0 ? readers : std::clamp(int(std::thread::hardware_concurrency()) - 2, 0, 3);
        if (helpers < 2) {
            return std::nullopt;
        }
        SplitReading reading(utf8, helpers);
        Importer importer(nextId);
        return reading.importAll(importer, failure);
    }

private:
    struct Slot {
        std::optional<Json> element;
        postman::PremadeTexts texts; // its long texts
        bool ready = false;
    };
    struct Imported {
        Json element;
        postman::PremadeTexts texts;
    };

    SplitReading(std::string_view text, int helpers)
        : m_text(text), m_helpers(helpers), m_slots(size_t(helpers) * 2), m_toFree(size_t(helpers)) {}

    void itemsOpen(const CollectionLayout& before) override {
        const std::lock_guard lock(m_mutex);
        m_before = before;
        m_opened = true;
        m_changed.notify_all();
    }
    bool item(std::string_view element) override {
        const std::lock_guard lock(m_mutex);
        if (element.size() > kLargestElement || m_stop) {
            return false;
        }
        m_found.push_back(element);
        m_changed.notify_all();
        return true;
    }

    void scan() {
        std::optional<CollectionLayout> layout;
        std::exception_ptr failed;
        try {
            layout = LayoutScanner(m_text, *this).scan();
        } catch (...) {
            failed = std::current_exception(); // rethrown by the import
        }
        const std::lock_guard lock(m_mutex);
        m_layout = std::move(layout);
        m_failure = m_failure ? m_failure : failed;
        m_scanned = true;
        m_changed.notify_all();
    }

    void read(int helper) {
        for (size_t i = size_t(helper);; i += size_t(m_helpers)) {
            std::vector<Imported> done;
            std::string_view text;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stop || (i < m_imported + m_slots.size() && (i < m_found.size() || m_scanned));
                });
                if (m_stop || i >= m_found.size()) {
                    return;
                }
                text = m_found[i];
                done.swap(m_toFree[size_t(helper)]);
            }
            done.clear(); // freed here, where it was made
            std::optional<Json> element;
            postman::PremadeTexts texts;
            std::exception_ptr failed;
            try {
                // An element lies two containers deep: the root and the list.
                element = tryParseJsonOnce(text, kDefaultJsonMaxDepth - 2, JsonLoneSurrogates::Replaced);
                if (element) {
                    texts.make(*element); // here, beside the import, rather than by it
                }
            } catch (...) {
                failed = std::current_exception(); // rethrown by the import
            }
            {
                const std::lock_guard lock(m_mutex);
                m_failure = m_failure ? m_failure : failed;
                Slot& slot = m_slots[i % m_slots.size()];
                slot.element = std::move(element);
                slot.texts = std::move(texts);
                slot.ready = true;
            }
            m_changed.notify_all();
        }
    }

    std::optional<std::optional<PostmanImportResult>> importAll(Importer& importer,
                                                                PostmanImportService::Failure* failure) {
        std::vector<std::thread> threads;
        const auto stop = [&] {
            {
                const std::lock_guard lock(m_mutex);
                m_stop = true;
            }
            m_changed.notify_all();
            for (std::thread& thread : threads) {
                thread.join();
            }
        };
        try {
            // Started inside: a thread the system refuses stops those already running.
            threads.emplace_back([this] { scan(); });
            for (int helper = 0; helper < m_helpers; ++helper) {
                threads.emplace_back([this, helper] { read(helper); });
            }
            std::optional<std::optional<PostmanImportResult>> result = importInOrder(importer, failure);
            stop();
            return result;
        } catch (...) {
            stop();
            throw;
        }
    }

    std::optional<std::optional<PostmanImportResult>> importInOrder(Importer& importer,
                                                                    PostmanImportService::Failure* failure) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_opened || m_scanned; });
            if (!m_opened) {
                return std::nullopt;
            }
        }
        const std::optional<Json> before = rootOf(m_before);
        if (!before) {
            return std::nullopt;
        }
        const Json* variablesBefore = jsonMember(*before, "variable");
        const Json* authBefore = jsonMember(*before, "auth");
        importer.begin(variablesBefore, authBefore);
        for (size_t i = 0;; ++i) {
            Slot& slot = m_slots[i % m_slots.size()];
            std::optional<Json> element;
            postman::PremadeTexts texts;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return slot.ready || (m_scanned && i >= m_found.size()); });
                if (!slot.ready) {
                    break; // all imported
                }
                element = std::move(slot.element);
                texts = std::move(slot.texts);
                slot = Slot();
            }
            if (!element) {
                rethrowFailure();
                return std::nullopt;
            }
            {
                const postman::UsePremadeTexts use(texts);
                importer.visit(*element, Importer::Level{});
            }
            {
                const std::lock_guard lock(m_mutex);
                m_toFree[i % size_t(m_helpers)].push_back({std::move(*element), std::move(texts)});
                m_imported = i + 1;
            }
            m_changed.notify_all();
        }
        rethrowFailure();
        std::optional<Json> root;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_layout) {
                return std::nullopt;
            }
            root = rootOf(*m_layout);
        }
        if (!root) {
            return std::nullopt;
        }
        // As the taking does: what the import began with is corrected where the end differs.
        const auto same = [](const Json* value, const Json* seen) {
            return value == nullptr  ? seen == nullptr || seen->is_null()
                   : seen != nullptr ? *value == *seen
                                     : value->is_null();
        };
        const Json* variables = jsonMember(*root, "variable");
        if (!same(variables, variablesBefore)) {
            importer.variablesAre(variables);
        }
        const Json* auth = jsonMember(*root, "auth");
        if (!same(auth, authBefore)) {
            importer.authIs(auth);
        }
        return importer.finish(*root, failure);
    }

    void rethrowFailure() {
        std::exception_ptr failed;
        {
            const std::lock_guard lock(m_mutex);
            failed = m_failure;
        }
        if (failed) {
            std::rethrow_exception(failed);
        }
    }

    std::string_view m_text;
    const int m_helpers;
    std::vector<Slot> m_slots;
    std::vector<std::vector<Imported>> m_toFree; // per helper, what was imported
    std::mutex m_mutex;
    std::condition_variable m_changed;
    CollectionLayout m_before;
    bool m_opened = false;
    std::vector<std::string_view> m_found;
    std::optional<CollectionLayout> m_layout;
    bool m_scanned = false;
    size_t m_imported = 0;
    bool m_stop = false;
    std::exception_ptr m_failure; // of the scan or of a helper's reading
};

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
// becomes the replacement character's escape (same length, so offsets stay), as the taking
// reads it. None when the text has none.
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
                                                               Failure* failure, int readers) {
    if (utf8.size() >= kReadBesideFrom) {
        if (auto split = SplitReading::run(utf8, nextId, failure, readers)) {
            return std::move(*split);
        }
    }
    {
        // A large collection is read on a thread of its own while this one imports what was read.
        const bool beside = utf8.size() >= kReadBesideFrom;
        ImportSteps steps(beside);
        ItemTaker taker(steps);
        std::optional<Json> root;
        std::exception_ptr readFailure;
        const auto read = [&] {
            try {
                root = tryParseJsonTaking(utf8, taker, kDefaultJsonMaxDepth, JsonLoneSurrogates::Replaced);
            } catch (...) {
                readFailure = std::current_exception(); // rethrown here once the reading has ended
            }
            steps.close();
        };
        Importer importer(nextId);
        std::thread reader;
        if (beside) {
            reader = std::thread(read);
        } else {
            read();
        }
        try {
            importSteps(steps, importer);
        } catch (...) {
            steps.abandon();
            if (reader.joinable()) {
                reader.join();
            }
            throw;
        }
        if (reader.joinable()) {
            reader.join();
        }
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
        if (root && !taker.gaveUp()) {
            if (!taker.tookItems()) {
                return parse(std::move(*root), nextId, failure); // nothing was taken: the tree is whole
            }
            const Json* items = jsonMember(*root, "item");
            if (items != nullptr && items->is_array()) {
                return taker.finish(importer, *root, failure);
            }
        }
    }
    // Refused (the whole reading says why, or reads what the taking refuses), or a text the
    // taking cannot follow.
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
