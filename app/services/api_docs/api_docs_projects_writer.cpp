#include "services/api_docs/api_docs_projects_writer.h"

#include "platform/async/async.h"
#include "services/api_docs/api_docs_projects_stored_form.h"
#include "services/storage/storage_service.h"
#include "utils/file_logger.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QTimer>

namespace velmora {

namespace {

// The same value of a project, told cheaply: the edits copy a project and replace what they
// change, so an unchanged project still shares its list of requests with the one it was copied
// from. A list that is equal but not shared counts as changed.
bool sameValue(const ApiDocumentationProject& a, const ApiDocumentationProject& b) {
    return a.requests().size() == b.requests().size() &&
           a.requests().constData() == b.requests().constData() && a.id() == b.id() && a.name() == b.name() &&
           a.description() == b.description() && a.baseUrl() == b.baseUrl() &&
           a.collections() == b.collections() && a.createdAt() == b.createdAt() &&
           a.updatedAt() == b.updatedAt() && a.authConfig().toJson() == b.authConfig().toJson();
}

} // namespace

ApiDocsProjectsWriter::ApiDocsProjectsWriter(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {}

void ApiDocsProjectsWriter::startDrain() {
    if (!m_running) {
        async::detach(drain());
    }
}

ApiDocsProjectsWriter::~ApiDocsProjectsWriter() = default;

void ApiDocsProjectsWriter::submit(ProjectList projects) {
    m_latest = Pending{std::move(projects), ++m_generation};
    // A write under way picks the list up when it ends; otherwise the first edit of a burst
    // starts the wait and the later ones join it.
    if (!m_running && !m_delay.isActive()) {
        m_delay.start(m_deps.coalesce);
    }
}

QCoro::Task<> ApiDocsProjectsWriter::save(ProjectList projects) {
    submit(std::move(projects));
    co_await waitFor(m_generation);
}

QCoro::Task<> ApiDocsProjectsWriter::flush() {
    co_await waitFor(m_generation);
}

QCoro::Task<> ApiDocsProjectsWriter::waitFor(quint64 generation) {
    QPointer<ApiDocsProjectsWriter> self(this);
    while (self && m_written < generation) {
        co_await qCoro(this, &ApiDocsProjectsWriter::idle);
    }
}

std::optional<ApiDocsProjectsWriter::ProjectList> ApiDocsProjectsWriter::unwrittenList() const {
    if (!m_latest) {
        return std::nullopt;
    }
    return m_latest->projects;
}

ApiDocsProjectsFile::ItemList ApiDocsProjectsWriter::itemsOf(const ProjectList& projects) {
    QHash<QString, Revised> revisions;
    revisions.reserve(projects.size());
    ApiDocsProjectsFile::ItemList items;
    items.reserve(size_t(projects.size()));
    for (const ApiDocumentationProject& project : projects) {
        const auto known = m_revisions.constFind(project.id());
        const quint64 revision = known != m_revisions.constEnd() && sameValue(known->project, project)
                                     ? known->revision
                                     : ++m_lastRevision;
        revisions.insert(project.id(), {project, revision});
        items.push_back(
            {project.id(), revision, [project] { return project.toJson(); }, std::nullopt, project});
    }
    m_revisions = std::move(revisions);
    return items;
}

QCoro::Task<> ApiDocsProjectsWriter::drain() {
    m_running = true;
    QPointer<ApiDocsProjectsWriter> self(this);
    while (m_latest && m_taken < m_latest->generation) {
        const Pending taken = *m_latest;
        m_taken = taken.generation;
        try {
            QCoro::Task<> saving = m_deps.storage->saveApiDocumentationProjectItems(itemsOf(taken.projects));
            co_await std::move(saving);
        } catch (...) {
            // Nothing a caller could do: reported, and the waiters are let go.
            async::reportUnhandled(std::current_exception());
        }
        if (!self) {
            co_return;
        }
        m_written = std::max(m_written, taken.generation);
        ++m_writesDone;
        if (m_latest && m_latest->generation == taken.generation) {
            m_latest.reset();
        }
    }
    m_running = false;
    emit idle();
}

qint64 ApiDocsProjectsWriter::storedBytes(const ProjectList& projects) {
    QHash<QString, Measured> measured;
    measured.reserve(projects.size());
    qint64 total = 2 + std::max<qint64>(0, projects.size() - 1); // the brackets and the commas
    for (const ApiDocumentationProject& project : projects) {
        const auto known = m_measured.constFind(project.id());
        const qint64 bytes = known != m_measured.constEnd() && sameValue(known->project, project)
                                 ? known->bytes
                                 : apidocs::storedProjectBytes(project);
        measured.insert(project.id(), {project, bytes});
        total += bytes;
    }
    m_measured = std::move(measured);
    return total;
}

void ApiDocsProjectsWriter::noteStoredBytes(const ApiDocumentationProject& project, qint64 bytes) {
    m_measured.insert(project.id(), {project, bytes});
}

void ApiDocsProjectsWriter::adopt(const ProjectList& projects) {
    m_adopting = true;
    // The texts are made from the next turn on, once the list just read is drawn: on a single
    // core they would take the drawing's time.
    QTimer::singleShot(0, this, [this, items = itemsOf(projects)]() mutable {
        async::detach(takeSizes(m_deps.storage->primeApiDocumentationProjectItems(std::move(items))));
    });
}

QCoro::Task<> ApiDocsProjectsWriter::takeSizes(QFuture<ApiDocsProjectsFile::ProjectSizes> sizes) {
    QPointer<ApiDocsProjectsWriter> self(this);
    FileLogger* const logger = m_deps.logger;
    m_adopting = true;
    ApiDocsProjectsFile::ProjectSizes known;
    try {
        known = co_await sizes;
    } catch (...) {
        // The edits measure the projects themselves, as before a load.
        logFailure(logger, QStringLiteral("Тексты проектов не сделаны заранее"), std::current_exception());
    }
    if (!self) {
        co_return;
    }
    m_adopting = false;
    // A revision names one value: a project that still has it takes its text's bytes, unless an
    // edit measured it meanwhile.
    for (auto it = m_revisions.cbegin(); it != m_revisions.cend(); ++it) {
        const auto size = known.constFind(it->revision);
        if (size != known.cend() && !m_measured.contains(it.key())) {
            m_measured.insert(it.key(), {it->project, *size});
        }
    }
}

void ApiDocsProjectsWriter::finishNow() {
    m_delay.stop();
    if (!m_latest) {
        return;
    }
    m_deps.storage->saveApiDocumentationProjectItemsNow(itemsOf(m_latest->projects));
    m_written = m_latest->generation;
    m_taken = m_written;
    m_latest.reset();
}

} // namespace velmora
