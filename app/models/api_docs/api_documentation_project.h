#pragma once
// One API documentation project and the documentation project JSON that carries it everywhere:
// the projects file, the project export file and the cloud sync.

#include "models/api_docs/api_date_time.h"
#include "models/api_docs/api_request_definition.h"
#include "platform/errors/user_text_error.h"

#include <QStringList>

namespace velmora {

class JsonStreamWriter;

// A text that is not a documentation project file; what() is the user's text in UTF-8.
class ApiDocsFormatError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

#define VELMORA_API_DOCUMENTATION_PROJECT_FIELDS(X)                                                          \
    X(QString, id, {})                                                                                       \
    X(QString, name, {})                                                                                     \
    X(QString, description, {})                                                                              \
    X(QString, baseUrl, {})                                                                                  \
    X(ApiAuthConfig, authConfig, ApiAuthConfig::defaults())                                                  \
    X(QStringList, collections, {})                                                                          \
    X(QList<ApiRequestDefinition>, requests, {})                                                             \
    X(ApiDateTime, createdAt, {})                                                                            \
    X(ApiDateTime, updatedAt, {})

class ApiDocumentationProject {
public:
    static constexpr int kSchemaVersion = 1;

    VELMORA_API_DOCS_FIELDS(ApiDocumentationProject, VELMORA_API_DOCUMENTATION_PROJECT_FIELDS)

    // "Новый проект" with a bare microsecond id, the default auth and both dates now (local).
    static ApiDocumentationProject createEmpty();

    template <std::invocable<Fields&> Edit> ApiDocumentationProject copyWith(Edit change) const {
        return ApiDocumentationProject(apidocs::edited(m_record.fields(), change));
    }
    Json toJson() const;
    // The text of toJson, written as it goes. With helpers, that many threads of their own write
    // the requests' texts ahead of it, a few at a time, for a project of many megabytes.
    void writeJsonTo(JsonStreamWriter& out, int helpers = 0) const;
    static ApiDocumentationProject fromJson(const Json& json);
    // The same read straight from the text of the object at the cursor.
    static ApiDocumentationProject readFrom(JsonCursor& in);

private:
    // The dates a reading did not find.
    static ApiDocumentationProject finishRead(Fields f);

    apidocs::FieldRecord<Fields> m_record;
};

// The project's JSON object indented by two spaces (the project export file).
QString encodeApiDocumentationProject(const ApiDocumentationProject& project);

// An object gives one project, an array one per object item. Throws ApiDocsFormatError for text
// that is not JSON (the reader's message) and for any other JSON value.
QList<ApiDocumentationProject> decodeApiDocumentationProjects(const QString& text);
QList<ApiDocumentationProject> decodeApiDocumentationProjects(std::string_view utf8);
// The same in two steps, for a caller that keeps the tree: the text read (ApiDocsFormatError with
// the reader's message), then the projects of the value.
Json readApiDocumentationJson(std::string_view utf8);
QList<ApiDocumentationProject> decodeApiDocumentationProjects(const Json& root);

} // namespace velmora
