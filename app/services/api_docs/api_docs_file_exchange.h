#pragma once
// What the builder's project-file, OpenAPI and Postman actions do with a chosen file, apart from
// the screen: the projects an import adds, the bytes an export writes (atomically), and the toast
// and log entry each outcome gives. The screen shows the toast, logs the failure and hands the
// projects to its controller.

#include "models/api_docs/api_documentation_project.h"
#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/postman_import_service.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace velmora {

enum class IoToastKind { success, warning, error };

struct IoOutcome {
    QString toast;
    IoToastKind kind = IoToastKind::success;
    // A failure: the action's log text and the failure's own text, for the file log.
    std::optional<QString> logText;
    QString failure;
    // A change that was not saved: the toast waits until the user closes it.
    bool untilClosed = false;

    bool operator==(const IoOutcome&) const = default;
};

struct ProjectFileImport {
    IoOutcome outcome;
    // To add in file order, each with a new project id and both dates now; the last one ends up
    // selected.
    QList<ApiDocumentationProject> projects;
    // What each project takes in the projects file (importProjectFileAt measures them).
    QList<qint64> storedBytes{};
};

// The bytes of a project file: one project object or an array of them, UTF-8 with or without a
// byte order mark.
ProjectFileImport importProjectFile(QByteArrayView bytes);
ProjectFileImport importProjectFileAt(const QString& path);

// A project file whose projects the builder refused (the text says why).
IoOutcome importRefusal(const QString& why);

// A Postman collection file read and imported: the failure to show, or the import (none when
// the text was no collection) with the bytes its project takes in the projects file.
struct PostmanFileImport {
    std::optional<IoOutcome> failure{};
    std::optional<PostmanImportResult> result{};
    qint64 storedBytes = 0;
};
PostmanFileImport importPostmanFileAt(const QString& path);
// A collection the builder refused (the text says why).
IoOutcome postmanRefusal(const QString& why);

// The toast of a Postman collection import (nothing when the text was no collection).
IoOutcome postmanImportOutcome(const std::optional<PostmanImportResult>& result);
// A collection file that could not be read.
IoOutcome postmanReadFailure(const QString& failure);

enum class ExportKind { projectFile, openApi, postmanCollection };

// The proposed file name: the slug of the project name and the kind's suffix.
QString proposedExportName(ExportKind kind, const QString& slug);
// The file's content as UTF-8 without a byte order mark; what an OpenAPI document could not hold
// goes to leftOut.
QByteArray exportContent(ExportKind kind, const ApiDocumentationProject& project,
                         OpenApiLeftOut* leftOut = nullptr);
// The toast of a written export: the success text, and what the document left out after it.
IoOutcome exportSaved(ExportKind kind, const OpenApiLeftOut& leftOut = {});
// Builds and writes the file, replacing one of the same name in one step; a failure leaves any
// earlier file as it was and gives the error toast, never the success one.
IoOutcome exportProject(ExportKind kind, const ApiDocumentationProject& project, const QString& path);

} // namespace velmora
