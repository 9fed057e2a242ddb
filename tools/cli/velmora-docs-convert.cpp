// Converts documentation projects to and from the exchange formats:
//   velmora-docs-convert openapi PROJECT.json
//   velmora-docs-convert postman PROJECT.json
//   velmora-docs-convert import-postman COLLECTION.json
// The document goes to standard output, warnings and errors to standard error.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "platform/system/large_pages.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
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
    // A collection of tens of megabytes becomes hundreds of megabytes of small blocks.
    preferLargeHeapPages(qsizetype(1) << 30);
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
            // The tree of the collection is freed part by part as the project is made of it.
            PostmanImportService::Failure failure = PostmanImportService::Failure::NotJson;
            const auto result = PostmanImportService::parse(
                text, [](const QString& prefix) { return nextApiDocsId(prefix); }, &failure);
            if (!result) {
                return fail(path + QStringLiteral(": not a Postman collection: ") +
                            PostmanImportService::describe(failure));
            }
            for (const QString& warning : result->warnings) {
                printLine(stderr, QStringLiteral("warning: ") + warning);
            }
            const Json project = result->project.toJson();
            if (!writeOut(writeJsonUtf8(project, JsonStyle::Indented))) {
                return fail(QStringLiteral("write failed"));
            }
            // Done: the process ends without taking the collection and the project apart block by
            // block, which would cost a good part of the run.
            std::_Exit(0);
        }

        // The trees of the project and of the collection are left to the end of the process,
        // which _Exit reaches without taking them apart (a good part of the run otherwise).
        static Json tree;
        static Json collection;
        tree = readApiDocumentationJson(text);
        const auto projects = decodeApiDocumentationProjects(tree);
        if (projects.size() != 1) {
            return fail(path + QStringLiteral(": expected one project, found ") +
                        QString::number(projects.size()));
        }
        QStringList warnings;
        std::string document;
        if (command == "openapi") {
            document = ApiDocsExportService::openApiDocumentUtf8(projects.front(), &warnings);
        } else {
            collection = ApiDocsExportService::postmanCollection(projects.front());
            document = writeJson(collection, JsonStyle::Indented);
        }
        for (const QString& warning : warnings) {
            printLine(stderr, QStringLiteral("warning: ") + warning);
        }
        if (!writeOut(document)) {
            return fail(QStringLiteral("write failed"));
        }
        std::_Exit(0); // as above

    } catch (const ApiDocsFormatError& e) {
        return fail(path + QStringLiteral(": ") + e.text());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
