// Cross-checks of the updater from the command line, through the program's own code:
//   velmora-update check --base URL
//   velmora-update verify [--ca PEM] [--publisher NAME] FILE
// check prints the latest release and whether it is newer than this build, or "failed: <text>"
// (exit 1); verify prints "accepted" or "refused: <reason>" (exit 1). --ca adds trusted roots and
// --publisher names the expected signer instead of our own; both exist here only.

#include "platform/async/async.h"
#include "platform/codesign/authenticode.h"
#include "services/update/update_service.h"
#include "utils/app_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace velmora;

namespace {

constexpr const char* kUsage = "usage: velmora-update check --base URL\n"
                               "       velmora-update verify [--ca PEM] [--publisher NAME] FILE\n";

// Its 2 keeps a wrong call apart from the 1 that a failed check or a refused file gives.
int usage(const char* problem) {
    std::fprintf(stderr, "velmora-update: %s\n%s", problem, kUsage);
    return 2;
}

// The converted bytes are a temporary that lives until fputs returns, so the pointer must not be
// kept beyond that statement.
void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// A coroutine: the URL is taken by value so that its frame owns a copy while it is suspended. The
// network manager, client and service are locals of the same frame and so stay alive across the
// co_await.
QCoro::Task<int> check(QString baseUrl) {
    const AppConfig config;
    QNetworkAccessManager network;
    const HttpClient http(network);
    UpdateService::Dependencies dependencies = UpdateService::Dependencies::forThisProgram(config, http);
    // Replaces just the address; the other dependencies stay as the program itself would have
    // them, which is what makes this a check of its own code.
    dependencies.baseUrl = baseUrl;
    UpdateService service(dependencies);
    try {
        const UpdateCheckResult result = co_await service.checkForUpdates();
        print(QStringLiteral("running: ") + dependencies.runningVersion + QLatin1Char('+') +
              dependencies.runningBuildNumber);
        print(QStringLiteral("latest: ") + result.info.fullVersion());
        print(QStringLiteral("update available: ") +
              (result.updateAvailable ? QStringLiteral("yes") : QStringLiteral("no")));
        print(QStringLiteral("file: ") + result.info.fileName);
        print(QStringLiteral("download: ") + result.info.downloadUrl);
        if (result.info.publishedAt) {
            print(QStringLiteral("published: ") + *result.info.publishedAt);
        }
        if (result.info.notes) {
            print(QStringLiteral("notes:\n") + *result.info.notes);
        }
        co_return 0;
    } catch (const UpdateError& e) {
        print(QStringLiteral("failed: ") + e.text());
        co_return 1;
    }
}

// Walks the arguments once, in any order of options and file. An option that comes last, without a
// value, fails the first test and falls through to the branch for unknown options.
int verify(const QStringList& arguments) {
    codesign::TrustAnchors anchors;
    codesign::PublisherPin pin = codesign::PublisherPin::builtIn();
    QString file;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if ((argument == QLatin1String("--ca") || argument == QLatin1String("--publisher")) &&
            i + 1 < arguments.size()) {
            const QString value = arguments.at(++i);
            if (argument == QLatin1String("--publisher")) {
                // Replaces the built-in pin as a whole: the name is the given one and the second
                // member is left empty.
                pin = {value, std::nullopt};
                continue;
            }
            // May be repeated, as each file adds to the same anchors. An unreadable file and one
            // that addPem rejects end in the same message.
            QFile pem(value);
            if (!pem.open(QIODevice::ReadOnly) || !anchors.addPem(pem.readAll())) {
                return usage("--ca takes a readable PEM file of certificates");
            }
        } else if (argument.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            // A name starting with "--" is never taken as the file; a path such as ./--name gets
            // round that.
            return usage("unknown option or more than one file");
        } else {
            file = argument;
        }
    }
    if (file.isEmpty()) {
        return usage("no file given");
    }
    // Appended, not assigned, so the roots from --ca stay in the list beside the system's.
    anchors.roots += codesign::TrustAnchors::system().roots;
    const codesign::SignatureVerdict verdict = codesign::verifyAuthenticode(file, anchors, pin);
    print(verdict.accepted ? QStringLiteral("accepted") : QStringLiteral("refused: ") + verdict.reason);
    return verdict.accepted ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, where at(0) would not be
    // allowed; the message below is chosen by that.
    const QString command = arguments.value(0);
    if (command == QLatin1String("verify")) {
        return verify(arguments.mid(1));
    }
    if (command != QLatin1String("check")) {
        return usage(command.isEmpty() ? "no command given" : "unknown command");
    }
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--base")) {
        return usage("check takes --base URL");
    }
    // Starts as failure, so a loop that ends before check has returned its code does not report
    // success.
    int exitCode = 1;
    // The zero timer starts the check from inside the event loop. An exit called before exec would
    // have no effect, and the loop would then wait for good.
    QTimer::singleShot(0, &app, [&exitCode, base = arguments.at(2)] {
        // The inner lambda captures nothing and takes parameters, because parameters are kept in
        // the coroutine's frame while captures would die with the temporary lambda. The code
        // travels through the reference to exitCode, which main keeps alive; the 0 given to exit
        // merely ends the loop.
        async::detach([](int& code, QString url) -> QCoro::Task<> {
            code = co_await check(url);
            QCoreApplication::exit(0);
        }(exitCode, base));
    });
    app.exec();
    return exitCode;
}
