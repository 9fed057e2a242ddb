// Serves a mock project file ("faker_project.json" format) on 127.0.0.1 with the mock engine:
//   velmora-mock-serve --project FILE --port N [--paths plan|owner|pool]
// Prints "listening on 127.0.0.1:<port>" once ready (port 0 picks a free one) and one line per
// request on standard error.

#include "models/faker/faker_models.h"
#include "platform/time/ui_timers.h"
#include "services/faker/faker_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora;

namespace {
int g_stopPipe[2] = {-1, -1};
constexpr std::chrono::milliseconds kFlushEvery{100};
} // namespace

int main(int argc, char** argv) {
    // Qt's own poll loop rather than GLib's: a headless server needs nothing of GLib, and GLib's
    // socket notifiers cost about a quarter of the time of a small answer.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("project"), QStringLiteral("Mock project file."), QStringLiteral("FILE")});
    cli.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                   QStringLiteral("N"), QStringLiteral("3000")});
    // For measurements: every request on the server's thread, or every one on the pool.
    cli.addOption(
        {QStringLiteral("paths"),
         QStringLiteral("Where requests are answered: plan (as each route's plan says), owner or pool."),
         QStringLiteral("WHERE"), QStringLiteral("plan")});
    cli.process(app);

    QFile file(cli.value(QStringLiteral("project")));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qUtf8Printable(file.fileName()),
                     qUtf8Printable(file.errorString()));
        return 2;
    }
    const auto json = tryParseJson(std::string_view(file.readAll().toStdString()));
    if (!json || !json->is_object()) {
        std::fprintf(stderr, "%s is not a JSON object\n", qUtf8Printable(file.fileName()));
        return 2;
    }
    const FakerProject project = FakerProject::fromJson(*json);
    bool portOk = false;
    const int port = cli.value(QStringLiteral("port")).toInt(&portOk);
    if (!portOk || port < 0 || port > 65535) {
        std::fprintf(stderr, "invalid port %s\n", qUtf8Printable(cli.value(QStringLiteral("port"))));
        return 2;
    }

    FakerServer server;
    const QString paths = cli.value(QStringLiteral("paths"));
    if (paths == u"owner") {
        server.setPaths(FakerServerPaths::owner);
    } else if (paths == u"pool") {
        server.setPaths(FakerServerPaths::pool);
    } else if (paths != u"plan") {
        std::fprintf(stderr, "invalid paths %s\n", qUtf8Printable(paths));
        return 2;
    }
    // Log lines are gathered and written a few times a second, so logging keeps up under load.
    QByteArray pending;
    UiDelay flush(UiTimers::system(), [&pending, &flush] {
        if (!pending.isEmpty()) {
            std::fwrite(pending.constData(), 1, static_cast<size_t>(pending.size()), stderr);
            std::fflush(stderr);
            pending.clear();
        }
        flush.start(kFlushEvery);
    });
    flush.start(kFlushEvery);
    QObject::connect(&server, &FakerServer::requestLogged, &app, [&pending](const FakerRequestLog& e) {
        // Appended piece by piece: a line of temporaries costs as much as a small answer's parts.
        const auto number = [&pending](qint64 n) {
            char digits[24];
            pending.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
        };
        pending.append(e.method.toUtf8()).append(' ').append(e.path.toUtf8()).append(' ');
        number(e.status);
        pending.append(' ');
        number(e.durationMs);
        pending.append(" ms\n");
    });
    try {
        server.start(port, [&project] { return project; });
    } catch (const FakerServerStartError& e) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, e.what());
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", *server.port());
    std::fflush(stdout);

    // A signal only writes to a pipe, which the event loop reads to end the run with the log flushed.
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* stop = new QSocketNotifier(g_stopPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        const auto onSignal = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(g_stopPipe[1], &byte, 1);
        };
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    const int rc = QCoreApplication::exec();
    // Requests answered in the loop's last turns have their log entries still queued: deliver
    // them before the last write, so every answered request has its line.
    QCoreApplication::sendPostedEvents();
    std::fwrite(pending.constData(), 1, static_cast<size_t>(pending.size()), stderr);
    return rc;
}
