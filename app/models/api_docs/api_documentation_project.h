#pragma once
// One API documentation project and the documentation project JSON that carries it everywhere:
// the projects file, the project export file and the cloud sync.

#include "models/api_docs/api_date_time.h"
#include "models/api_docs/api_request_definition.h"

#include <QStringList>

#include <stdexcept>

namespace velmora {

// A text that is not a documentation project file; what() is the user's text in UTF-8.
class ApiDocsFormatError : public std::runtime_error {
public:
    explicit ApiDocsFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

class ApiDocumentationProject {
public:
    static constexpr int kSchemaVersion = 1;

    struct Fields {
        QString id{};
        QString name{};
        QString description{};
        QString baseUrl{};
        ApiAuthConfig authConfig{};
        QStringList collections{};
        QList<ApiRequestDefinition> requests{};
        ApiDateTime createdAt{};
        ApiDateTime updatedAt{};
    };
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QString> description{};
        std::optional<QString> baseUrl{};
        std::optional<ApiAuthConfig> authConfig{};
        std::optional<QStringList> collections{};
        std::optional<QList<ApiRequestDefinition>> requests{};
        std::optional<ApiDateTime> createdAt{};
        std::optional<ApiDateTime> updatedAt{};
    };

    ApiDocumentationProject() = default;
    explicit ApiDocumentationProject(Fields fields) : m_fields(std::move(fields)) {}

    // "Новый проект" with a bare microsecond id, the default auth and both dates now (local).
    static ApiDocumentationProject createEmpty();

    const QString& id() const { return m_fields.id; }
    const QString& name() const { return m_fields.name; }
    const QString& description() const { return m_fields.description; }
    const QString& baseUrl() const { return m_fields.baseUrl; }
    const ApiAuthConfig& authConfig() const { return m_fields.authConfig; }
    const QStringList& collections() const { return m_fields.collections; }
    const QList<ApiRequestDefinition>& requests() const { return m_fields.requests; }
    const ApiDateTime& createdAt() const { return m_fields.createdAt; }
    const ApiDateTime& updatedAt() const { return m_fields.updatedAt; }
    const Fields& fields() const { return m_fields; }

    ApiDocumentationProject copyWith(const Changes& changes) const;
    Json toJson() const;
    static ApiDocumentationProject fromJson(const Json& json);

private:
    Fields m_fields;
};

// The project's JSON object indented by two spaces (the project export file).
QString encodeApiDocumentationProject(const ApiDocumentationProject& project);

// An object gives one project, an array one per object item. Throws ApiDocsFormatError for text
// that is not JSON (the reader's message) and for any other JSON value.
QList<ApiDocumentationProject> decodeApiDocumentationProjects(const QString& text);
QList<ApiDocumentationProject> decodeApiDocumentationProjects(std::string_view utf8);

} // namespace velmora
