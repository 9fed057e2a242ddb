// Sends one request of a documentation project file (as the builder exports it) with its
// documented payload, through the same runner the program uses:
//   velmora-send --project FILE --request ID [--ca PEM] [--timeout-ms MS]
// Prints one line per stage ("<stage> <detail>") and then "status <code> <bytes> bytes in <ms> ms",
// or "failed: <text>" and exits with 1. The PEM's roots are trusted beside the system's. The
// exchange has the runner's own time limit unless --timeout-ms sets another.

#include "models/api_docs/api_docs_models.h"
#include "platform/system/tls_trust.h"
#include "services/request_runner/request_runner_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using namespace velmora;

namespace {

// The line break is joined to the text so that both go out in a single write, and the flush
// follows at once: a reader on a pipe sees each stage when it happens, not when a buffer fills or
// the process ends.
void printLine(FILE* stream, const QString& text) {
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stream);
    std::fflush(stream);
}

// Its 2 stands for whatever stops the program before the exchange (arguments, files, an unknown
// id), so a script can tell that from the 1 of an exchange that was started and failed.
int refuse(const QString& message) {
    printLine(stderr, QStringLiteral("velmora-send: ") + message);
    return 2;
}

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// stage is added. The listener in main handles done and failed itself and asks here only for the
// others.
const char* stageName(RequestStage stage) {
    switch (stage) {
    case RequestStage::resolving:
        return "resolving";
    case RequestStage::connecting:
        return "connecting";
    case RequestStage::handshake:
        return "handshake";
    case RequestStage::sending:
        return "sending";
    case RequestStage::waiting:
        return "waiting";
    case RequestStage::done:
        return "done";
    case RequestStage::failed:
        return "failed";
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption(
        {QStringLiteral("project"), QStringLiteral("Documentation project file."), QStringLiteral("FILE")});
    cli.addOption(
        {QStringLiteral("request"), QStringLiteral("Id of the request to send."), QStringLiteral("ID")});
    cli.addOption(
        {QStringLiteral("ca"), QStringLiteral("PEM file of roots to trust as well."), QStringLiteral("PEM")});
    cli.addOption({QStringLiteral("timeout-ms"), QStringLiteral("Time limit of the whole exchange."),
                   QStringLiteral("MS")});
    // Ends the process by itself on --help or on an undeclared option, so the code below meets
    // only the options added above.
    cli.process(app);
    if (!cli.isSet(QStringLiteral("project")) || !cli.isSet(QStringLiteral("request"))) {
        return refuse(
            QStringLiteral("usage: velmora-send --project FILE --request ID [--ca PEM] [--timeout-ms MS]"));
    }
    RequestRunnerService::Dependencies dependencies;
    if (cli.isSet(QStringLiteral("timeout-ms"))) {
        bool ok = false;
        const qint64 ms = cli.value(QStringLiteral("timeout-ms")).toLongLong(&ok);
        // Text that is not a whole number leaves ok false. The upper limit is one day, 24 * 3600 *
        // 1000 = 86400000 ms: that value passes, while 86400001 and 0 are refused.
        if (!ok || ms <= 0 || ms > 24LL * 3600 * 1000) {
            return refuse(QStringLiteral("--timeout-ms takes a number of milliseconds"));
        }
        dependencies.exchangeTimeout = std::chrono::milliseconds(ms);
    }

    QFile file(cli.value(QStringLiteral("project")));
    if (!file.open(QIODevice::ReadOnly)) {
        return refuse(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    QList<ApiDocumentationProject> projects;
    try {
        // The view points into a temporary string that lives until this full expression ends,
        // which covers the whole decoding; a view kept in a variable of its own would dangle.
        projects = decodeApiDocumentationProjects(std::string_view(file.readAll().toStdString()));
    } catch (const ApiDocsFormatError& e) {
        return refuse(file.fileName() + QStringLiteral(": ") + e.text());
    }
    // The request id is looked up in one project only, so an empty list is refused just like one
    // with several.
    if (projects.size() != 1) {
        return refuse(
            QStringLiteral("%1 holds %2 projects, not one").arg(file.fileName()).arg(projects.size()));
    }
    const ApiDocumentationProject& project = projects.front();
    const QString id = cli.value(QStringLiteral("request"));
    // The comparison is exact, and the first match wins if two requests share an id. Both found
    // and project point into projects, which must therefore stay unchanged until the run is over.
    const auto found = std::find_if(project.requests().begin(), project.requests().end(),
                                    [&id](const ApiRequestDefinition& r) { return r.id() == id; });
    if (found == project.requests().end()) {
        return refuse(QStringLiteral("no request with the id %1").arg(id));
    }
    // The roots have to be in place before service.run below, as the handshake is what needs them.
    if (cli.isSet(QStringLiteral("ca"))) {
        try {
            addTrustedRootCertificate(cli.value(QStringLiteral("ca")));
        } catch (const std::exception& e) {
            return refuse(QString::fromUtf8(e.what()));
        }
    }

    const RequestRunnerService service(dependencies);
    RequestRunHandle run = service.run(*found, project, RequestRunnerService::buildBodyText(*found), {}, {});
    // The listener writes this through a reference while exec runs, so it has to outlive the loop.
    int exitCode = 0;
    run.listen(&app, [&exitCode](const RequestRunEvent& event) {
        if (event.stage == RequestStage::done) {
            // A done event must carry a result, as it is read here without a check.
            const RequestRunResult& r = *event.result;
            // The cast to milliseconds cuts off the fraction: 12.9 ms is printed as 12.
            printLine(stdout,
                      QStringLiteral("status %1 %2 bytes in %3 ms")
                          .arg(r.statusCode)
                          .arg(r.bodyBytes.size())
                          .arg(std::chrono::duration_cast<std::chrono::milliseconds>(r.elapsed).count()));
            QCoreApplication::exit(0);
        } else if (event.stage == RequestStage::failed) {
            printLine(stdout, QStringLiteral("failed: ") + event.detail.value_or(QString()));
            exitCode = 1;
            QCoreApplication::exit(1);
        } else {
            // The blank is added only along with a detail, so a stage without one prints as its
            // bare name.
            printLine(stdout, QString::fromLatin1(stageName(event.stage)) +
                                  (event.detail ? QLatin1Char(' ') + *event.detail : QString()));
        }
    });
    const int rc = QCoreApplication::exec();
    // A failed exchange decides the exit code whatever the loop returned; otherwise the loop's own
    // code is passed on.
    return exitCode != 0 ? exitCode : rc;
}
