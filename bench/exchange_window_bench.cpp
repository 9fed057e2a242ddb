// The builder's file actions in a window: a Postman collection of about 22 MB imported through
// "Импорт коллекции Postman", then the project it gave exported to OpenAPI, to Postman and as a
// project file. A probe timer on the window's thread measures the longest the window waited to
// answer during each action, beside what the same work costs when run on that thread at once.
//
//   exchange_window_bench [REQUESTS]   (28,400 requests, about 22 MB, unless told)
//   exchange_window_bench --import FILE
// The second form only imports the collection FILE and prints when its project was listed, when
// the toast came (the projects file written), and the process's memory idle and at its peak.

#include "platform/async/async.h"
#include "platform/plugins/plugins.h"
#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "screens/api_docs/api_docs_builder_actions.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "services/api_docs/api_docs_file_exchange.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"
#include "theme/theme_provider.h"
#include "theme/theme_style.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

using namespace velmora;

namespace {

// Answers every dialog with the next path, on the next turn as a real dialog would.
class AnsweringDialogs : public plugins::FileDialogs {
public:
    // Open and save draw on the same queue, so paths have to be pushed in the order the actions
    // will ask for them. The arguments are ignored.
    QCoro::Task<std::optional<QString>> openFile(QString, std::vector<plugins::FileTypeFilter>) override {
        return answer();
    }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString,
                                                 std::vector<plugins::FileTypeFilter>) override {
        return answer();
    }
    // Filled by main before an action starts; each dialog uses up one path, and an empty queue
    // gives a dialog without an answer.
    std::deque<QString> paths;

private:
    // The path is taken off the queue before the coroutine suspends, so two dialogs opened in the
    // same turn still get different paths.
    QCoro::Task<std::optional<QString>> answer() {
        std::optional<QString> path;
        if (!paths.empty()) {
            path = paths.front();
            paths.pop_front();
        }
        co_await async::nextTurn();
        co_return path;
    }
};

// Requests in folders of 100, each with headers, a query, a JSON body and a saved response.
QByteArray collection(int requests) {
    // The tail below closes the last folder as well as the list, so the text is complete JSON only
    // when at least one request has opened a folder.
    QByteArray out = R"({"info": {"name": "Витрина", "schema": )"
                     R"("https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}, "item": [)";
    for (int i = 0; i < requests; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Each hundredth request closes the folder before it and opens the next; request 0 has
        // nothing to close. With 250 requests, folders open at 0, 100 and 200 and hold 100, 100
        // and 50. The other requests only need a comma after their neighbour.
        if (i % 100 == 0) {
            out += (i ? "]}," : "") + QByteArray(R"({"name": "Раздел )") + n + R"(", "item": [)";
        } else {
            out += ',';
        }
        // i % 3 is 0 for requests 0, 3, 6 and so on, so every third is a POST and the rest are
        // GET, all with the same kind of body. The bodies are JSON held inside a JSON string,
        // which is why their quotes stay escaped in the output.
        out +=
            R"({"name": "Заказ )" + n + R"(", "request": {"method": ")" + (i % 3 ? "GET" : "POST") +
            R"(", "header": [{"key": "Accept", "value": "application/json"}, {"key": "X-Trace", "value": "t-)" +
            n + R"("}], "url": {"raw": "{{baseUrl}}/orders/)" + n +
            R"(?page=2&limit=50", "host": ["{{baseUrl}}"], "path": ["orders", ")" + n +
            R"("], "query": [{"key": "page", "value": "2"}, {"key": "limit", "value": "50"}]}, )"
            R"("description": "Возвращает заказ )" +
            n +
            R"( со всеми позициями, скидками и статусом оплаты.", "body": {"mode": "raw", )"
            R"("raw": "{\"id\": )" +
            n +
            R"(, \"items\": [{\"sku\": \"A-1\", \"count\": 2}], \"comment\": \"доставка к двери\"}", )"
            R"("options": {"raw": {"language": "json"}}}}, "response": [{"name": "OK", "code": 200, )"
            R"("body": "{\"id\": )" +
            n + R"(, \"status\": \"paid\"}"}]})";
    }
    // Closes the last folder and the list, then defines the baseUrl that the URLs above refer to
    // as {{baseUrl}}.
    out += R"(]}], "variable": [{"key": "baseUrl", "value": "https://shop.example.test"}]})";
    return out;
}

