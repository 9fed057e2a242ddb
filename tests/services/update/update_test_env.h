/*
 * Gives update tests a service whose server address, trusted root, publisher, clock and process
 * launcher are all under the test's control. Suite set-up creates one certificate authority and
 * one signed installer, shared through static members, while each test has its own temporary root
 * and launcher. A test takes `dependencies()`, changes the fields it is about, builds an
 * `UpdateService` from them and runs its task, often through `endOf`, which turns a thrown update
 * error into plain fields.
 */
#pragma once
// The update service against the local service: a release record, installers signed at test
// time, and a launcher that records what it was asked to start.

#include "platform/system/detached_launcher.h"
#include "platform/time/manual_clock.h"
#include "services/update/update_service.h"
#include "support/dev_service.h"
#include "support/event_loop.h"
#include "support/signed_installers.h"
#include "utils/app_config.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

class RecordingLauncher : public DetachedLauncher {
public:
    void start(const QString& program, const QStringList& arguments) override {
        // The program comes first and its arguments follow, so a test can compare one whole start
        // as a single list. No process is created.
        starts.append(QStringList{program} + arguments);
    }
    QList<QStringList> starts;
};

class UpdateServiceTest : public ::testing::Test {
protected:
    AppConfig m_config;
    QNetworkAccessManager m_network;
    // Members are initialised in the order they are declared, so `m_network` has to stay above
    // this line.
    HttpClient m_http{m_network};

    // The order matters: `signedInstaller` reads `s_unsigned` and writes into `s_files`, and a
    // signer can be issued once the authority exists.
    static void SetUpTestSuite() {
        s_files = new QTemporaryDir;
        s_authority = new TestAuthority(QStringLiteral("Velmora Test Root"));
        s_unsigned = writeTestFile(s_files->filePath(QStringLiteral("unsigned.exe")), minimalPeImage());
        s_ours = s_authority->issue(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
        s_valid = signedInstaller("valid.exe", s_ours);
    }
    static void TearDownTestSuite() {
        delete s_authority;
        delete s_files;
        s_service.stop();
    }
    void SetUp() override {
        ASSERT_TRUE(s_service.ready());
        ASSERT_TRUE(m_temp.isValid());
    }

    static QString signedInstaller(const char* name, const Issued& signer) {
        const QString path = s_files->filePath(QString::fromLatin1(name));
        const auto error = signFile(s_unsigned, path, signer);
        // The message is evaluated when the expectation fails, which is exactly when `error` holds
        // a text to dereference.
        EXPECT_FALSE(error) << error->toStdString();
        return path;
    }

    UpdateService::Dependencies dependencies() {
        UpdateService::Dependencies d = UpdateService::Dependencies::forThisProgram(m_config, m_http);
        d.baseUrl = s_service->baseUrl();
        d.runningVersion = QStringLiteral("2.0.0");
        d.runningBuildNumber = QStringLiteral("19");
        d.temporaryRoot = m_temp.path();
        // The root certificate is copied into the closure, so the callback doesn't reach back into
        // the fixture when the service calls it.
        d.trustAnchors = [root = s_authority->rootPem()] {
            codesign::TrustAnchors anchors;
            anchors.addPem(root);
            return anchors;
        };
        d.publisher = {QStringLiteral("Velmora"), QStringLiteral("Velmora")};
        d.launcher = m_launcher;
        // The apostrophe is deliberate: code that puts this path between single quotes has to
        // escape it.
        d.programPath = QStringLiteral("/opt/O'Brien/Velmora");
        d.processId = 4242;
        d.clock = &s_clock;
        return d;
    }

    // The installation folders made under the test's temporary root.
    QStringList installationFolders() const {
        return QDir(m_temp.path()).entryList({QStringLiteral("velmora_update_*")}, QDir::Dirs);
    }

    // The clock counts in microseconds, hence the milliseconds since the epoch times 1000.
    static inline ManualClock s_clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8)).toMSecsSinceEpoch() *
                                      1000};
    static inline SharedDevService s_service;
    static inline QTemporaryDir* s_files = nullptr;
    static inline TestAuthority* s_authority = nullptr;
    static inline QString s_unsigned;
    static inline QString s_valid;
    static inline Issued s_ours;
    QTemporaryDir m_temp;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
};

// What a task ended with: its value, or the text of its UpdateError.
template <typename T> struct Ended {
    std::optional<T> value;
    QString failure;
    // Stays 0 unless the failure was an `UpdateHttpError`, which tells a refused request from
    // other failures.
    int httpStatus = 0;
};

// Handlers are tried in order, so the one that also keeps the status stands first. Any other
// exception passes through to the test.
template <typename T> Ended<T> endOf(QCoro::Task<T> task) {
    Ended<T> out;
    try {
        out.value = runTask(std::move(task));
    } catch (const UpdateHttpError& e) {
        out.failure = e.text();
        out.httpStatus = e.status();
    } catch (const UpdateError& e) {
        out.failure = e.text();
    }
    return out;
}

} // namespace velmora::test
