/*
 * Loading returns the writer's unwritten list when there is one and reads storage otherwise,
 * handing what it read to the writer before returning it; saving goes through the same writer.
 */
#include "repositories/api_docs_repository.h"

#include "services/api_docs_projects_writer.h"
#include "services/storage_service.h"

namespace velmora {

QCoro::Task<QList<ApiDocumentationProject>> ApiDocsRepository::loadProjects() const {
    if (auto unwritten = m_deps.writer->unwrittenList()) {
        co_return std::move(*unwritten);
    }
    QList<ApiDocumentationProject> loaded = co_await m_deps.storage->getApiDocumentationProjects();
    m_deps.writer->adopt(loaded);
    co_return loaded;
}

QCoro::Task<> ApiDocsRepository::saveProjects(QList<ApiDocumentationProject> projects) const {
    co_await m_deps.writer->save(std::move(projects));
}

} // namespace velmora
