#pragma once
// Turns one documentation project into an exchange document: an OpenAPI 3.0.3 document or a
// Postman collection v2.1, as JSON text indented by two spaces. Pure functions of the project.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"

#include <QStringList>

#include <string>

namespace velmora {

class ApiDocsExportService {
public:
    // Throws JsonWriteError when an example casts to a number JSON cannot hold (NaN, Infinity).
    // Operations whose method OpenAPI 3.0 has no slot for are left out with a warning.
    static QString buildOpenApiDocument(const ApiDocumentationProject& project,
                                        QStringList* warnings = nullptr);
    static QString buildPostmanCollection(const ApiDocumentationProject& project);

    // The same texts as UTF-8 bytes, as the export files are written: skips two conversions of
    // documents that run to megabytes.
    static std::string openApiDocumentUtf8(const ApiDocumentationProject& project,
                                           QStringList* warnings = nullptr);
    static std::string postmanCollectionUtf8(const ApiDocumentationProject& project);

    // The same documents written as they are made, for documents too large to hold twice; the
    // writer is of style Indented.
    static void writeOpenApiDocument(const ApiDocumentationProject& project, JsonStreamWriter& out,
                                     QStringList* warnings = nullptr);
    static void writePostmanCollection(const ApiDocumentationProject& project, JsonStreamWriter& out);

    static inline const QString kPostmanSchemaId =
        QStringLiteral("https://schema.getpostman.com/json/collection/v2.1.0/collection.json");
};

} // namespace velmora
