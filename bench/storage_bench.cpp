// The documentation projects file at a size users reach: 200 projects of 50 requests each, with
// bearer tokens, request passwords and API keys that the file holds protected. Times the load and
// the save through the storage service, shows that saving an unchanged list writes nothing (write
// counter, inode and modification time of the file), and measures the peak memory of a process
// that loads the file once and saves it once. The builder's open and its edits are printed beside
// node reading and parsing the same file, and so are the opens of files of other shapes.
//
//   storage_bench --peak <phase> <folder>   one phase in a fresh process (the parent runs these)

#include "components/api_docs/api_docs_item_list.h"
#include "controllers/api_docs_builder_controller.h"
#include "models/api_docs/api_documentation_project.h"
#include "platform/async/async.h"
#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "services/api_docs/api_docs_projects_file.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/storage/credential_protector.h"
#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"
#include "theme/theme_provider.h"
#include "theme/theme_style.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace velmora;

namespace {

constexpr int kProjects = 200;
constexpr int kRequestsPerProject = 50;
const char* kKeyFile = "credential_key.txt";

// A text of about the size given, of Russian words and a number that makes it its own.
std::string longText(const std::string& n, size_t bytes) {
    std::string out = "Заказ " + n + ": ";
    while (out.size() < bytes) {
        out += "позиция, статус оплаты, адрес доставки и комментарий покупателя; ";
    }
    return out;
}

// A request; with bigText, its description and its JSON body are texts of that many bytes.
Json sampleRequest(int p, int r, size_t bigText = 0) {
    const std::string n = std::to_string(p) + "_" + std::to_string(r);
    Json fields = Json::array();
    for (int f = 0; f < 3; ++f) {
        fields.push_back({{"id", n + "_" + std::to_string(f) + "_field"},
                          {"name", "поле_" + std::to_string(f)},
                          {"type", f % 2 ? "string" : "integer"},
                          {"required", f == 0},
                          {"example", "пример " + n}});
    }
    Json auth = {{"type", "none"}};
    if (r % 5 == 0) {
        auth = {{"type", "basic"}, {"username", "user" + n}, {"password", "pw-" + n}};
    } else if (r % 7 == 0) {
        auth = {{"type", "apiKey"}, {"apiKey", "key-" + n}, {"apiKeyName", "X-API-Key"}};
    }
    Json request = {
        {"id", "17400000000" + n + "_request"},
        {"group", "Группа " + std::to_string(r % 5)},
        {"name", "Запрос № " + n},
        {"description", "Возвращает заказ " + n + " со всеми позициями и статусом оплаты."},
        {"method", r % 3 ? "GET" : "POST"},
        {"path", "/orders/{id}/items/" + std::to_string(r)},
        {"bodyMode", r % 3 ? "none" : "json"},
        {"headers", Json::array({{{"key", "Accept"}, {"value", "application/json"}, {"enabled", true}}})},
        {"pathParams", Json::array({{{"id", n + "_param"},
                                     {"name", "id"},
                                     {"type", "integer"},
                                     {"required", true},
                                     {"example", "42"}}})},
        {"bodyFields", fields},
        {"requestBody", r % 3 ? "" : "{\n  \"id\": " + std::to_string(r) + "\n}"},
        {"responses", Json::array({{{"id", n + "_response"},
                                    {"statusCode", 200},
                                    {"description", "Успешный ответ"},
                                    {"bodyExample", "{\"id\": 42, \"status\": \"paid\"}"}}})},
        {"useProjectAuth", r % 5 != 0 && r % 7 != 0},
        {"authConfig", auth}};
    if (bigText > 0) {
        request["description"] = longText(n, bigText);
        request["bodyMode"] = "json";
        request["requestBody"] = "{\n  \"items\": \"" + longText(n, bigText) + "\"\n}";
    }
    return request;
}

QList<ApiDocumentationProject> sampleProjects(int projects = kProjects,
                                              int requestsEach = kRequestsPerProject, size_t bigText = 0) {
    QList<ApiDocumentationProject> out;
    for (int p = 0; p < projects; ++p) {
        Json requests = Json::array();
        for (int r = 0; r < requestsEach; ++r) {
            requests.push_back(sampleRequest(p, r, bigText));
        }
        const std::string n = std::to_string(p);
        out.append(ApiDocumentationProject::fromJson(
            {{"schemaVersion", 1},
             {"id", "17400000" + n + "_project"},
             {"name", "Проект " + n},
             {"description", "Сервис заказов, версия " + n},
             {"baseUrl", "https://api" + n + ".example.test"},
             {"authConfig",
              {{"type", "bearer"}, {"token", "tok-" + n + "-eyJhbGciOiJIUzI1NiJ9.payload.signature"}}},
             {"collections", Json::array({"Группа 0", "Группа 1", "Группа 2", "Группа 3", "Группа 4"})},
             {"requests", requests},
             {"createdAt", "2025-03-01T14:05:09.123456"},
             {"updatedAt", "2025-03-02T08:00:00.000Z"}}));
    }
    return out;
}

// The storage of the process: the data folder given, preferences and the keyring in memory.
struct Storage {
    MemoryPreferences preferences;
    MemorySecureStore secure;
    JsonFileStore files;
    SecureStorageService secrets{{&secure, {}}};
    std::unique_ptr<StorageService> service;

