/*
 * Reduces a project's JSON to the members a reader could not fill in by itself, and writes or
 * measures a project in that form. Lists are reduced from the inside out: entries and child fields
 * first, then the parameter or body field, then the request, then the project. The same reductions
 * serve a finished JSON tree and the streamed writing, which holds one request's tree at a time.
 * The measuring runs the streamed writing into a byte counter, with credentials replaced by filler
 * as long as their protected text.
 */
#include "services/api_docs/api_docs_projects_stored_form.h"

#include "platform/json/json_utf8.h"
#include "services/storage/credential_protector.h"

#include <cstring>
#include <initializer_list>

namespace velmora::apidocs {

namespace {

// The JSON of each kind's default value: a member equal to its default's is what the reader
// gives for a missing one.
struct Defaults {
    // A changed default in the model also changes what a member left out of an already written
    // file reads as.
    Json request = ApiRequestDefinition().toJson();
    Json auth = ApiAuthConfig::defaults().toJson();
    Json parameter = ApiParameterDefinition().toJson();
    Json bodyField = ApiBodyFieldDefinition().toJson();
    Json header = ApiKeyValueEntry().toJson();
    Json response = ApiResponseDefinition().toJson();
    Json preset = ApiPayloadPreset().toJson();
    Json dictionaryEntry = ApiDictionaryEntry().toJson();
    Json project = ApiDocumentationProject().toJson();
};

// Built at the first call and only read afterwards; the language makes that first call safe when
// several threads arrive together.
const Defaults& defaults() {
    static const Defaults d;
    return d;
}

bool isOneOf(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// Goes by the protector's own field list, so a field added there is kept here too, even when it
// equals its default.
bool isCredential(const std::string& key) {
    for (const char* field : CredentialProtector::kFields) {
        if (key == field) {
            return true;
        }
    }
    return false;
}

// Keeps the members that differ from the default's, those named in keep and the credentials.
void dropEqual(Json& object, const Json& fallback, std::initializer_list<const char*> keep) {
    if (!object.is_object()) {
        return;
    }
    Json::object_t& members = object.get_ref<Json::object_t&>();
    Json::object_t kept;
    kept.reserve(members.size());
    // The kept members move to a new list in their old order, which spares shifting the rest at
    // each removal.
    for (auto& [key, value] : members) {
        const auto found = fallback.find(key);
        const bool dropped =
            found != fallback.end() && value == *found && !isOneOf(key, keep) && !isCredential(key);
        if (!dropped) {
            kept.emplace_back(key, std::move(value));
        }
    }
    members = std::move(kept);
}

void dropInEach(Json& object, const char* key, const auto& drop) {
    if (!object.is_object()) {
        return;
    }
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array()) {
        return;
    }
    // Items are reduced but not removed: an entry equal to its default in every member becomes {}
    // and still holds its position in the list.
    for (Json& item : *list) {
        drop(item);
    }
}

void dropParameter(Json& parameter) {
    dropInEach(parameter, "dictionaryEntries",
               [](Json& entry) { dropEqual(entry, defaults().dictionaryEntry, {}); });
    dropEqual(parameter, defaults().parameter, {"id"});
}

// Calls itself for the children, so nested fields are reduced at every depth before their parent
// is compared.
void dropBodyField(Json& field) {
    dropInEach(field, "dictionaryEntries",
               [](Json& entry) { dropEqual(entry, defaults().dictionaryEntry, {}); });
    dropInEach(field, "children", [](Json& child) { dropBodyField(child); });
    dropEqual(field, defaults().bodyField, {"id"});
}

void dropAuth(Json& owner) {
    if (!owner.is_object()) {
        return;
    }
    const auto auth = owner.find("authConfig");
    if (auth != owner.end()) {
        dropEqual(*auth, defaults().auth, {});
    }
}

void dropRequest(Json& request) {
    if (!request.is_object()) {
        return;
    }
    dropInEach(request, "headers", [](Json& header) { dropEqual(header, defaults().header, {}); });
    dropInEach(request, "queryParams", dropParameter);
    dropInEach(request, "pathParams", dropParameter);
    dropInEach(request, "bodyFields", dropBodyField);
    dropInEach(request, "payloadPresets", [](Json& preset) { dropEqual(preset, defaults().preset, {"id"}); });
    dropInEach(request, "responses",
               [](Json& response) { dropEqual(response, defaults().response, {"id"}); });
    dropAuth(request);
    // A missing mode is resolved from the fields and the body, not taken from the default; a
    // missing response list gives one response, so an empty one stays.
    const auto mode = request.find("bodyMode");
    if (mode != request.end() && mode->is_string()) {
        const auto fields = request.find("bodyFields");
        const auto body = request.find("requestBody");
        const bool hasFields = fields != request.end() && fields->is_array() && !fields->empty();
        const bool hasBody =
            body != request.end() && body->is_string() && !body->get_ref<const std::string&>().empty();
        // The empty mode asks what a reader would get with none stored. The stored one is erased
        // only when it matches that answer.
        const QString resolved = ApiRequestDefinition::resolveBodyMode(QString(), hasFields, hasBody);
        if (*mode == resolved.toStdString()) {
            request.erase(mode);
        }
    }
    // bodyMode is named here because a mode still present differs from the resolved one; dropped
    // for equalling the default, it would read back as another mode.
    dropEqual(request, defaults().request, {"id", "responses", "bodyMode"});
}

// A credential as the file holds it: its protected text, of the same length.
void sealForSize(const QString&, const QString&, Json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return;
    }
    const size_t plain = value.get_ref<const std::string&>().size();
    // A 5-byte credential gives 33 raw bytes, (33 + 2) / 3 = 11 groups and so 44 base64 characters
    // after the prefix.
    const size_t raw = plain + 12 + 16; // nonce, ciphertext, tag
    value = std::string(std::strlen(CredentialProtector::kPrefix) + (raw + 2) / 3 * 4, 'A');
}

} // namespace

