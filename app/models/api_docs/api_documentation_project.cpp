#include "models/api_docs/api_documentation_project.h"

#include "models/api_docs/api_docs_clock.h"
#include "models/api_docs/api_docs_json_read.h"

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
    return writeFields(m_fields, std::move(j));
}

ApiDocumentationProject ApiDocumentationProject::fromJson(const Json& json) {
    Fields f = readFields<Fields>(json);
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

QList<ApiDocumentationProject> decodeApiDocumentationProjects(std::string_view utf8) {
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