// Both figures count from just before the action starts: totalMs until done() holds, longestMs the
// worst gap between ticks in that span.
struct Waits {
    double totalMs = 0;
    double longestMs = 0;
};

// Runs the action and the event loop until done() holds; the probe ticks every 5 ms and keeps
// the longest gap between two ticks.
Waits measure(const std::function<void()>& start, const std::function<bool()>& done) {
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer probe;
    probe.setInterval(5);
    // The timer fires on the thread that runs the window, so work that holds this thread delays
    // the tick. An 80 ms block shows up as a gap of 80 ms or a little more; an idle loop gives
    // gaps near 5 ms.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });
    // Both clocks run before start() is called, so whatever the action does before it first
    // returns to the event loop is counted too.
    clock.start();
    sinceTick.start();
    probe.start();
    start();
    // There is no time limit here: done() has to come true in the end. processEvents returns when
    // nothing is pending, so done() is polled continuously.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The stretch since the last tick counts as well; otherwise a block that ends just as done()
    // comes true would be missed.
    longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    return {double(clock.nsecsElapsed()) / 1e6, longest};
}

// The process's resident memory now and at its peak, in MB.
struct Memory {
    double nowMb = 0;
    double peakMb = 0;
};
// Reads Linux's /proc; where the file can't be opened, both figures stay 0.
Memory memory() {
    Memory out;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            // Both labels are six characters long, so mid(6) leaves the number and its unit:
            // "VmRSS:  204800 kB" gives 204800, divided by 1024 is 200. The result is in MB in
            // spite of the lambda's name.
            const auto kb = [&line] { return line.mid(6).trimmed().split(' ').first().toDouble() / 1024; };
            if (line.startsWith("VmRSS:")) {
                out.nowMb = kb();
            } else if (line.startsWith("VmHWM:")) {
                out.peakMb = kb();
            }
        }
    }
    return out;
}

