#pragma once
// Turns one documentation project into an exchange document: an OpenAPI 3.0.3 document or a
// Postman collection v2.1, as JSON text indented by two spaces. Pure functions of the project.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"

#include <QStringList>

#include <string>

namespace velmora {

// What an OpenAPI export could not hold: requests under methods OpenAPI 3.0 has no slot for, and
// responses whose codes lie outside 100-599 beside another such one of the same request (only
// one of them can be its "default").
struct OpenApiLeftOut {
    int requests = 0;
    QStringList methods; // as the requests spell them, each once, in order
    int responses = 0;
    QList<qint64> responseCodes; // each once, in order

    bool empty() const { return requests == 0 && responses == 0; }
    bool operator==(const OpenApiLeftOut&) const = default;
};

class ApiDocsExportService {
public:
    // Throws JsonWriteError when an example casts to a number JSON cannot hold (NaN, Infinity).
    // Operations whose method OpenAPI 3.0 has no slot for, and responses that lose their place to a
    // later "default", are left out with a warning each and counted in leftOut.
    static QString buildOpenApiDocument(const ApiDocumentationProject& project,
                                        QStringList* warnings = nullptr, OpenApiLeftOut* leftOut = nullptr);
    static QString buildPostmanCollection(const ApiDocumentationProject& project);

    // The same texts as UTF-8 bytes, as the export files are written: skips two conversions of
    // documents that run to megabytes.
    static std::string openApiDocumentUtf8(const ApiDocumentationProject& project,
                                           QStringList* warnings = nullptr,
                                           OpenApiLeftOut* leftOut = nullptr);
    static std::string postmanCollectionUtf8(const ApiDocumentationProject& project);

    // The same documents written as they are made, for documents too large to hold twice; the
    // writer is of style Indented.
    static void writeOpenApiDocument(const ApiDocumentationProject& project, JsonStreamWriter& out,
                                     QStringList* warnings = nullptr, OpenApiLeftOut* leftOut = nullptr);
    static void writePostmanCollection(const ApiDocumentationProject& project, JsonStreamWriter& out);

    static inline const QString kPostmanSchemaId =
        QStringLiteral("https://schema.getpostman.com/json/collection/v2.1.0/collection.json");
};

} // namespace velmora
