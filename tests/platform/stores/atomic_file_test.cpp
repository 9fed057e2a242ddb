#include "platform/stores/atomic_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A disk that takes the bytes but cannot make them durable, until the end of the scope.
class FailingDiskSync {
public:
    FailingDiskSync() : m_before(files::setDiskSync([](int) { return false; })) {}
    ~FailingDiskSync() { files::setDiskSync(m_before); }
    FailingDiskSync(const FailingDiskSync&) = delete;
    FailingDiskSync& operator=(const FailingDiskSync&) = delete;

private:
    files::DiskSync m_before;
};

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Renamed over the old file, bytes that may not be on the disk would replace a good file with one
// a crash can leave empty: the write fails, and the old file, or no file, stays.
TEST(AtomicFile, AFailedFlushBeforeTheRenameLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    const QString none = dir.filePath(QStringLiteral("b.json"));
    ASSERT_TRUE(files::replaceFileAtomically(path, "old"));
    {
        const FailingDiskSync failing;
        QString error;
        EXPECT_FALSE(files::replaceFileAtomically(path, "new", &error));
        EXPECT_TRUE(error.contains(QStringLiteral("flush"))) << error.toStdString();
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_FALSE(files::replaceFileAtomically(none, "new"));
        EXPECT_FALSE(QFile::exists(none));
    }
    EXPECT_TRUE(files::replaceFileAtomically(path, "new"));
    EXPECT_EQ(contentOf(path), "new");
}

} // namespace
