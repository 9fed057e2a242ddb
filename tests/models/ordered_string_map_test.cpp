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

} // namespace