// Whole megabytes: the integer division cuts off a fraction.
QString projectsFileLimitText() {
    return QStringLiteral("%1 МБ").arg(kMaxProjectsFileBytes / (1024 * 1024));
}

void dropStoredDefaults(Json& project) {
    if (!project.is_object()) {
        return;
    }
    dropInEach(project, "requests", dropRequest);
    dropAuth(project);
    dropEqual(project, defaults().project, {"id", "schemaVersion", "name", "createdAt", "updatedAt"});
}

void writeStoredProject(const ApiDocumentationProject& project, JsonStreamWriter& out,
                        const StoredPartVisit& prepare) {
    const QList<ApiRequestDefinition>& requests = project.requests();
    // Cleared before toJson, so that the project's own members are converted without building the
    // trees of its requests.
    Json own = project.copyWith([](ApiDocumentationProject::Fields& f) { f.requests.clear(); }).toJson();
    // In the requests' place until they are written: no default, so it keeps its place.
    const auto place = own.find("requests");
    if (!requests.isEmpty() && place != own.end()) {
        *place = Json(true);
    }
    // The placeholder is not an array, so the pass over the requests skips it.
    dropStoredDefaults(own);
    // Called for the project before any request, and each time after the defaults are dropped, so
    // a visitor can carry what it learns here over to the requests.
    prepare(StoredPart::project, own);
    out.beginObject();
    for (const auto& [key, value] : own.get_ref<const Json::object_t&>()) {
        out.key(key);
        if (key != "requests" || requests.isEmpty()) {
            out.value(value);
            continue;
        }
        out.beginArray();
        for (const ApiRequestDefinition& request : requests) {
            // This tree is released before the next request is converted.
            Json stored = request.toJson();
            dropRequest(stored);
            prepare(StoredPart::request, stored);
            out.value(stored);
        }
        out.endArray();
    }
    out.endObject();
}

qint64 storedProjectBytes(const ApiDocumentationProject& project) {
    qint64 bytes = 0;
    JsonStreamWriter out(
        [&bytes](std::string_view piece) {
            bytes += qint64(piece.size());
            return true;
        },
        JsonStyle::Compact);
    // One count for the whole project, shared by its own credentials and those of its requests.
    CredentialProtector::LocationCounts seen;
    QString projectId;
    writeStoredProject(project, out, [&](StoredPart part, Json& value) {
        if (part == StoredPart::project) {
            // Set by the first call, before a request needs it.
            projectId = CredentialProtector::idText(value);
            CredentialProtector::forEachOwnCredential(value, sealForSize, seen);
        } else {
            CredentialProtector::forEachRequestCredential(projectId, value, sealForSize, seen);
        }
    });
    // The writer is finished before the count is returned, so text it still held is counted too.
    out.finish();
    return bytes;
}

} // namespace velmora::apidocs
