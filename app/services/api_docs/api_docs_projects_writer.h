#pragma once
// Writes the builder's projects list without holding up the UI thread. A list handed in replaces
// the one still waiting (writes coalesce: the file always ends up holding the last list); its
// conversion to JSON runs on the projects file's thread, the protection of the credentials and the
// atomic write are the projects file's (StorageService). The last list is on the disk soon after
// the last edit, and finishNow() writes it at the end of the run. A project that did not change
// since the list before keeps its revision, so its text is not made again.

#include "models/api_docs/api_documentation_project.h"
#include "platform/time/ui_timers.h"
#include "services/api_docs/api_docs_projects_file.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

#include <chrono>
#include <optional>

namespace velmora {

class FileLogger;
class StorageService;

class ApiDocsProjectsWriter : public QObject {
    Q_OBJECT
public:
    using ProjectList = QList<ApiDocumentationProject>;

    struct Dependencies {
        StorageService* storage = nullptr;
        // How long a list waits for the next edit before its write starts.
        std::chrono::milliseconds coalesce{100};
        // The wait runs on them.
        UiTimers* timers = &UiTimers::system();
        // Where a failure of the background work goes.
        FileLogger* logger = nullptr;
    };

    explicit ApiDocsProjectsWriter(Dependencies deps, QObject* parent = nullptr);
    ~ApiDocsProjectsWriter() override;

    // Returns at once; the list is written soon, unless a newer one replaces it first.
    void submit(ProjectList projects);
    // Hands the list in and completes once the file holds it or a list handed in after it.
    QCoro::Task<> save(ProjectList projects);
    // Completes once every list handed in so far is on the disk (or overtaken).
    QCoro::Task<> flush();
    // The newest list handed in that the file may not hold yet: what a reader must see.
    std::optional<ProjectList> unwrittenList() const;
    bool isIdle() const { return !m_latest; }
    // Writes the newest unwritten list before it returns (the end of the run, no event loop).
    void finishNow();
    // Takes the list just read from the file as the one the file holds: its projects keep their
    // revisions from now on, and their texts are made in the background; the bytes of those
    // texts are what storedBytes then takes for the projects still unchanged.
    void adopt(const ProjectList& projects);
    // True once the texts the last adopt started are made (or given up).
    bool adoptionDone() const { return !m_adopting; }

    // The bytes the list would take in the file. A project measured before in the same value is
    // not measured again; the others are measured here.
    qint64 storedBytes(const ProjectList& projects);
    // The bytes of a project measured elsewhere (off the UI thread), for the next storedBytes.
    void noteStoredBytes(const ApiDocumentationProject& project, qint64 bytes);

    // Lists written since the start (tests and benchmarks).
    int writesDone() const { return m_writesDone; }

signals:
    // The file holds the newest list handed in.
    void idle();

private:
    struct Pending {
        ProjectList projects;
        quint64 generation = 0;
    };
    void startDrain();
    struct Revised {
        ApiDocumentationProject project;
        quint64 revision = 0;
    };
    QCoro::Task<> drain();
    QCoro::Task<> waitFor(quint64 generation);
    QCoro::Task<> takeSizes(QFuture<ApiDocsProjectsFile::ProjectSizes> sizes);
    // The list as the file takes it, each project with its revision.
    ApiDocsProjectsFile::ItemList itemsOf(const ProjectList& projects);

    Dependencies m_deps;
    UiDelay m_delay{*m_deps.timers, [this] { startDrain(); }};
    // The projects of the list last taken, by id, with the revision each was given.
    QHash<QString, Revised> m_revisions;
    quint64 m_lastRevision = 0;
    // The projects of the list last measured, by id, with their bytes.
    struct Measured {
        ApiDocumentationProject project;
        qint64 bytes = 0;
    };
    QHash<QString, Measured> m_measured;
    bool m_adopting = false;
    std::optional<Pending> m_latest; // the newest list not known to be on the disk
    quint64 m_generation = 0;        // of the newest list handed in
    quint64 m_taken = 0;             // of the newest list a write has started with
    quint64 m_written = 0;           // of the newest list on the disk
    bool m_running = false;
    int m_writesDone = 0;
};

} // namespace velmora
