#pragma once
// The builder's access to the projects file: reads through the storage, writes through the
// coalescing writer. A read while a list is still on its way to the disk gives that list, so a
// builder opened again right after an edit never starts from the list before it.

#include "models/api_docs/api_documentation_project.h"

#include <QCoro/QCoroTask>

namespace velmora {

class ApiDocsProjectsWriter;
class StorageService;

class ApiDocsRepository {
public:
    struct Dependencies {
        StorageService* storage = nullptr;
        ApiDocsProjectsWriter* writer = nullptr;
    };

    explicit ApiDocsRepository(Dependencies deps) : m_deps(deps) {}

    // Never fails: an unreadable file gives an empty list (the storage keeps a copy of it).
    QCoro::Task<QList<ApiDocumentationProject>> loadProjects() const;
    // What the last read set aside for passing the file's limit, in the user's words (once).
    std::optional<QString> takeOverLimitNotice() const;
    // False when the list would pass the projects file's limit: it cannot be saved.
    bool fitsInFile(const QList<ApiDocumentationProject>& projects) const;
    // What the project takes in the file, measured elsewhere: the next fitsInFile takes it.
    void noteStoredBytes(const ApiDocumentationProject& project, qint64 bytes) const;
    // Completes when the file holds the list or one handed in after it; never fails (a failed
    // write is logged by the storage, which keeps the list in its fallback place).
    QCoro::Task<> saveProjects(QList<ApiDocumentationProject> projects) const;

private:
    Dependencies m_deps;
};

} // namespace velmora