// The baseline for a row: the work runs to its end in one call, with no event loop turning
// meanwhile, so its whole time is time the window could not have answered.
double onTheThread(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    // The platform plugin is chosen while QApplication is constructed, so this has to come first.
    // A value already set is kept, which lets the bench run in a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const bool importOnly = argc > 2 && std::strcmp(argv[1], "--import") == 0;
    const int requests = argc > 1 && !importOnly ? std::atoi(argv[1]) : 28400;
    // Holds the generated collection, the store's files and the exports, and is deleted with them
    // when main returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    const QString input =
        importOnly ? QString::fromLocal8Bit(argv[2]) : folder.filePath(QStringLiteral("collection.json"));
    if (!importOnly) {
        // The file is closed at the end of this block, before any import opens it.
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(collection(requests)) < 0) {
            return 1;
        }
        std::printf("collection: %d requests, %.1f MB\n", requests, double(QFileInfo(input).size()) / 1e6);
    }

    // Each object below keeps pointers to ones declared above it, so the order matters: locals are
    // destroyed in reverse, and the writer goes before the storage it writes through.
    MemoryPreferences preferences;
    MemorySecureStore secure;
    JsonFileStore files(folder.path());
    SecureStorageService secrets{{&secure, {}}};
    StorageService storage(StorageService::Dependencies{&files, &secrets});
    storage.initWith(&preferences);
    ApiDocsProjectsWriter writer({&storage});

    ThemeProvider theme({}, [] { return false; });
    AppTheme::install(&theme);
    OverlayHost host;
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {&storage, &writer};
    auto* screen = new ApiDocsBuilderScreen(std::move(deps));
    AnsweringDialogs dialogs;
    ApiDocsBuilderActions actions;
    // Shared because main starts the actions through this pointer after the screen has taken its
    // own copy with setActions.
    auto exchange = std::make_shared<ApiDocsExchangeActions>(screen, dialogs);
    actions.exchange = exchange;
    screen->setActions(std::move(actions));
    host.setPage(screen);
    host.resize(1400, 900);
    host.show();
    // The first load has to be over before anything is measured, or its work would be counted in
    // the first action.
    while (screen->controller()->isLoading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // Marks the end of each measured action. It only asks whether a toast exists, so the toasts
    // must be cleared between actions; one left over would end the next measurement at once.
    const auto toastShown = [&] { return !host.toasts().toasts().isEmpty(); };
    const auto clearToasts = [&] {
        // The list is read afresh on each pass, as a dismissal changes which toast is first.
        while (!host.toasts().toasts().isEmpty()) {
            host.toasts().dismiss(host.toasts().toasts().first().id);
        }
    };
    // The goal is only printed beside the figure; a longer wait does not change the exit code.
    const auto row = [](const char* what, const Waits& w, double before) {
        std::printf("%-28s %7.0f ms, the window's longest wait %6.1f ms (goal <= 250 ms); "
                    "on the window's thread at once: %7.0f ms\n",
                    what, w.totalMs, w.longestMs, before);
    };

    if (importOnly) {
        // Taken with the window shown and the projects loaded, so the difference from the peak is
        // what the import adds.
        const Memory idle = memory();
        double listedMs = 0;
        QElapsedTimer clock;
        clock.start();
        dialogs.paths.push_back(input);
        const Waits imported = measure([&] { exchange->importPostman(); },
                                       [&] {
                                           // 0 stands for "not listed yet", so only the first
                                           // sight of a project is kept. This relies on the list
                                           // being empty at the start, which a fresh folder gives.
                                           // The time is as fine as one pass of the event loop.
                                           if (listedMs == 0 && !screen->controller()->projects().isEmpty()) {
                                               listedMs = double(clock.nsecsElapsed()) / 1e6;
                                           }
                                           return toastShown();
                                       });
        // The peak is the kernel's high-water mark for the process's whole life, start-up
        // included.
        const Memory after = memory();
        std::printf("%s: %.1f MB; listed after %.0f ms, toast after %.0f ms, the window's longest wait "
                    "%.1f ms; memory idle %.0f MB, peak %.0f MB\n",
                    qPrintable(QFileInfo(input).fileName()), double(QFileInfo(input).size()) / 1e6, listedMs,
                    imported.totalMs, imported.longestMs, idle.nowMb, after.peakMb);
        std::printf("  toast: %s\n", host.toasts().toasts().first().message.toUtf8().constData());
        // The writer goes first because it saves through the storage, which uses this file store.
        // Both finish before the temporary folder is deleted.
        writer.finishNow();
        files.finishPendingWork();
        return 0;
    }

    // Only the time is kept; the imported project is dropped and the screen doesn't see it.
    const double importBefore = onTheThread([&] { importPostmanFileAt(input); });
    dialogs.paths.push_back(input);
    const Waits imported = measure([&] { exchange->importPostman(); }, toastShown);
    row("Postman import", imported, importBefore);
    std::printf("  toast: %s\n", host.toasts().toasts().first().message.toUtf8().constData());
    clearToasts();

    // Relies on the import having selected its project. The copy keeps the direct exports on the
    // same data whatever the screen does later.
    const ApiDocumentationProject project = *screen->controller()->selectedProject();
    // The same export in two forms: kind for the direct call, start for the action in the window.
    struct Export {
        const char* what;
        ExportKind kind;
        void (ApiDocsExchangeActions::*start)() const;
    };
    const Export exports[] = {
        {"OpenAPI export", ExportKind::openApi, &ApiDocsExchangeActions::exportOpenApi},
        {"Postman export", ExportKind::postmanCollection, &ApiDocsExchangeActions::exportPostman},
        {"project file export", ExportKind::projectFile, &ApiDocsExchangeActions::exportProject},
    };
    for (const Export& e : exports) {
        // Each export overwrites the same file. The project file has to stay last in the list
        // above, since the import below reads what the loop leaves here.
        const QString out = folder.filePath(QStringLiteral("out.json"));
        const double before = onTheThread([&] { exportProject(e.kind, project, out); });
        dialogs.paths.push_back(out);
        // shared_ptr has no ->* operator, hence get().
        const Waits w = measure([&] { (exchange.get()->*e.start)(); }, toastShown);
        row(e.what, w, before);
        clearToasts();
    }

    const QString projectFile = folder.filePath(QStringLiteral("out.json"));
    const double before = onTheThread([&] { importProjectFileAt(projectFile); });
    dialogs.paths.push_back(projectFile);
    const Waits w = measure([&] { exchange->importProject(); }, toastShown);
    row("project file import", w, before);
    writer.finishNow();
    files.finishPendingWork();
    return 0;
}
