/*
 * Checks the seeded random source and the made-up values built on it. The source is tested first
 * for repeatable sequences and for its bounds, extreme ranges included. Each kind of value is then
 * drawn many times and matched against a regular expression for its form, and finally two
 * generators with one seed are compared.
 */
#include "platform/fake_data/fake_data.h"

#include "platform/regex/js_regex.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmora;

namespace {

TEST(RandomSource, SameSeedSameSequence) {
    RandomSource a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const auto x = a.next();
        EXPECT_EQ(x, b.next());
        // Once a difference is found, the short circuit stops drawing from c; a and b go on being
        // compared for all 100 steps.
        differs = differs || x != c.next();
    }
    EXPECT_TRUE(differs);
}

TEST(RandomSource, DrawsStayInTheirSpans) {
    RandomSource r(7);
    QSet<qint64> seen;
    for (int i = 0; i < 2000; ++i) {
        const auto v = r.between(-2, 2);
        EXPECT_GE(v, -2);
        EXPECT_LE(v, 2);
        seen.insert(v);
        const double u = r.unit();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        EXPECT_LT(r.below(3), 3u);
    }
    // Both ends belong to the range: -2, -1, 0, 1 and 2 must all have turned up in 2000 draws.
    EXPECT_EQ(seen.size(), 5);
    EXPECT_EQ(r.between(5, 5), 5);
    // With the bounds reversed the first one is returned, and below(0) gives 0 and does not divide
    // by zero.
    EXPECT_EQ(r.between(7, 3), 7);
    EXPECT_EQ(r.below(0), 0u);
    constexpr auto lo = std::numeric_limits<qint64>::min();
    constexpr auto hi = std::numeric_limits<qint64>::max();
    (void)r.between(lo, hi); // the whole range must not overflow
    // A span of two values at the very bottom of the type, where a careless subtraction or
    // addition would wrap.
    const auto wide = r.between(lo, lo + 1);
    EXPECT_TRUE(wide == lo || wide == lo + 1);
}

struct FormCase {
    const char* name;
    // Takes a member function pointer or a lambda alike; the lambda is for a method that needs an
    // argument.
    std::function<QString(FakeData&)> make;
    const char16_t* pattern;
};

TEST(FakeData, ValuesHaveTheirForms) {
    // The patterns are anchored at both ends, so stray text fails them. An address part goes up to
    // 254, a password has ten characters from ! to |, and a sentence has a first word and 2 to 9
    // more, so 3 to 10 words.
    const FormCase cases[] = {
        {"firstName", &FakeData::firstName, u"^[A-Z][a-z]+$"},
        {"lastName", &FakeData::lastName, u"^[A-Z][A-Za-z]+$"},
        {"fullName", &FakeData::fullName, u"^([A-Z][a-z]*\\.? )?[A-Z][a-z]+ [A-Z][A-Za-z]+( [A-Za-z.]+)?$"},
        {"userName", &FakeData::userName, u"^[a-z]+[._-][a-z]+$"},
        {"domainName", &FakeData::domainName, u"^[a-z0-9-]+\\.(co\\.uk|com|us|ca|biz|info|name)$"},
        {"email", &FakeData::email, u"^[a-z]+[._-][a-z]+@[a-z0-9-]+\\.(co\\.uk|com|us|ca|biz|info|name)$"},
        {"password", &FakeData::password, u"^[!-|]{10}$"},
        {"ipv4", &FakeData::ipv4, u"^((25[0-4]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-4]|2[0-4]\\d|1?\\d?\\d)$"},
        {"city", &FakeData::city, u"^[A-Z][A-Za-z ]+$"},
        {"country", &FakeData::country, u"^[A-Z][A-Za-z .'-]+$"},
        {"streetAddress", &FakeData::streetAddress, u"^\\d{1,6} [A-Z][A-Za-z]+ [A-Z][a-z]+$"},
        {"zipCode", &FakeData::zipCode, u"^\\d{5}(-\\d{4})?$"},
        {"companyName", &FakeData::companyName,
         u"^([A-Z][A-Za-z]+ (Inc|LLC|Group|and Sons|Ltd|Corp)|[A-Z][A-Za-z]+-[A-Z][A-Za-z]+|[A-Z][A-Za-z]+, "
         u"[A-Z][A-Za-z]+ and [A-Z][A-Za-z]+)$"},
        {"jobTitle", &FakeData::jobTitle, u"^[A-Z][a-z]+ [A-Z][a-z]+ [A-Z][a-z]+$"},
        {"loremWord", &FakeData::loremWord, u"^[a-z]+$"},
        {"loremSentence", &FakeData::loremSentence, u"^[A-Z][a-z]*( [a-z]+){2,9}\\.$"},
        {"loremSentences", [](FakeData& f) { return f.loremSentences(3); },
         u"^[A-Z][a-z]*( [a-z]+){2,9}\\. [A-Z][a-z]*( [a-z]+){2,9}\\. [A-Z][a-z]*( [a-z]+){2,9}\\.$"},
        {"dish", &FakeData::dish, u"^[A-Z][A-Za-z' ]+$"},
        {"currencyCode", &FakeData::currencyCode, u"^[A-Z]{3}$"},
    };
    for (const auto& c : cases) {
        // Each case starts anew from seed 1, so a failure repeats and does not depend on the cases
        // before it.
        FakeData data(RandomSource(1));
        const JsRegex form(QStringView(c.pattern).toString());
        ASSERT_TRUE(form.isValid()) << c.name;
        QSet<QString> distinct;
        for (int i = 0; i < 300; ++i) {
            const QString v = c.make(data);
            distinct.insert(v);
            ASSERT_EQ(form.search(v), JsRegex::Result::Found) << c.name << ": " << v.toStdString();
        }
        // The form alone would also accept a method that returns one constant, so more than 10
        // different values are required out of 300.
        EXPECT_GT(distinct.size(), 10) << c.name;
    }
}

TEST(FakeData, SeededGeneratorsRepeat) {
    FakeData a(RandomSource(99)), b(RandomSource(99));
    // The three kinds are drawn in turn from one sequence, so a method that used up a varying
    // number of draws outside the seed's control would throw off the ones after it.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.fullName(), b.fullName());
        EXPECT_EQ(a.email(), b.email());
        EXPECT_EQ(a.city(), b.city());
    }
}

} // namespace