    explicit Storage(const QString& base) : files(base) { newRun(); }
    // A new run's view of the file: no cached hash, sealed values or key.
    StorageService& newRun() {
        files.finishPendingWork();
        service = std::make_unique<StorageService>(StorageService::Dependencies{&files, &secrets});
        service->initWith(&preferences);
        return *service;
    }
    // The key that sealed the file, for a process that did not write it.
    void loadKey(const QString& base) {
        QFile file(base + QLatin1Char('/') + QLatin1String(kKeyFile));
        if (file.open(QIODevice::ReadOnly)) {
            QCoro::waitFor(secure.write(QString::fromLatin1(CredentialProtector::kKeySecret),
                                        QString::fromLatin1(file.readAll())));
        }
    }
    bool saveKey(const QString& base) {
        QFile file(base + QLatin1Char('/') + QLatin1String(kKeyFile));
        const auto key = QCoro::waitFor(secure.read(QString::fromLatin1(CredentialProtector::kKeySecret)));
        return key && file.open(QIODevice::WriteOnly) && file.write(key->toLatin1()) > 0;
    }
};

QString& baseFolder() {
    static QString folder;
    return folder;
}

// The storage the benchmarks run on.
Storage*& current() {
    static Storage* storage = nullptr;
    return storage;
}

QString projectsPath() {
    return baseFolder() + QStringLiteral("/data/") + QLatin1String(ApiDocsProjectsFile::kFileName);
}

// A new run's view of the file: no cached hash, sealed values or key.
QList<ApiDocumentationProject> loadAsNewRun() {
    return QCoro::waitFor(current()->newRun().getApiDocumentationProjects());
}

void BM_LoadProjectsFile(benchmark::State& state) {
    qsizetype requests = 0;
    for (auto _ : state) {
        const auto list = loadAsNewRun();
        requests = 0;
        for (const auto& project : list) {
            requests += project.requests().size();
        }
        benchmark::DoNotOptimize(requests);
    }
    state.counters["requests"] = double(requests);
    state.SetBytesProcessed(state.iterations() * QFileInfo(projectsPath()).size());
}
BENCHMARK(BM_LoadProjectsFile)->Unit(benchmark::kMillisecond);

void BM_SaveUnchangedProjects(benchmark::State& state) {
    const auto list = loadAsNewRun();
    Storage& storage = *current();
    const int before = storage.files.writeCount();
    for (auto _ : state) {
        QCoro::waitFor(storage.service->saveApiDocumentationProjects(list));
    }
    state.counters["disk_writes"] = double(storage.files.writeCount() - before);
}
BENCHMARK(BM_SaveUnchangedProjects)->Unit(benchmark::kMillisecond);

// The part of a save that is the model's own: the projects to their JSON objects.
void BM_ProjectsToJson(benchmark::State& state) {
    const auto list = loadAsNewRun();
    for (auto _ : state) {
        std::vector<Json> items;
        items.reserve(size_t(list.size()));
        for (const auto& project : list) {
            items.push_back(project.toJson());
        }
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_ProjectsToJson)->Unit(benchmark::kMillisecond);

// One request renamed before each save: the file is written every time.
void BM_SaveEditedProjects(benchmark::State& state) {
    auto list = loadAsNewRun();
    Storage& storage = *current();
    static int edits = 0;
    const int before = storage.files.writeCount();
    for (auto _ : state) {
        state.PauseTiming();
        QList<ApiRequestDefinition> requests = list[0].requests();
        requests[0] =
            requests[0].copyWith([&](auto& f) { f.name = QStringLiteral("Запрос, правка %1").arg(++edits); });
        list[0] = list[0].copyWith([&](auto& f) { f.requests = requests; });
        state.ResumeTiming();
        QCoro::waitFor(storage.service->saveApiDocumentationProjects(list));
    }
    state.counters["disk_writes"] = double(storage.files.writeCount() - before);
    state.SetBytesProcessed(state.iterations() * QFileInfo(projectsPath()).size());
}
BENCHMARK(BM_SaveEditedProjects)->Unit(benchmark::kMillisecond);

// The high-water mark of this process image (getrusage's figure would carry the parent's over
// the exec of a child).
double peakResidentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
    }
    return 0;
}

