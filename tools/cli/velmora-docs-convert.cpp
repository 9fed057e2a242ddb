// Converts documentation projects to and from the exchange formats:
//   velmora-docs-convert openapi PROJECT.json
//   velmora-docs-convert postman PROJECT.json
//   velmora-docs-convert import-postman COLLECTION.json
// The document goes to standard output, warnings and errors to standard error.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "platform/system/large_pages.h"
#include "platform/system/usable_cores.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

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

// Standard output takes the document in pieces as it is written.
bool writeOut(std::string_view piece) {
    return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
}

int fail(const QString& message) {
    printLine(stderr, QStringLiteral("velmora-docs-convert: ") + message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // A collection of tens of megabytes becomes hundreds of megabytes of small blocks: on one
    // core the heap's growth a page at a time costs about a third of the import.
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
    // Read where it lies, without a copy of tens of megabytes; read whole where it cannot be mapped.
    QByteArray bytes;
    std::string_view text;
    if (const uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        text = std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(file.size()));
    } else {
        bytes = file.readAll();
        text = std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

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
            JsonStreamWriter out(writeOut, JsonStyle::Indented);
            // The requests' texts, most of the document, are made on other cores as it is written.
            const int helpers = std::clamp(usableCores() - 1, 0, 6);
            result->project.writeJsonTo(out, helpers);
            if (!out.finish() || std::fflush(stdout) != 0) {
                return fail(QStringLiteral("write failed"));
            }
            // Done: the process ends without taking the collection and the project apart block by
            // block, which would cost a good part of the run.
            std::_Exit(0);
        }

        // The request trees of the file are freed as they are read; the project is left to the
        // end of the process, which _Exit reaches without taking it apart.
        const auto projects = decodeApiDocumentationProjects(text);
        if (projects.size() != 1) {
            return fail(path + QStringLiteral(": expected one project, found ") +
                        QString::number(projects.size()));
        }
        // The warnings come before the document, as they are all known before its first byte.
        QStringList warnings;
        bool warned = false;
        const auto warn = [&] {
            if (!warned) {
                warned = true;
                for (const QString& warning : warnings) {
                    printLine(stderr, QStringLiteral("warning: ") + warning);
                }
            }
        };
        JsonStreamWriter out(
            [&](std::string_view piece) {
                warn();
                return writeOut(piece);
            },
            JsonStyle::Indented);
        if (command == "openapi") {
            ApiDocsExportService::writeOpenApiDocument(projects.front(), out, &warnings);
        } else {
            ApiDocsExportService::writePostmanCollection(projects.front(), out);
        }
        const bool written = out.finish();
        warn();
        if (!written || std::fflush(stdout) != 0) {
            return fail(QStringLiteral("write failed"));
        }
        std::_Exit(0); // as above

    } catch (const ApiDocsFormatError& e) {
        return fail(path + QStringLiteral(": ") + e.text());
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}
