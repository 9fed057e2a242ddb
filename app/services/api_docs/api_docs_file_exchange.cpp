/*
 * Carries projects between files and the model, and turns each result into an IoOutcome with the
 * toast and log texts. An import reads a file under a size limit, drops a byte order mark, checks
 * the encoding, decodes, and then measures what each project will take when stored. An export
 * builds the full content in memory, replaces the target file, and words its success by what the
 * OpenAPI document had to leave out. The functions keep no state between calls; the file-scope
 * strings are fixed texts.
 */
#include "services/api_docs/api_docs_file_exchange.h"

#include "models/api_docs/api_docs_clock.h"
#include "platform/errors/user_text_error.h"
#include "platform/json/json_utf8.h"
#include "platform/stores/atomic_file.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/api_docs_projects_stored_form.h"

namespace velmora {

namespace {

// The log text names the action that failed, while the prefixes open the toast and are followed by
// the reason.
const QString kImportLog = QStringLiteral("Не удалось импортировать проект API");
const QString kImportPrefix = QStringLiteral("Не удалось импортировать файл: ");
const QString kSavePrefix = QStringLiteral("Не удалось сохранить файл: ");

// The reason goes in twice: behind the prefix for the toast, and alone for the log entry.
IoOutcome failed(const QString& prefix, const QString& logText, const QString& failure) {
    return {prefix + failure, IoToastKind::error, logText, failure};
}

QString exportLog(ExportKind kind) {
    switch (kind) {
    case ExportKind::projectFile:
        return QStringLiteral("Не удалось экспортировать проект API");
    case ExportKind::openApi:
        return QStringLiteral("Не удалось экспортировать OpenAPI JSON");
    case ExportKind::postmanCollection:
        return QStringLiteral("Не удалось экспортировать Postman Collection");
    }
    // A new kind needs its own case above, or its failures would be logged under an empty text.
    return {};
}

QString exportSuccess(ExportKind kind) {
    switch (kind) {
    case ExportKind::projectFile:
        return QStringLiteral("Проект экспортирован");
    case ExportKind::openApi:
        return QStringLiteral("OpenAPI JSON сохранён");
    case ExportKind::postmanCollection:
        return QStringLiteral("Postman Collection сохранена");
    }
    return {};
}

} // namespace

ProjectFileImport importProjectFile(QByteArrayView bytes) {
    // The mark is three bytes long and is no part of the JSON text, so it goes before the decoder
    // sees the bytes.
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        bytes = bytes.sliced(3);
    }
    // Checked ahead of decoding so that a file in another encoding gets a message about its
    // encoding instead of a JSON error.
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        return {failed(kImportPrefix, kImportLog, QStringLiteral("Файл не в кодировке UTF-8")), {}};
    }
    QList<ApiDocumentationProject> decoded;
    try {
        decoded = decodeApiDocumentationProjects(std::string_view(bytes.data(), size_t(bytes.size())));
    } catch (const ApiDocsFormatError& e) {
        return {failed(kImportPrefix, kImportLog, e.text()), {}};
    }
    // A readable file without projects is a warning with no log text, not a failure.
    if (decoded.isEmpty()) {
        return {{QStringLiteral("В файле не найдено проектов"), IoToastKind::warning, std::nullopt, {}}, {}};
    }
    ProjectFileImport out;
    for (const ApiDocumentationProject& project : decoded) {
        // A new project each time, even for a file imported before; its requests keep their ids.
        out.projects.append(project.copyWith([](auto& f) {
            f.id = nextApiDocsId(QStringLiteral("project"));
            f.createdAt = ApiDateTime::nowLocal();
            // Copied from createdAt instead of reading the clock again, so the two dates are
            // equal; this line has to follow the one that sets createdAt.
            f.updatedAt = f.createdAt;
        }));
    }
    // The outcome's kind is left at its default, success.
    out.outcome.toast = out.projects.size() == 1
                            ? QStringLiteral("Проект импортирован")
                            : QStringLiteral("Импортировано проектов: %1").arg(out.projects.size());
    return out;
}

ProjectFileImport importProjectFileAt(const QString& path) {
    const files::ReadResult read = files::readRegularFile(path, files::kMaxProjectsBytes);
    if (read.status != files::ReadStatus::Ok) {
        // A missing file gets a text with its path; other read failures bring their own text in
        // read.error.
        const QString why = read.status == files::ReadStatus::Missing
                                ? QStringLiteral("файл не найден: ") + path
                                : read.error;
        return {failed(kImportPrefix, kImportLog, why), {}};
    }
    ProjectFileImport imported = importProjectFile(read.bytes);
    // Entry i of storedBytes belongs to project i. The sizes are taken after the new ids and dates
    // are set, and a failed import, having no projects, gets no sizes.
    for (const ApiDocumentationProject& project : imported.projects) {
        imported.storedBytes.append(apidocs::storedProjectBytes(project));
    }
    return imported;
}

// Worded and logged like a failed read; the one difference is that the toast stays until it is
// closed.
IoOutcome importRefusal(const QString& why) {
    IoOutcome outcome = failed(kImportPrefix, kImportLog, why);
    outcome.untilClosed = true;
    return outcome;
}