// In a fresh process: "start" only opens the storage, "load" reads the file once, "load+save"
// reads it and saves the list back unchanged. Prints the peak and the writes made.
int runPeakPhase(const QString& phase, const QString& base) {
    Storage storage(base);
    storage.loadKey(base);
    const int writes = storage.files.writeCount();
    if (phase != QLatin1String("start")) {
        const auto list = QCoro::waitFor(storage.service->getApiDocumentationProjects());
        if (list.size() != kProjects) {
            std::fprintf(stderr, "read %d projects\n", int(list.size()));
            return 1;
        }
        if (phase == QLatin1String("load+save")) {
            QCoro::waitFor(storage.service->saveApiDocumentationProjects(list));
        }
    }
    storage.files.finishPendingWork();
    std::printf("%.1f %d\n", peakResidentMb(), storage.files.writeCount() - writes);
    return 0;
}

struct FileStamp {
    ino_t inode = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileStamp stampOf(const QString& path) {
    struct stat st {};
    FileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        stamp.inode = st.st_ino;
        stamp.modified = st.st_mtim;
    }
    return stamp;
}

// What a fresh process of each phase peaks at, from the file the benchmarks left; then what the
// load adds to a process that only opened the storage, against the file's size.
void reportPeaks(const QString& program) {
    double startMb = 0;
    double loadMb = 0;
    for (const char* phase : {"start", "load", "load+save"}) {
        QProcess child;
        child.start(program, {QStringLiteral("--peak"), QString::fromLatin1(phase), baseFolder()});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            std::fprintf(stderr, "peak phase %s failed: %s\n", phase,
                         child.readAllStandardError().constData());
            continue;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        std::printf("peak resident memory, %-9s %8s MB (disk writes: %s)\n", phase,
                    figures.value(0).constData(), figures.value(1).constData());
        if (std::strcmp(phase, "start") == 0) {
            startMb = figures.value(0).toDouble();
        } else if (std::strcmp(phase, "load") == 0) {
            loadMb = figures.value(0).toDouble();
        }
    }
    const double fileMb = double(QFileInfo(projectsPath()).size()) / (1024.0 * 1024.0);
    if (startMb > 0 && loadMb > 0 && fileMb > 0) {
        const double ratio = (loadMb - startMb) / fileMb;
        std::printf("memory the load adds: %.1f MB = %.2fx the file's %.1f MB (goal <= 3x) %s\n",
                    loadMb - startMb, ratio, fileMb, ratio <= 3 ? "met" : "MISSED");
    }
}

// Runs the event loop until the condition holds (at most the limit); false when it did not. It
// waits for events as the program's loop does: a loop that spins would take the one core of a
// pinned run from the threads it waits for.
bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
    QElapsedTimer t;
    t.start();
    QTimer tick; // the condition is looked at again at least this often
    tick.start(5);
    while (!done()) {
        if (t.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The peer in the same run: node reading the file and parsing it (bench/js/projects-file-peer.js);
// none when node is not there.
double nodeReadAndParseMs(const QString& path = projectsPath()) {
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(VELMORA_SOURCE_DIR "/bench/js/projects-file-peer.js"),
                                        path, QStringLiteral("5")});
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        return 0;
    }
    const Json figures = parseJson(node.readAllStandardOutput().trimmed().toStdString());
    return figures.value("medianMs", 0.0);
}

