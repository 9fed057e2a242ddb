#include "services/storage/json_file_store.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

class JsonFileStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    JsonFileStore store{dir.path() + QStringLiteral("/support")};
};

TEST_F(JsonFileStoreTest, WritesIntoTheDataFolderMadeOnDemand) {
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), std::nullopt);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("x.json"), QStringLiteral("[\"é\"]"))));
    QFile f(dir.path() + QStringLiteral("/support/data/x.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[\"\xc3\xa9\"]"));
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), QStringLiteral("[\"é\"]"));
    EXPECT_TRUE(runTask(store.write(QStringLiteral("x.json"), QString())));
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), QString());
}

TEST_F(JsonFileStoreTest, ARegularFileWhereTheDataFolderShouldBeFailsEveryCall) {
    QDir().mkpath(dir.path() + QStringLiteral("/support"));
    QFile blocker(dir.path() + QStringLiteral("/support/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(runTask(store.write(QStringLiteral("x.json"), QStringLiteral("[]"))));
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), std::nullopt);
    EXPECT_FALSE(runTask(store.keepUnreadableCopy(QStringLiteral("x.json"), "x")));
}

TEST_F(JsonFileStoreTest, WhatCannotBeReadIsMovedAsideBeforeASaveCanReplaceIt) {
    // A folder at the file's path stands for any file that exists but cannot be read (root reads
    // through every permission).
    const QString data = dir.path() + QStringLiteral("/support/data");
    QDir().mkpath(data + QStringLiteral("/p.json"));
    QFile inside(data + QStringLiteral("/p.json/kept"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();

    EXPECT_EQ(runTask(store.read(QStringLiteral("p.json"))), std::nullopt);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("p.json"), QStringLiteral("[]"))));
    EXPECT_EQ(runTask(store.read(QStringLiteral("p.json"))), QStringLiteral("[]"));
    const QStringList aside = QDir(data).entryList({QStringLiteral("p.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + aside.first() + QStringLiteral("/kept")));
}

TEST_F(JsonFileStoreTest, CallsReachTheDiskInTheirOrder) {
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(store.write(QStringLiteral("o.json"), QString::number(i)));
    }
    auto read = store.read(QStringLiteral("o.json"));
    for (auto& w : writes) {
        EXPECT_TRUE(runTask(std::move(w)));
    }
    EXPECT_EQ(runTask(std::move(read)), QStringLiteral("19"));
}

TEST_F(JsonFileStoreTest, InvalidUtf8IsReported) {
    QDir().mkpath(dir.path() + QStringLiteral("/support/data"));
    QFile f(dir.path() + QStringLiteral("/support/data/b.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"\xff\"");
    f.close();
    const auto text = runTask(store.readText(QStringLiteral("b.json")));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->validUtf8);
    EXPECT_EQ(text->bytes, QByteArray("\"\xff\""));
}

} // namespace
