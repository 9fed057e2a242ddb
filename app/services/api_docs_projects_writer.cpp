/*
 * Turns bursts of edits to the projects list into few writes: submit() keeps only the newest list
 * under a rising generation number, and drain() converts that list on a worker and hands it to
 * storage until nothing newer is left. waitFor() compares the caller's generation with m_written,
 * which also moves on after a failed write, and sleeps on idle in between. finishNow() replaces
 * the waiting with one synchronous write of the list still held.
 */
#include "services/api_docs_projects_writer.h"

#include "platform/async/async.h"
#include "platform/async/background.h"
#include "services/storage_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <vector>

namespace velmora {

namespace {

std::vector<Json> toJsonList(const ApiDocsProjectsWriter::ProjectList& projects) {
    std::vector<Json> items;
    items.reserve(size_t(projects.size()));
    for (const ApiDocumentationProject& project : projects) {
        items.push_back(project.toJson());
    }
    return items;
}

} // namespace

ApiDocsProjectsWriter::ApiDocsProjectsWriter(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {
    m_converter.setMaxThreadCount(1);
}

void ApiDocsProjectsWriter::startDrain() {
    if (!m_running) {
        async::detach(drain());
    }
}

ApiDocsProjectsWriter::~ApiDocsProjectsWriter() {
    m_converter.waitForDone();
}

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
    // submit() has just raised m_generation and nothing suspends in between, so this is the number
    // of this very list.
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

QCoro::Task<> ApiDocsProjectsWriter::drain() {
    m_running = true;
    QPointer<ApiDocsProjectsWriter> self(this);
    while (m_latest && m_taken < m_latest->generation) {
        // A copy, because submit() may replace m_latest during the awaits below. Say list 1 is
        // taken and list 2 arrives while it is written: m_written becomes 1, m_latest keeps list
        // 2, and the loop runs again since 1 < 2.
        const Pending taken = *m_latest;
        m_taken = taken.generation;
        try {
            QFuture<std::vector<Json>> converting = async::runOn<std::vector<Json>>(
                m_converter, [projects = taken.projects] { return toJsonList(projects); });
            std::vector<Json> items = co_await converting;
            if (!self) {
                co_return;
            }
            co_await m_deps.storage->saveApiDocumentationProjectsJson(std::move(items));
        } catch (...) {
            // Nothing a caller could do: reported, and the waiters are let go.
            async::reportUnhandled(std::current_exception());
        }
        if (!self) {
            co_return;
        }
        // The max matters when finishNow() wrote a newer list during the await: m_written must not
        // fall back to the older number.
        m_written = std::max(m_written, taken.generation);
        ++m_writesDone;
        if (m_latest && m_latest->generation == taken.generation) {
            m_latest.reset();
        }
    }
    // Cleared before the signal, so that a listener which submits from idle starts a new wait.
    m_running = false;
    emit idle();
}

void ApiDocsProjectsWriter::finishNow() {
    m_delay.stop();
    m_converter.waitForDone();
    if (!m_latest) {
        return;
    }
    m_deps.storage->saveApiDocumentationProjectsJsonNow(toJsonList(m_latest->projects));
    m_written = m_latest->generation;
    m_taken = m_written;
    m_latest.reset();
}

} // namespace velmora