void reportSectionOpen(double nodeMs);

void reportBuilder(Storage& storage) {
    const double nodeMs = nodeReadAndParseMs();
    std::printf("peer: node reading and parsing the file (JSON.parse): %.0f ms\n", nodeMs);
    ApiDocsProjectsWriter writer({storage.service.get()});
    ApiDocsBuilderController controller(
        ApiDocsBuilderController::Dependencies{{storage.service.get(), &writer}});
    QCoro::waitFor(controller.loadProjects());
    // A user opens a request first: by then the texts of the list just read are made.
    spinUntil([&] { return writer.adoptionDone(); });
    // What the first edit's size check cost while it measured every project itself.
    QElapsedTimer measuring;
    measuring.start();
    ApiDocsProjectsWriter({storage.service.get()}).storedBytes(controller.projects());
    const double measureAllMs = double(measuring.nsecsElapsed()) / 1e6;
    controller.selectProject(0);
    controller.selectGroup(controller.projects()[0].requests()[0].group());
    controller.openRequest(controller.requestsInSelectedGroup()[0]);
    std::vector<double> edits;
    QElapsedTimer clock;
    QString lastName;
    for (int i = 1; i <= 20; ++i) {
        const auto open = *controller.selectedRequest();
        lastName = QStringLiteral("Запрос, быстрая правка %1").arg(i);
        const auto edited = open.copyWith([&](auto& f) { f.name = lastName; });
        clock.start();
        // The task runs up to its wait for the disk; what follows happens off the UI thread.
        QCoro::Task<> task = controller.updateRequest(edited);
        edits.push_back(double(clock.nsecsElapsed()) / 1e6);
        async::detach(std::move(task));
    }
    clock.start();
    const bool written = spinUntil([&] { return writer.isIdle(); });
    const double toDisk = double(clock.nsecsElapsed()) / 1e6;
    storage.files.finishPendingWork();
    // Read back by a storage of its own: the writer and the screen below keep this one.
    Storage other(baseFolder());
    other.loadKey(baseFolder());
    const auto reread = QCoro::waitFor(other.service->getApiDocumentationProjects());
    bool holdsLast = false;
    const ApiDocumentationProject first = reread.value(0); // a temporary's list would dangle in the loop
    for (const auto& r : first.requests()) {
        holdsLast = holdsLast || r.name() == lastName;
    }
    const double firstEdit = edits.front();
    std::sort(edits.begin() + 1, edits.end());
    std::printf("builder edit on the UI thread: first %.2f ms, later median %.2f ms, worst %.2f ms "
                "(goal <= 16 ms each)\n",
                firstEdit, edits[1 + (edits.size() - 1) / 2], edits.back());
    std::printf("  the size check measuring every project, as the first edit did before: %.1f ms\n",
                measureAllMs);
    std::printf("file on disk after the last of 20 rapid edits: %.0f ms (goal <= 1000 ms), %s, %d writes\n",
                toDisk, written && holdsLast ? "holds the last list" : "DOES NOT hold the last list",
                writer.writesDone());

    reportSectionOpen(nodeMs);
}

// Opening the section as the program does: its page is made in a window already shown and styled,
// on a storage of a new run and with the builder's actions (so each row shows its menu); it reads
// the file and draws the projects list, and makes the rest of the rows in the turns after. The
// first open in the process, then the median of later ones, when the program has made the fonts
// and styles they use.
void reportFlatCollection(QVBoxLayout& page);

// When the list of the given name first paints its rows, and how many of them were in view.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock, QString listName = QStringLiteral("apiDocsProjectList"))
        : m_clock(clock), m_listName(std::move(listName)) {}
    double at = 0;
    qsizetype rows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at == 0 && event->type() == QEvent::Paint && watched->parent() &&
            watched->parent()->objectName() == m_listName) {
            auto* list = qobject_cast<ApiDocsItemList*>(watched->parent());
            if (list && list->listModel()->rowCount() > 0) {
                at = double(m_clock.nsecsElapsed()) / 1e6;
                rows = rowsInView(*list);
            }
        }
        return false;
    }

