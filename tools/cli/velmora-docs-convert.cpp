// Converts documentation projects to and from the exchange formats:
//   velmora-docs-convert openapi PROJECT.json
//   velmora-docs-convert postman PROJECT.json
//   velmora-docs-convert import-postman COLLECTION.json
// The document goes to standard output, warnings and errors to standard error.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "services/api_docs_export_service.h"
#include "services/postman_import_service.h"

#include <QFile>

#include <cstdio>
#include <exception>
#include <string>

using namespace velmora;

namespace {

int usage() {
    std::fputs("usage: velmora-docs-convert openapi|postman PROJECT.json\n"
               "       velmora-docs-convert import-postman COLLECTION.json\n",
               stderr);
    return 2;
}

void printLine(FILE* stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fputc('\n', stream);
}

bool writeOut(const std::string& utf8) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size() && std::fflush(stdout) == 0;
}

bool writeOut(const QByteArray& utf8) {
    return std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout) ==
               static_cast<size_t>(utf8.size()) &&
           std::fflush(stdout) == 0;
}

int fail(const QString& message) {
    printLine(stderr, QStringLiteral("velmora-docs-convert: ") + message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string command = argv[1];
    if (command != "openapi" && command != "postman" && command != "import-postman") {
        return usage();
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(path + QStringLiteral(": ") + file.errorString());
    }
    const QByteArray bytes = file.readAll();
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));

    try {
        if (command == "import-postman") {
            PostmanImportService::Failure failure{};
            const auto result = PostmanImportService::parse(
                text, [](const QString& prefix) { return nextApiDocsId(prefix); }, &failure);
            if (!result) {
                return fail(path + QStringLiteral(": not a Postman collection: ") +
                            PostmanImportService::describe(failure));
            }
            for (const QString& warning : result->warnings) {
                printLine(stderr, QStringLiteral("warning: ") + warning);
            }
            return writeOut(writeJsonUtf8(result->project.toJson(), JsonStyle::Indented))
                       ? 0
                       : fail(QStringLiteral("write failed"));
        }

        const auto projects = decodeApiDocumentationProjects(text);
        if (projects.size() != 1) {
            return fail(path + QStringLiteral(": expected one project, found ") +
                        QString::number(projects.size()));
        }
        QStringList warnings;
        const std::string document =
            command == "openapi" ? ApiDocsExportService::openApiDocumentUtf8(projects.front(), &warnings)
                                 : ApiDocsExportService::postmanCollectionUtf8(projects.front());
        for (const QString& warning : warnings) {
            printLine(stderr, QStringLiteral("warning: ") + warning);
        }
        return writeOut(document) ? 0 : fail(QStringLiteral("write failed"));
    } catch (const ApiDocsFormatError& e) {
        return fail(path + QStringLiteral(": ") + e.message());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
