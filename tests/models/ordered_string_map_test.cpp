#include "models/ordered_string_map.h"

#include <gtest/gtest.h>

using velmora::OrderedStringMap;

namespace {

TEST(OrderedStringMap, SettingAnExistingKeyKeepsItsPlace) {
    OrderedStringMap m{{"a", "1"}, {"b", "2"}};
    m.set(QStringLiteral("a"), QStringLiteral("3"));
    m.set(QStringLiteral("c"), QStringLiteral("4"));
    EXPECT_EQ(m.entries(), (QList<OrderedStringMap::Entry>{{"a", "3"}, {"b", "2"}, {"c", "4"}}));
    EXPECT_TRUE(m.remove(QStringLiteral("a")));
    EXPECT_EQ(m.value(QStringLiteral("c")), QStringLiteral("4"));
    EXPECT_FALSE(m.contains(QStringLiteral("a")));
}

// Maps of a few entries and maps of many are searched differently: across both, and across a map
// shrinking back below many, an entry is found where it stands and the order is the order set.
TEST(OrderedStringMap, FindsEveryEntryAtAnySize) {
    for (const int size : {1, 3, 15, 16, 17, 40}) {
        OrderedStringMap m;
        QList<OrderedStringMap::Entry> expected;
        for (int i = 0; i < size; ++i) {
            m.set(QString::number(i), QStringLiteral("v%1").arg(i));
            expected.append({QString::number(i), QStringLiteral("v%1").arg(i)});
        }
        // Every other entry replaced in place, and from the front every third removed.
        for (int i = 0; i < size; i += 2) {
            m.set(QString::number(i), QStringLiteral("w%1").arg(i));
            expected[i].second = QStringLiteral("w%1").arg(i);
        }
        for (int i = 0; i < size; i += 3) {
            EXPECT_TRUE(m.remove(QString::number(i))) << size << " " << i;
            expected.removeIf([&](const auto& e) { return e.first == QString::number(i); });
        }
        m.set(QStringLiteral("last"), QStringLiteral("z"));
        expected.append({QStringLiteral("last"), QStringLiteral("z")});
        ASSERT_EQ(m.entries(), expected) << size;
        for (const auto& [key, value] : expected) {
            EXPECT_TRUE(m.contains(key)) << size << " " << key.toStdString();
            EXPECT_EQ(m.value(key), value) << size << " " << key.toStdString();
            ASSERT_NE(m.find(key), nullptr) << size << " " << key.toStdString();
            EXPECT_EQ(*m.find(key), value);
        }
        for (int i = 0; i < size; i += 3) {
            EXPECT_FALSE(m.contains(QString::number(i))) << size << " " << i;
            EXPECT_EQ(m.find(QString::number(i)), nullptr);
            EXPECT_FALSE(m.remove(QString::number(i)));
        }
        EXPECT_FALSE(m.value(QStringLiteral("absent")));
    }
}

} // namespace