private:
    static qsizetype rowsInView(const ApiDocsItemList& list) {
        qsizetype n = 0;
        const QRect view = list.viewport()->rect();
        // Below the gap above the first row shown.
        const int top = list.indexAt(QPoint(view.center().x(), view.top() + list.spacing() + 1)).row();
        for (int r = top; r >= 0 && r < list.listModel()->rowCount(); ++r) {
            if (!list.visualRect(list.listModel()->index(r)).intersects(view)) {
                break;
            }
            ++n;
        }
        return n;
    }

    const QElapsedTimer& m_clock;
    const QString m_listName;
};

void reportSectionOpen(double nodeMs) {
    ThemeProvider theme({}, [] { return false; });
    AppTheme::install(&theme);
    QWidget window;
    auto* page = new QVBoxLayout(&window);
    page->setContentsMargins(0, 0, 0, 0);
    window.resize(1400, 900);
    window.show();
    spinUntil([&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); }, 5000);
    struct Open {
        double loaded = 0, drawn = 0, whole = 0;
        qsizetype rowsDrawn = 0;
    };
    const auto open = [&] {
        Storage storage(baseFolder());
        storage.loadKey(baseFolder());
        ApiDocsProjectsWriter writer({storage.service.get()});
        Open out;
        QElapsedTimer clock;
        clock.start();
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage.service.get(), &writer};
        auto* screen = new ApiDocsBuilderScreen(std::move(deps));
        ApiDocsBuilderActions actions;
        actions.entities =
            std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen, nullptr});
        screen->setActions(std::move(actions));
        page->addWidget(screen);
        // Drawn: the window paints a project row on the screen.
        FirstPaint painted(clock);
        qApp->installEventFilter(&painted);
        spinUntil([&] { return !screen->controller()->isLoading(); });
        out.loaded = double(clock.nsecsElapsed()) / 1e6;
        spinUntil([&] { return painted.at > 0; });
        qApp->removeEventFilter(&painted);
        out.drawn = painted.at;
        out.rowsDrawn = painted.rows;
        spinUntil([&] {
            return screen->projectList() && screen->projectList()->listModel()->rowCount() >= kProjects;
        });
        out.whole = double(clock.nsecsElapsed()) / 1e6;
        delete screen; // before the storage it reads
        return out;
    };
    const Open first = open();
    std::vector<Open> later;
    for (int i = 0; i < 5; ++i) {
        later.push_back(open());
    }
    std::sort(later.begin(), later.end(), [](const Open& a, const Open& b) { return a.drawn < b.drawn; });
    const Open median = later[later.size() / 2];
    for (const auto& [name, o] : {std::pair{"first open", first}, std::pair{"later opens, median", median}}) {
        std::printf(
            "opening the builder section (%s window), %s: list loaded %.0f ms, first list drawn %.0f ms "
            "(%d rows in view then), all %d rows in the list %.0f ms; node's read and parse %.0f ms: %.2fx "
            "node "
            "(goal >= 1.0x)\n",
            qPrintable(QGuiApplication::platformName()), name, o.loaded, o.drawn, int(o.rowsDrawn), kProjects,
            o.whole, nodeMs, o.drawn > 0 ? nodeMs / o.drawn : 0.0);
    }
    reportFlatCollection(*page);
}

