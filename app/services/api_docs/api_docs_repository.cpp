/*
 * Joins the storage and the coalescing writer behind one access point: a load prefers the writer's
 * unwritten list to the file, a save goes through the writer alone, and the size check sets the
 * writer's measure against the storage's limit.
 */
#include "services/api_docs/api_docs_repository.h"

#include "services/api_docs/api_docs_projects_stored_form.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/storage/storage_service.h"

namespace velmora {

QCoro::Task<QList<ApiDocumentationProject>> ApiDocsRepository::loadProjects() const {
    if (auto unwritten = m_deps.writer->unwrittenList()) {
        co_return std::move(*unwritten);
    }
    // The builder that holds this repository may close while the file is read; the storage and
    // the writer live for the whole run.
    const Dependencies deps = m_deps;
    QList<ApiDocumentationProject> loaded = co_await deps.storage->getApiDocumentationProjects();
    // Gives the projects their revisions before the caller can edit them, so a later write can
    // tell the unchanged ones by their shared request lists. A list taken from the writer skips
    // this.
    deps.writer->adopt(loaded);
    co_return loaded;
}

std::optional<QString> ApiDocsRepository::takeOverLimitNotice() const {
    const auto over = m_deps.storage->takeApiDocumentationProjectsOverLimit();
    if (!over) {
        return std::nullopt;
    }
    const QString limit = apidocs::projectsFileLimitText();
    if (!over->read) {
        return QStringLiteral("Файл проектов больше %1 не прочитан и отложен: %2").arg(limit, over->copyPath);
    }
    // The file was read, yet no project was shown or set aside, so counts would say nothing and
    // only the copy is named.
    if (over->shown == 0 && over->setAside == 0) {
        return QStringLiteral("Файл проектов больше %1 не прочитан. Его копия: %2")
            .arg(limit, over->copyPath);
    }
    // One arg call fills all four places in a single pass, so a "%1" inside the path stays as it
    // is.
    return QStringLiteral("Файл проектов больше %1: показаны проекты, которые в него помещаются (%2), "
                          "остальные (%3) отложены. Весь файл сохранён в копии: %4")
        .arg(limit, QString::number(over->shown), QString::number(over->setAside), over->copyPath);
}

bool ApiDocsRepository::fitsInFile(const QList<ApiDocumentationProject>& projects) const {
    // A list exactly at the limit fits. Brackets and commas count: projects of 10 and 20 bytes
    // take 33.
    return m_deps.writer->storedBytes(projects) <= m_deps.storage->apiDocumentationProjectsMaxBytes();
}

void ApiDocsRepository::noteStoredBytes(const ApiDocumentationProject& project, qint64 bytes) const {
    m_deps.writer->noteStoredBytes(project, bytes);
}

QCoro::Task<> ApiDocsRepository::saveProjects(QList<ApiDocumentationProject> projects) const {
    co_await m_deps.writer->save(std::move(projects));
}

} // namespace velmora
