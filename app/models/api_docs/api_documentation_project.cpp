#include "models/api_docs/api_documentation_project.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_cursor_read.h"
#include "platform/async/ordered_parallel.h"
#include "platform/json/json_utf8.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {

using namespace apidocs;

ApiDocumentationProject ApiDocumentationProject::createEmpty() {
    const qint64 micros = nextApiDocsMicros();
    const ApiDateTime now = ApiDateTime::fromEpochMicros(micros, false);
    return ApiDocumentationProject(Fields{
        .id = QString::number(micros),
        .name = QStringLiteral("Новый проект"),
        .description = {},
        .baseUrl = {},
        .authConfig = ApiAuthConfig::defaults(),
        .collections = {},
        .requests = {},
        .createdAt = now,
        .updatedAt = now,
    });
}

Json ApiDocumentationProject::toJson() const {
    Json j = Json::object();
    j["schemaVersion"] = kSchemaVersion;
    return writeFields(*this, std::move(j));
}

ApiDocumentationProject ApiDocumentationProject::fromJson(const Json& json) {
    // Shared within the project, or across the whole read that installed its own.
    SharedTexts texts;
    const SharedTexts::Use use(texts);
    return finishRead(readFields<Fields>(json));
}

ApiDocumentationProject ApiDocumentationProject::readFrom(JsonCursor& in) {
    SharedTexts texts;
    const SharedTexts::Use use(texts);
    return finishRead(readFields<Fields>(in));
}

ApiDocumentationProject ApiDocumentationProject::finishRead(Fields f) {
    // Missing or unreadable dates take one and the same reading of the clock.
    if (!f.createdAt.isValid() || !f.updatedAt.isValid()) {
        const ApiDateTime now = ApiDateTime::nowLocal();
        if (!f.createdAt.isValid()) {
            f.createdAt = now;
        }
        if (!f.updatedAt.isValid()) {
            f.updatedAt = now;
        }
    }
    return ApiDocumentationProject(std::move(f));
}

QString encodeApiDocumentationProject(const ApiDocumentationProject& project) {
    return writeJsonQ(project.toJson(), JsonStyle::Indented);
}

Json readApiDocumentationJson(std::string_view utf8) {
    try {
        return parseJson(utf8);
    } catch (const JsonParseError& e) {
        throw ApiDocsFormatError(QString::fromUtf8(e.what()));
    }
}

namespace {

// Takes the requests of a file of one project as they are read, so that the tree of the file is
// never held whole beside the project it becomes.
class RequestTaker : public JsonPartTaker {
public:
    bool takesItems(std::string_view name, size_t depth, Members) override {
        if (depth != 1 || name != "requests") {
            return false;
        }
        // A name given twice takes its last value: the whole tree is then read.
        again = again || took;
        took = true;
        return !again;
    }
    void take(Json&& item, size_t) override {
        if (item.is_object()) {
            const SharedTexts::Use use(texts);
            requests.push_back(ApiRequestDefinition::fromJson(item));
        }
        item = Json();
    }
    void taken() override {}

    QList<ApiRequestDefinition> requests;
    SharedTexts texts;
    bool took = false;
    bool again = false;
};

} // namespace

namespace {

// The requests' texts made by helper threads, a batch at a time and at most a few batches ahead,
// and handed to the writer in their order: the same text as written by the writer itself.
void writeRequestsWithHelpers(JsonStreamWriter& out, const QList<ApiRequestDefinition>& requests,
                              int helpers) {
    constexpr qsizetype kBatch = 32;
    const qsizetype batchCount = (requests.size() + kBatch - 1) / kBatch;
    const JsonStyle style = out.style();
    const int level = out.valueLevel() + 1;
    out.beginArray();
    async::forEachInOrder<std::vector<std::string>>(
        size_t(batchCount), helpers, size_t(helpers) * 2,
        [&](size_t batch) {
            std::vector<std::string> texts;
            const qsizetype end = std::min(requests.size(), (qsizetype(batch) + 1) * kBatch);
            for (qsizetype i = qsizetype(batch) * kBatch; i < end; ++i) {
                JsonStreamWriter request(texts.emplace_back(), style, level);
                writeValue(request, requests[i]);
            }
            return texts;
        },
        [&](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
                out.text(text);
            }
        });
    out.endArray();
}

} // namespace

void ApiDocumentationProject::writeJsonTo(JsonStreamWriter& out, int helpers) const {
    out.beginObject();
    out.member("schemaVersion", Json(kSchemaVersion));
    forEachField([&out, helpers](const char* key, const auto& value) {
        out.key(key);
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QList<ApiRequestDefinition>>) {
            if (helpers > 0 && !value.isEmpty()) {
                writeRequestsWithHelpers(out, value, helpers);
                return;
            }
        }
        writeValue(out, value);
    });
    out.endObject();
}

QList<ApiDocumentationProject> decodeApiDocumentationProjects(std::string_view utf8) {
    RequestTaker taker;
    if (const std::optional<Json> root = tryParseJsonTaking(utf8, taker)) {
        if (!taker.took) {
            return decodeApiDocumentationProjects(*root);
        }
        const Json* requests = jsonMember(*root, "requests");
        if (!taker.again && requests != nullptr && requests->is_array() && requests->empty()) {
            const ApiDocumentationProject project = ApiDocumentationProject::fromJson(*root);
            return {project.copyWith(
                [&taker](ApiDocumentationProject::Fields& f) { f.requests = std::move(taker.requests); })};
        }
    }
    // Refused (the usual reading words why, or reads what ours refuses), or a shape the taking
    // does not follow.
    return decodeApiDocumentationProjects(readApiDocumentationJson(utf8));
}

QList<ApiDocumentationProject> decodeApiDocumentationProjects(const Json& root) {
    QList<ApiDocumentationProject> projects;
    if (root.is_object()) {
        projects.push_back(ApiDocumentationProject::fromJson(root));
    } else if (root.is_array()) {
        for (const auto& item : root) {
            if (item.is_object()) {
                projects.push_back(ApiDocumentationProject::fromJson(item));
            }
        }
    } else {
        throw ApiDocsFormatError(QStringLiteral("Ожидался JSON-объект проекта или список."));
    }
    return projects;
}

QList<ApiDocumentationProject> decodeApiDocumentationProjects(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return decodeApiDocumentationProjects(
        std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace velmora