// Three results are possible: failure set, result set, or neither when the text was no collection.
// The last is no failure here, and postmanImportOutcome turns it into a warning.
PostmanFileImport importPostmanFileAt(const QString& path) {
    const files::ReadResult read = files::readRegularFile(path, files::kMaxProjectsBytes);
    if (read.status != files::ReadStatus::Ok) {
        return {postmanReadFailure(read.status == files::ReadStatus::Missing
                                       ? QStringLiteral("файл не найден: ") + path
                                       : read.error),
                std::nullopt, 0};
    }
    QByteArrayView bytes(read.bytes);
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        bytes = bytes.sliced(3);
    }
    if (!QUtf8StringView(bytes).isValidUtf8()) {
        return {postmanReadFailure(QStringLiteral("Файл не в кодировке UTF-8")), std::nullopt, 0};
    }
    PostmanFileImport out;
    try {
        out.result =
            PostmanImportService::parse(std::string_view(bytes.data(), size_t(bytes.size())), &nextApiDocsId);
        // Without a recognised collection there is nothing to measure, and storedBytes stays 0.
        if (out.result) {
            out.storedBytes = apidocs::storedProjectBytes(out.result->project);
        }
    } catch (...) {
        // The outcome is first built from the user's wording, which fills both toast and failure;
        // the next line then replaces failure with the detail meant for the log. Both calls
        // describe the exception being handled, so they belong inside this handler.
        IoOutcome failure = postmanReadFailure(currentUserText());
        failure.failure = failureDetail(std::current_exception());
        return {std::move(failure), std::nullopt, 0};
    }
    return out;
}

IoOutcome postmanRefusal(const QString& why) {
    IoOutcome outcome = postmanReadFailure(why);
    outcome.untilClosed = true;
    return outcome;
}

// Any warning turns the toast from success to warning: 12 requests with 2 warnings give
// "Импортировано: 12 запрос(ов), предупреждений: 2". None of these outcomes carries a log text.
IoOutcome postmanImportOutcome(const std::optional<PostmanImportResult>& result) {
    if (!result) {
        return {QStringLiteral("Не удалось распознать коллекцию Postman"),
                IoToastKind::warning,
                std::nullopt,
                {}};
    }
    QString text = QStringLiteral("Импортировано: %1 запрос(ов)").arg(result->project.requests().size());
    if (result->warnings.isEmpty()) {
        return {text, IoToastKind::success, std::nullopt, {}};
    }
    text += QStringLiteral(", предупреждений: %1").arg(result->warnings.size());
    return {text, IoToastKind::warning, std::nullopt, {}};
}

IoOutcome postmanReadFailure(const QString& failure) {
    return failed(QStringLiteral("Не удалось импортировать: "),
                  QStringLiteral("Не удалось импортировать коллекцию Postman"), failure);
}

// The slug "shop" gives "shop_openapi.json"; the slug is used as it comes, with no check here.
QString proposedExportName(ExportKind kind, const QString& slug) {
    switch (kind) {
    case ExportKind::projectFile:
        return slug + QStringLiteral("_velmora_api_project.json");
    case ExportKind::openApi:
        return slug + QStringLiteral("_openapi.json");
    case ExportKind::postmanCollection:
        return slug + QStringLiteral("_postman_collection.json");
    }
    return slug;
}

// Only the OpenAPI branch fills leftOut; the other kinds leave it as it was. The warning texts are
// not requested, because the counts in leftOut are enough for the toast. Exceptions from building
// pass through to the caller.
QByteArray exportContent(ExportKind kind, const ApiDocumentationProject& project, OpenApiLeftOut* leftOut) {
    switch (kind) {
    case ExportKind::projectFile:
        return writeJsonUtf8(project.toJson(), JsonStyle::Indented);
    case ExportKind::openApi:
        return QByteArray::fromStdString(
            ApiDocsExportService::openApiDocumentUtf8(project, nullptr, leftOut));
    case ExportKind::postmanCollection:
        return QByteArray::fromStdString(ApiDocsExportService::postmanCollectionUtf8(project));
    }
    return {};
}

IoOutcome exportSaved(ExportKind kind, const OpenApiLeftOut& leftOut) {
    if (leftOut.empty()) {
        return {exportSuccess(kind), IoToastKind::success, std::nullopt, {}};
    }
    QStringList parts;
    if (leftOut.requests > 0) {
        // The count covers all skipped requests while the list names each method once, so three
        // LINK requests read "запросов: 3 (методы LINK)". The method names are inserted last, so a
        // "%1" inside one is not taken for a placeholder.
        parts << QStringLiteral("запросов: %1 (методы %2)")
                     .arg(leftOut.requests)
                     .arg(leftOut.methods.join(QStringLiteral(", ")));
    }
    if (leftOut.responses > 0) {
        QStringList codes;
        for (const qint64 code : leftOut.responseCodes) {
            codes << QString::number(code);
        }
        parts << QStringLiteral("ответов: %1 (коды %2)")
                     .arg(leftOut.responses)
                     .arg(codes.join(QStringLiteral(", ")));
    }
    return {exportSuccess(kind) + QStringLiteral(", пропущено ") + parts.join(QStringLiteral(", ")),
            IoToastKind::warning,
            std::nullopt,
            {}};
}

IoOutcome exportProject(ExportKind kind, const ApiDocumentationProject& project, const QString& path) {
    QByteArray content;
    OpenApiLeftOut leftOut;
    try {
        // The content is complete before the target path is touched, so an error while building
        // cannot damage an existing file.
        content = exportContent(kind, project, &leftOut);
    } catch (...) {
        // The toast tells the user; the log entry the caller writes keeps the failure's own text.
        return {kSavePrefix + currentUserText(), IoToastKind::error, exportLog(kind),
                failureDetail(std::current_exception())};
    }
    QString error;
    if (!files::replaceFileAtomically(path, content, &error)) {
        return failed(kSavePrefix, exportLog(kind), error);
    }
    // What was left out is reported only after the file has been replaced.
    return exportSaved(kind, leftOut);
}

} // namespace velmora
