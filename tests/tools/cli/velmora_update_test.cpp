// The updater's cross-check program as a script would use it.

#include "support/dev_service.h"
#include "support/signed_installers.h"
#include "support/tool_run.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora::test;

namespace {

// Both streams are kept whole, line ends included, because the tests compare the exact text.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Converts the output from UTF-8, which the Russian messages need. Inside the body the local
// result hides the function of the same name.
CliResult run(const QStringList& args) {
    const ToolRun run = runTool("velmora-update", args);
    return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
}

TEST(UpdateCli, ChecksAgainstTheService) {
    DevService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    const CliResult found = run({"check", "--base", service.baseUrl()});
    EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
    // Only the first three lines are fixed; startsWith leaves room for more output after them.
    EXPECT_TRUE(
        found.out.startsWith(QStringLiteral("running: 2.0.0+19\nlatest: 2.1.0+20\nupdate available: yes\n")))
        << found.out.toStdString();

    // The switch acts on the service while it runs, so the same address that offered an update now
    // answers 404. The tool reports this on standard output, with exit code 1.
    ASSERT_TRUE(service.setSwitches({{"updateMissing", true}}));
    const CliResult missing = run({"check", "--base", service.baseUrl()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, QStringLiteral("failed: Update server returned 404\n"));
}

TEST(UpdateCli, VerifiesWithExtraRootsAndAnotherPublisher) {
    QTemporaryDir dir;
    // An authority made for this test alone, so a run trusts it only when --ca names its root
    // file.
    const TestAuthority authority(QStringLiteral("Velmora Test Root"));
    const QString root = writeTestFile(dir.filePath(QStringLiteral("root.pem")), authority.rootPem());
    const QString unsignedFile =
        writeTestFile(dir.filePath(QStringLiteral("unsigned.exe")), minimalPeImage());
    const QString signedFile = dir.filePath(QStringLiteral("signed.exe"));
    // The signed copy goes to a second file, and unsigned.exe stays as it was for the last case
    // below. An empty result means success.
    const auto error =
        signFile(unsignedFile, signedFile, authority.issue(QStringLiteral("Test Publisher"), {}));
    ASSERT_FALSE(error) << error->toStdString();

    // Each refusal takes one thing away from the accepted command: the publisher's name, then the
    // root, then the signature itself.
    const struct {
        QStringList args;
        int exitCode;
        const char* out;
    } cases[] = {
        {{"verify", "--ca", root, "--publisher", "Test Publisher", signedFile}, 0, "accepted\n"},
        {{"verify", "--ca", root, signedFile},
         1,
         "refused: установщик подписан другим издателем: «Test Publisher»\n"},
        {{"verify", "--publisher", "Test Publisher", signedFile},
         1,
         "refused: сертификат подписи выдан не доверенным центром\n"},
        {{"verify", "--ca", root, "--publisher", "Test Publisher", unsignedFile},
         1,
         "refused: установщик не подписан\n"},
    };
    for (const auto& c : cases) {
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << r.err.toStdString();
    }
}

TEST(UpdateCli, RefusesWhatItCannotDo) {
    // Commands that are wrong before any work starts: no command or an unknown one, a missing or
    // unknown option, an option without its value, an unreadable root file, one installer too few
    // or too many. They give 2 and the usage text, while a check or verification that ran and
    // failed gives 1.
    const QStringList cases[] = {
        {},
        {"frobnicate"},
        {"check"},
        {"check", "--url", "http://127.0.0.1:1"},
        {"verify"},
        {"verify", "--ca", "/no/such.pem", "x.exe"},
        {"verify", "--publisher"},
        {"verify", "a.exe", "b.exe"},
    };
    for (const QStringList& args : cases) {
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage:"))) << args.join(u' ').toStdString();
    }
}

} // namespace
