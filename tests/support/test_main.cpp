// The main of the test programs of platform and core code: an event loop without a display,
// data folders in Qt's test locations, and GoogleTest.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The pool's threads end here, so what the TLS library keeps per thread is freed before the
    // leak check runs.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
