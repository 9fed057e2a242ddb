#pragma once
// The projects file read straight into the projects' model, without a tree of any project and
// without holding the file's whole text: the file is read in pieces on the store's disk thread,
// cut into its projects' texts, and each project is built as its text comes. This reading takes
// the files every run writes (an array of project objects, credentials protected); for anything
// else it gives up, and the usual reading of the whole text decides.

#include "models/api_docs/api_documentation_project.h"
#include "services/storage/credential_protector.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>

namespace velmora {

class JsonFileStore;

namespace apidocs {

struct ProjectsRead {
    // Taken: an array of project objects only, each read; else the usual reading is to decide.
    bool taken = false;
    QList<ApiDocumentationProject> projects;
    QByteArray hash;             // SHA-256 of the text read
    qint64 bytes = 0;            // of the text
    bool protectedTexts = false; // a credential of the list is held protected
};

// Reads the file of at most maxBytes on the store's disk thread.
QCoro::Task<ProjectsRead> readProjectsFile(JsonFileStore& files, QString fileName, qint64 maxBytes);

// A credential as the file holds it: its plain value and the protected text that gives it. A value
// that did not open has an empty plain text and is written back unchanged.
struct SealedValue {
    QString plain;
    QString sealed;
    bool undecryptable = false;
};
using SealedMap = QHash<QString, SealedValue>;

struct OpenedCredentials {
    SealedMap sealed;
    // A credential stood in plain form (a file of an earlier version).
    bool plain = false;
};
// Opens the protected credentials of the projects read, in place (a value that does not open
// reads empty), and says what each location holds; with helpers, on that many threads.
OpenedCredentials openCredentials(QList<ApiDocumentationProject>& projects,
                                  const CredentialProtector& protector, int helpers = 0);

} // namespace apidocs

} // namespace velmora
