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

ApiDocumentationProject ApiDocumentationProject::copyWith(const Changes& c) const {
    Fields f = m_fields;
    apply(f.id, c.id);
    apply(f.name, c.name);
    apply(f.description, c.description);
    apply(f.baseUrl, c.baseUrl);
    apply(f.authConfig, c.authConfig);
    apply(f.collections, c.collections);
    apply(f.requests, c.requests);
    apply(f.createdAt, c.createdAt);
    apply(f.updatedAt, c.updatedAt);
    return ApiDocumentationProject(std::move(f));
}

Json ApiDocumentationProject::toJson() const {
    const Fields& f = m_fields;
    Json j = Json::object();
    j["schemaVersion"] = kSchemaVersion;
    j["id"] = jsonText(f.id);
    j["name"] = jsonText(f.name);
    j["description"] = jsonText(f.description);
    j["baseUrl"] = jsonText(f.baseUrl);
    j["authConfig"] = f.authConfig.toJson();
    Json collections = Json::array();
    for (const QString& name : f.collections) {
        collections.push_back(jsonText(name));
    }
    j["collections"] = std::move(collections);
    j["requests"] = arrayOf(f.requests);
    j["createdAt"] = jsonText(f.createdAt.toIsoString());
    j["updatedAt"] = jsonText(f.updatedAt.toIsoString());
    return j;
}

ApiDocumentationProject ApiDocumentationProject::fromJson(const Json& json) {
    auto createdAt = readDate(json, "createdAt");
    auto updatedAt = readDate(json, "updatedAt");
    // Both missing dates take one and the same reading of the clock.
    if (!createdAt || !updatedAt) {
        const ApiDateTime now = ApiDateTime::nowLocal();
        createdAt = createdAt.value_or(now);
        updatedAt = updatedAt.value_or(now);
    }
    return ApiDocumentationProject(Fields{
        .id = readText(json, "id"),
        .name = readText(json, "name"),
        .description = readText(json, "description"),
        .baseUrl = readText(json, "baseUrl"),
        .authConfig = ApiAuthConfig::fromJsonOrDefault(jsonMember(json, "authConfig")),
        .collections = listOfString(jsonMember(json, "collections")),
        .requests = listOf<ApiRequestDefinition>(jsonMember(json, "requests")),
        .createdAt = *createdAt,
        .updatedAt = *updatedAt,
    });
}

QString encodeApiDocumentationProject(const ApiDocumentationProject& project) {
    return writeJsonQ(project.toJson(), JsonStyle::Indented);
}

QList<ApiDocumentationProject> decodeApiDocumentationProjects(std::string_view utf8) {
    Json root;
    try {
        root = parseJson(utf8);
    } catch (const JsonParseError& e) {
        throw ApiDocsFormatError(QString::fromUtf8(e.what()));
    }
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