// A flat collection (a Postman import without folders): one collection of thousands of requests,
// opened in the builder's window, to its first rows on the screen, then a scroll to its end.
void reportFlatCollection(QVBoxLayout& page) {
    for (const int count : {3000, 200000}) {
        QTemporaryDir folder;
        Storage storage(folder.path());
        Json requests = Json::array();
        for (int r = 0; r < count; ++r) {
            const std::string n = std::to_string(r);
            requests.push_back(
                {{"id", "r" + n}, {"name", "Запрос " + n}, {"method", "GET"}, {"path", "/items/" + n}});
        }
        QCoro::waitFor(storage.service->saveApiDocumentationProjects({ApiDocumentationProject::fromJson(
            {{"id", "flat"}, {"name", "Плоская"}, {"requests", requests}})}));
        storage.files.finishPendingWork();
        ApiDocsProjectsWriter writer({storage.service.get()});
        ApiDocsBuilderScreen::Dependencies deps;
        deps.controller.repository = {storage.service.get(), &writer};
        auto* screen = new ApiDocsBuilderScreen(std::move(deps));
        page.addWidget(screen);
        spinUntil([&] { return !screen->controller()->isLoading(); });
        screen->controller()->selectProject(0);
        const QString group = screen->controller()->availableGroupsForSelectedProject().value(0);
        QElapsedTimer clock;
        qsizetype inView = 0;
        const auto drawn = [&](const std::function<void()>& step) {
            clock.start();
            FirstPaint painted(clock, QStringLiteral("apiDocsRequests"));
            qApp->installEventFilter(&painted);
            step();
            spinUntil([&] { return painted.at > 0; });
            qApp->removeEventFilter(&painted);
            inView = painted.rows;
            return painted.at;
        };
        const double opened = drawn([&] { screen->controller()->selectGroup(group); });
        const qsizetype first = inView;
        ApiDocsItemList* list = screen->requestList();
        const double end = list ? drawn([&] {
            list->setFocus();
            list->setCurrentIndex(list->listModel()->index(count - 1));
            list->scrollToBottom();
        })
                                : 0;
        const bool atEnd = list && list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
        std::printf(
            "a flat collection of %d requests opened in the builder: its first %d rows drawn %.0f ms, "
            "a scroll to its end drawn %.0f ms (%s, no paging button)\n",
            count, int(first), opened, end, atEnd ? "at the last row" : "NOT at the end");
        delete screen; // before the storage it reads
    }
}

// The open of files of other shapes beside node's read and parse of each: a few small projects, and
// a few requests whose descriptions and bodies are long texts. Each is opened as a new run would,
// the median of several opens.
void reportShapes() {
    struct Shape {
        const char* name;
        int projects;
        int requests;
        size_t bigText;
    };
    for (const Shape shape : {Shape{"a few small projects (3 x 5 requests)", 3, 5, 0},
                              Shape{"few large requests (4 x 3, 256 KB texts each)", 4, 3, 256 * 1024}}) {
        QTemporaryDir folder;
        Storage storage(folder.path());
        QCoro::waitFor(storage.service->saveApiDocumentationProjects(
            sampleProjects(shape.projects, shape.requests, shape.bigText)));
        storage.files.finishPendingWork();
        const QString path =
            folder.path() + QStringLiteral("/data/") + QLatin1String(ApiDocsProjectsFile::kFileName);
        std::vector<double> opens;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer clock;
            clock.start();
            const auto list = QCoro::waitFor(storage.newRun().getApiDocumentationProjects());
            opens.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (list.size() != shape.projects) {
                std::printf("shape %s: read %d projects\n", shape.name, int(list.size()));
            }
        }
        std::sort(opens.begin(), opens.end());
        const double openMs = opens[opens.size() / 2];
        const double nodeMs = nodeReadAndParseMs(path);
        std::printf("file of %s, %.1f MB: open %.2f ms, node's read and parse %.2f ms: %.2fx node\n",
                    shape.name, double(QFileInfo(path).size()) / 1e6, openMs, nodeMs,
                    openMs > 0 ? nodeMs / openMs : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        return runPeakPhase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    baseFolder() = folder.path();
    Storage storage(folder.path());
    current() = &storage;
    QCoro::waitFor(storage.service->saveApiDocumentationProjects(sampleProjects()));
    storage.files.finishPendingWork();
    if (!storage.saveKey(folder.path())) {
        std::fprintf(stderr, "the sample file was not written\n");
        return 1;
    }
    std::printf("projects file: %d projects x %d requests, %.1f MB\n", kProjects, kRequestsPerProject,
                QFileInfo(projectsPath()).size() / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    storage.files.finishPendingWork();

    // The proof that an unchanged list costs no disk write, as a new run would see it.
    const auto list = loadAsNewRun();
    const FileStamp before = stampOf(projectsPath());
    const int writes = storage.files.writeCount();
    QCoro::waitFor(storage.service->saveApiDocumentationProjects(list));
    storage.files.finishPendingWork();
    const bool untouched = stampOf(projectsPath()) == before && storage.files.writeCount() == writes;
    std::printf("save of the unchanged list: %d disk writes, inode and modification time %s\n",
                storage.files.writeCount() - writes, untouched ? "unchanged" : "CHANGED");

    reportBuilder(storage);
    reportShapes();
    reportPeaks(QCoreApplication::applicationFilePath());
    std::printf("peak resident memory of this process: %.1f MB\n", peakResidentMb());
    return untouched ? 0 : 1;
}
