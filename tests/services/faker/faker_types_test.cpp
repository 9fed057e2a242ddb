/*
 * Checks the mock engine's field types: how the registry and the catalog find and group them, and
 * what each type's generate, parse and validate functions do. Most tests build a rule, take the
 * type by name and call one of these functions on a ContextHolder, whose clock stands still at
 * kTestNow and whose randomness comes from a seed. Generators are run over many seeds and held to
 * a pattern or a range, and a failing seed gives the same value again. Parsers answer with a value
 * or nothing, validators with a message or nothing.
 */
#include "services/faker/faker_types.h"

#include "faker_test_support.h"
#include "platform/regex/js_regex.h"

#include <QSet>

#include <set>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::ContextHolder;
using velmora::test::kTestNow;
using velmora::test::rule;

namespace {

// Makes a new context for each call, so the value depends on the rule and the seed alone and not
// on earlier calls. The lookup result is used unchecked: r.type must name a registered type, which
// "object" and "array" are not.
FakerValue generate(const FakerFieldRule& r, quint64 seed) {
    ContextHolder c({}, {}, seed);
    return fakerTypeByName(r.type)->generate(*c, r);
}

TEST(FakerTypeRegistry, LookupByNameAndAlias) {
    // Blanks around the name and its case are ignored, and an alias leads to the definition under
    // its main name: " INT " is read as int, which stands for integer.
    EXPECT_EQ(fakerTypeByName(QStringLiteral(" INT "))->name, QStringLiteral("integer"));
    EXPECT_EQ(fakerTypeByName(QStringLiteral("isodate"))->name, QStringLiteral("date"));
    EXPECT_EQ(fakerTypeByName(QStringLiteral("PERSON.NAME"))->name, QStringLiteral("person.fullName"));
    EXPECT_EQ(fakerTypeByName(QStringLiteral("price"))->name, QStringLiteral("commerce.price"));
    // Objects and arrays are kinds of value with no entry in the registry, so a caller has to
    // handle them before it looks a type up. A blank name finds nothing rather than some default
    // type.
    for (const char* none : {"object", "array", "", "  ", "nope"}) {
        EXPECT_EQ(fakerTypeByName(QString::fromUtf8(none)), nullptr) << none;
    }
}

TEST(FakerTypeRegistry, CategoriesInOrder) {
    const auto grouped = fakerTypesGrouped();
    // Stops the test on a wrong count, because the loop below indexes five groups.
    ASSERT_EQ(grouped.size(), 5);
    // Both orders are pinned: that of the categories and that of the types inside each one. A new
    // type has to be added here at its place, and to the total below.
    const std::pair<const char*, QList<QString>> expected[] = {
        {"Базовые", {"integer", "number", "string", "boolean", "uuid", "enum", "any"}},
        {"Текст и даты",
         {"date", "timestamp", "lorem.word", "lorem.sentence", "lorem.paragraph", "food.dish", "color.hex",
          "currency.code", "commerce.price", "date.past", "date.future"}},
        {"Интернет",
         {"email", "internet.email", "url", "ipv4", "phone", "internet.username", "internet.domain",
          "internet.password"}},
        {"Человек", {"person.firstName", "person.lastName", "person.fullName"}},
        {"Адрес и компания",
         {"location.city", "location.country", "address.street", "address.zipCode", "company.name",
          "job.title"}},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grouped[i].first, QString::fromUtf8(expected[i].first));
        QList<QString> names;
        for (const auto* t : grouped[i].second) {
            names.append(t->name);
            // Generate and parse are required of every type, while validate may be null, as the
            // table of all types shows further down.
            EXPECT_NE(t->generate, nullptr) << t->name.toStdString();
            EXPECT_NE(t->parse, nullptr) << t->name.toStdString();
        }
        EXPECT_EQ(names, expected[i].second) << expected[i].first;
    }
    // The groups above hold 7 + 11 + 8 + 3 + 6 = 35 different names, so with this total no
    // registered type is left out of the categories.
    EXPECT_EQ(fakerTypes().size(), 35);
    EXPECT_EQ(fakerTypeByName(QStringLiteral("date"))->label, QStringLiteral("Дата (ISO)"));
    // Object has no type definition to take a label from, so its label comes from the kind.
    EXPECT_EQ(fakerKindLabel(FakerValueKind::object), QStringLiteral("Объект"));
    EXPECT_EQ(fakerKindLabel(FakerValueKind::any), QStringLiteral("Любое"));
}

// The views read the types through the catalog: it finds and groups them as the registry does.
TEST(FakerTypeRegistry, TheCatalogAnswersAsTheRegistry) {
    const FakerTypeCatalog& catalog = fakerTypeCatalog();
    // Equal sizes, together with the lookup of every definition below, rule out both a missing and
    // an extra entry in the catalog.
    ASSERT_EQ(catalog.types().size(), fakerTypes().size());
    for (const FakerTypeDef& def : fakerTypes()) {
        // The padded upper-case form of the name and the upper-case aliases check that the catalog
        // cleans up a name in the same way as the registry.
        QList<QString> names{def.name, QStringLiteral(" ") + def.name.toUpper() + QStringLiteral(" ")};
        for (const QString& alias : def.aliases) {
            names << alias << alias.toUpper();
        }
        for (const QString& name : names) {
            const FakerTypeInfo* info = catalog.find(name);
            ASSERT_NE(info, nullptr) << name.toStdString();
            EXPECT_EQ(info->name, def.name);
            EXPECT_EQ(info->label, def.label);
            // Name, label and kind are compared one by one because the catalog hands out its own
            // FakerTypeInfo and not the registry's FakerTypeDef.
            EXPECT_EQ(info->kind, def.kind);
        }
    }
    for (const char* none : {"object", "array", "", "  ", "nope"}) {
        EXPECT_EQ(catalog.find(QString::fromUtf8(none)), nullptr) << none;
    }
    const auto grouped = fakerTypesGrouped();
    const FakerTypeCatalog::Categories categories = catalog.byCategory();
    // The loop indexes both lists with one counter, so a difference in length has to end the test
    // first.
    ASSERT_EQ(categories.size(), grouped.size());
    for (qsizetype i = 0; i < grouped.size(); ++i) {
        EXPECT_EQ(categories[i].first, grouped[i].first);
        QList<QString> expected;
        QList<QString> names;
        for (const FakerTypeDef* def : grouped[i].second) {
            expected << def->name;
        }
        for (const FakerTypeInfo* info : categories[i].second) {
            names << info->name;
        }
        EXPECT_EQ(names, expected);
    }
    // A catalog made with its default constructor is empty and does not fall back on the registry:
    // even "integer" is not found in it.
    EXPECT_TRUE(FakerTypeCatalog().types().isEmpty());
    EXPECT_EQ(FakerTypeCatalog().find(QStringLiteral("integer")), nullptr);
}

// One row per registered type: what its generator gives, what its parser makes of a text, and
// which value its validator refuses with which message (nullptr: the type has no validator).
struct TypeCase {
    const char* type;
    const char16_t* form; // every generated value, in its text form
    const char* text;     // handed to the parser
    const char* parsed;   // the parsed value as compact JSON; nullptr: none
    FakerValue refused;   // refused by the validator
    const char* message;
};

TEST(FakerTypeRegistry, EveryTypeGeneratesParsesAndChecks) {
    const auto W = [](const char* s) { return FakerValue(QString::fromUtf8(s)); };
    // The fraction has three digits or six, since a time with microseconds is written with all
    // six. The year has exactly four digits, so the signed six-digit form would not match.
    const char16_t* iso = u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?Z$";
    const char16_t* email = u"^[a-z]+[_.-][a-z]+@[a-z]+\\.(co\\.uk|com|us|ca|biz|info|name)$";
    // Allows no sign and at most two decimals: 7, 7.5 and 7.25 match, 7.125 and -7 do not.
    const char16_t* decimal = u"^\\d+(\\.\\d{1,2})?$";
    // Some parser rows show several rules at once. In the last one the year has a sign and six
    // digits, the fraction ",5" becomes .500, and the offset +01:30 is taken off 10:00 to give
    // 08:30 UTC. The date row fills in the missing seconds and writes T for the blank. A month
    // alone, "2024-01", gives no value. The generated ipv4 parts end at 254, although the
    // validator also takes 255.
    const TypeCase cases[] = {
        {"integer", u"^([1-9]|[1-9]\\d|10[01])$", " 0x10 ", "16", FakerValue::real(1.5),
         "должно быть целым числом"},
        {"number", decimal, "-2.5e1", "-25.0", FakerValue::boolean(true), "должно быть числом"},
        {"string", u"^[A-Z][a-z]*( [a-z]+)*\\.$", " as is ", "\" as is \"", FakerValue::integer(1),
         "должно быть строкой"},
        {"boolean", u"^(true|false)$", " On ", "true", W("true"), "должно быть true или false"},
        {"uuid", u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$", "x", "\"x\"",
         W("0000-0000"), "неверный формат UUID"},
        {"date", iso, " 2024-01-15 10:00Z ", "\"2024-01-15T10:00:00.000Z\"", W("15.01.2024"),
         "должно быть датой"},
        {"timestamp", u"^1[67]\\d{11}$", "1700000000000", "1700000000000", FakerValue::real(1.5),
         "должно быть числом (мс)"},
        {"enum", u"^(a|b)$", "c", "\"c\"", W("c"), "допустимые значения: a, b"},
        {"any", u"^[a-z]{8}$", "{x}", "\"{x}\"", {}, nullptr},
        {"email", email, "a", "\"a\"", W("a@b"), "неверный формат email"},
        {"internet.email", email, "a", "\"a\"", FakerValue::integer(5), "неверный формат email"},
        {"url", u"^https://[a-z]+\\.(co\\.uk|com|us|ca|biz|info|name)$", "a", "\"a\"", W("ftp://a.b"),
         "неверный формат URL"},
        {"ipv4", u"^((25[0-4]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-4]|2[0-4]\\d|1?\\d?\\d)$", "a", "\"a\"",
         W("1.2.3.256"), "неверный формат IPv4"},
        {"phone", u"^\\+7 \\(\\d{3}\\) \\d{3}-\\d{2}-\\d{2}$", "a", "\"a\"", {}, nullptr},
        {"internet.username", u"^[a-z]+[_.-][a-z]+$", "a", "\"a\"", {}, nullptr},
        {"internet.domain", u"^[a-z]+\\.(co\\.uk|com|us|ca|biz|info|name)$", "a", "\"a\"", {}, nullptr},
        {"internet.password", u"^[!-|]{10}$", "a", "\"a\"", {}, nullptr},
        {"person.firstName", u"^[A-Z][a-z]+$", "a", "\"a\"", {}, nullptr},
        {"person.lastName", u"^[A-Z][A-Za-z]+$", "a", "\"a\"", {}, nullptr},
        {"person.fullName",
         u"^((Mr|Mrs|Ms|Dr)\\. |Miss )?[A-Z][a-z]+ [A-Z][A-Za-z]+( "
         u"(Jr\\.|Sr\\.|I|II|III|IV|V|MD|DDS|PhD|DVM))?$",
         "a",
         "\"a\"",
         {},
         nullptr},
        {"location.city", u"^[A-Z][A-Za-z]+( [A-Z][a-z]+)?$", "a", "\"a\"", {}, nullptr},
        {"location.country", u"^\\S.*\\S$", "a", "\"a\"", {}, nullptr},
        {"address.street", u"^\\d{1,6} [A-Z][A-Za-z]+ [A-Z][a-z]+$", "a", "\"a\"", {}, nullptr},
        {"address.zipCode", u"^\\d{5}(-\\d{4})?$", "a", "\"a\"", {}, nullptr},
        {"company.name",
         u"^[A-Z][A-Za-z]+( (Inc|LLC|Group|and Sons|Ltd|Corp)|-[A-Z][A-Za-z]+|, [A-Z][A-Za-z]+ and "
         u"[A-Z][A-Za-z]+)$",
         "a",
         "\"a\"",
         {},
         nullptr},
        {"job.title", u"^\\S+ \\S+ \\S+$", "a", "\"a\"", {}, nullptr},
        {"lorem.word", u"^[a-z]+$", "a", "\"a\"", {}, nullptr},
        {"lorem.sentence", u"^[A-Z][a-z]*( [a-z]+)*\\.$", "a", "\"a\"", {}, nullptr},
        {"lorem.paragraph",
         u"^[A-Z][a-z]*( [a-z]+)*\\.( [A-Z][a-z]*( [a-z]+)*\\.){2}$",
         "a",
         "\"a\"",
         {},
         nullptr},
        {"food.dish", u"^\\S.*\\S$", "a", "\"a\"", {}, nullptr},
        {"color.hex", u"^#[0-9A-F]{6}$", "a", "\"a\"", {}, nullptr},
        {"currency.code", u"^[A-Z]{3}$", "a", "\"a\"", {}, nullptr},
        {"commerce.price", decimal, " 9.99 ", "9.99", W("9.99"), "должно быть числом"},
        {"date.past", iso, "2024-01", nullptr, {}, nullptr},
        {"date.future", iso, "+002024-01-15T10:00:00,5+01:30", "\"2024-01-15T08:30:00.500Z\"", {}, nullptr},
    };
    // Holds the names of the definitions found, not the names in the rows. A second row for the
    // same type, even under an alias, therefore cannot hide a missing one in the final count.
    QSet<QString> covered;
    for (const auto& c : cases) {
        const FakerTypeDef* type = fakerTypeByName(QString::fromUtf8(c.type));
        ASSERT_NE(type, nullptr) << c.type;
        covered.insert(type->name);
        FakerFieldRule r = rule("f", c.type);
        // The form and the refused value of the enum row need this list. Without it the generator
        // gives eight random letters and the validator refuses nothing.
        if (type->name == u"enum") {
            r.enumValues = {"a", "b"};
        }
        const JsRegex form(QStringView(c.form).toString());
        for (quint64 seed = 0; seed < 100; ++seed) {
            // The holder is a temporary that ends with this statement, so the value is read below
            // after its context is gone.
            const FakerValue v = type->generate(*ContextHolder({}, {}, seed), r);
            // The text form is matched because the table mixes numbers, booleans and texts. Any
            // search result other than Found counts as a mismatch.
            ASSERT_EQ(form.search(v.textForm()), JsRegex::Result::Found)
                << c.type << " generated " << v.textForm().toStdString();
        }
        // This context has an empty request and serves both the parser and the validator of the
        // row.
        ContextHolder ctx;
        const auto parsed = type->parse(QString::fromUtf8(c.text), *ctx, r);
        // A parsed text "none" would be written in JSON with its quotes, so it cannot be taken for
        // the bare none that marks a missing value.
        EXPECT_EQ(parsed ? writeJson(parsed->toJson()) : std::string("none"), c.parsed ? c.parsed : "none")
            << c.type << " parsing " << c.text;
        // A row without a message demands that the validator be null. One that merely accepts
        // everything would fail here.
        if (c.message == nullptr) {
            EXPECT_EQ(type->validate, nullptr) << c.type;
            continue;
        }
        ASSERT_NE(type->validate, nullptr) << c.type;
        // A value wrongly accepted shows up as "valid" in the failure instead of as an empty
        // message.
        EXPECT_EQ(type->validate(c.refused, *ctx, r).value_or(QStringLiteral("valid")),
                  QString::fromUtf8(c.message))
            << c.type;
    }
    EXPECT_EQ(covered.size(), fakerTypes().size()) << "a row for every registered type";
}

struct RangeCase {
    const char* type;
    const char* min;
    const char* max;
    // Both ends belong to the range. Where long double has a 64-bit mantissa it holds every qint64
    // exactly, while a double would round values close to the limits.
    long double low, high;
    // Tells which kind of number the value must be stored as, not whether it is whole: a "number"
    // field must not give an integer value even when it lands on 2000.
    bool integral;
};

TEST(FakerTypeGenerators, NumbersStayInTheirBounds) {
    // Fractional bounds of an integer move inwards, so 2.5 to 4.5 leaves 3 and 4. When max is
    // below min, min is the result: 7 and 3 give 7. A min of -1e30 is held to the lowest 64-bit
    // integer. A number with only min 2000, above the usual top of 1000, stays between 2000 and
    // 2001. A timestamp leaves its max out, so 10 to 12 gives 10 or 11; without bounds it falls in
    // the 365 days before the clock.
    const RangeCase cases[] = {
        {"integer", nullptr, nullptr, 1, 101, true},
        {"integer", "5", "5", 5, 5, true},
        {"integer", "7", "3", 7, 7, true},
        {"integer", "2.5", "4.5", 3, 4, true},
        {"integer", "-1e30", "-9.2e18", -9223372036854775807.0L - 1, -9.2e18L, true},
        {"number", nullptr, nullptr, 1, 1000, false},
        {"number", "2000", nullptr, 2000, 2001, false},
        {"commerce.price", "1", "2", 1, 2, false},
        {"timestamp", "10", "12", 10, 11, true},
        {"timestamp", "12", "10", 12, 12, true},
        {"timestamp", nullptr, nullptr, kTestNow / 1000 - 31536000000LL, kTestNow / 1000, true},
    };
    for (const auto& c : cases) {
        FakerFieldRule r = rule("n", c.type);
        if (c.min) {
            r.min = QString::fromUtf8(c.min);
        }
        if (c.max) {
            r.max = QString::fromUtf8(c.max);
        }
        std::set<long double> seen;
        for (quint64 seed = 0; seed < 200; ++seed) {
            const FakerValue v = generate(r, seed);
            ASSERT_EQ(v.isInt(), c.integral) << c.type;
            const long double x = v.number().value();
            ASSERT_GE(x, c.low) << c.type << " " << (c.min ? c.min : "");
            ASSERT_LE(x, c.high) << c.type << " " << (c.min ? c.min : "");
            if (!c.integral) {
                const QString text = v.textForm();
                // Counts the characters after the dot: "12.34" gives 5 - 2 - 1 = 2. A text with no
                // dot would count in full, since indexOf answers -1 there.
                EXPECT_LE(text.size() - text.indexOf(u'.') - 1, 2)
                    << "two decimals at most: " << text.toStdString();
            }
            seen.insert(x);
        }
        // Singles out the row from 2.5 to 4.5. Its bounds alone would also pass a generator stuck
        // on one end, so both 3 and 4 have to turn up among the 200 seeds.
        if (c.low == 3 && c.high == 4) {
            EXPECT_EQ(seen.size(), 2);
        }
    }
}

TEST(FakerTypeGenerators, TextsHaveTheirForms) {
    // The rules here carry nothing but a type, so the enum row shows what happens without a list
    // of values: eight lower-case letters, as for "any".
    const struct {
        const char* type;
        const char16_t* form;
    } cases[] = {
        {"uuid", u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"},
        {"color.hex", u"^#[0-9A-F]{6}$"},
        {"phone", u"^\\+7 \\(\\d{3}\\) \\d{3}-\\d{2}-\\d{2}$"},
        {"email", u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"},
        {"internet.email", u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"},
        {"url", u"^https://[a-z0-9-]+\\.[a-z.]+$"},
        {"any", u"^[a-z]{8}$"},
        {"enum", u"^[a-z]{8}$"},
        {"string", u"^[A-Z][a-z]*( [a-z]+)*\\.$"},
        {"lorem.paragraph", u"^([A-Z][a-z]*( [a-z]+)*\\.)( [A-Z][a-z]*( [a-z]+)*\\.){2}$"},
        {"date", u"^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?Z$"},
        {"address.zipCode", u"^\\d{5}(-\\d{4})?$"},
        {"currency.code", u"^[A-Z]{3}$"},
    };
    for (const auto& c : cases) {
        const JsRegex form(QStringView(c.form).toString());
        for (quint64 seed = 0; seed < 100; ++seed) {
            const FakerValue v = generate(rule("f", c.type), seed);
            // Stricter than matching the text form, which a number has too. It also holds the date
            // generator to a text value, although the date parser gives one that answers isDate.
            ASSERT_TRUE(v.isText()) << c.type;
            ASSERT_EQ(form.search(v.text()), JsRegex::Result::Found)
                << c.type << ": " << v.text().toStdString();
        }
    }
    FakerFieldRule s = rule("s", "string");
    s.length = 3;
    EXPECT_GT(generate(s, 3).text().size(), 3); // length is not applied to generated text
    FakerFieldRule e = rule("e", "enum");
    e.enumValues = {"a", "b"};
    QSet<QString> picked;
    for (quint64 seed = 0; seed < 50; ++seed) {
        picked.insert(generate(e, seed).text());
    }
    // Equality checks both directions: each listed value is picked at least once in 50 seeds, and
    // nothing outside the list appears.
    EXPECT_EQ(picked, (QSet<QString>{"a", "b"}));
}

TEST(FakerTypeGenerators, DatesStayInTheirWindow) {
    for (quint64 seed = 0; seed < 100; ++seed) {
        const auto d = parseFakerDate(generate(rule("d", "date"), seed).text());
        ASSERT_TRUE(d);
        EXPECT_LE(d->micros, kTestNow);
        // 31536000000000 microseconds are 365 days, the window used when the rule has no bounds.
        EXPECT_GE(d->micros, kTestNow - 31536000000000LL);
        // The generator moves from the low bound in whole milliseconds, so the last three digits
        // stay those of the clock: 456 for kTestNow.
        EXPECT_EQ(d->micros % 1000, kTestNow % 1000) << "keeps the microseconds of the low bound";
    }
    FakerFieldRule bounded = rule("d", "date");
    bounded.min = QStringLiteral("2024-01-01T00:00:00Z");
    bounded.max = QStringLiteral("2024-01-01T00:00:00.002Z");
    QSet<QString> seen;
    for (quint64 seed = 0; seed < 40; ++seed) {
        seen.insert(generate(bounded, seed).text());
    }
    // The window of two milliseconds holds two results because the upper bound is left out: .000
    // and .001 appear, .002 does not.
    EXPECT_EQ(seen, (QSet<QString>{"2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.001Z"}));
    const QString now = FakerDateTime{kTestNow, true}.isoText();
    // For date.past max is a number of days, and the draw stays below it. With 1 only an offset of
    // zero days is left, and zero or a negative number is treated the same way, so the result is
    // exactly the clock's time.
    for (const char* max : {"1", "0", "-5"}) {
        FakerFieldRule past = rule("p", "date.past");
        past.max = QString::fromUtf8(max);
        EXPECT_EQ(generate(past, 9).text(), now) << max;
    }
    FakerFieldRule future = rule("f", "date.future");
    // So many days, counted in microseconds, would go far past 64 bits. The result must stop at
    // the end of the date range, in the year 275760, which is written with a sign and six digits.
    future.max = QStringLiteral("99999999999999");
    EXPECT_EQ(generate(future, 1).text().left(8), QStringLiteral("+275760-")) << "held to the last instant";
    FakerFieldRule ahead = rule("f", "date.future");
    ahead.max = QStringLiteral("3");
    const auto a = parseFakerDate(generate(ahead, 5).text());
    // 86400000000 microseconds are one day, so the offset is made of whole days and the time of
    // day stays. A max of 3 allows 0, 1 or 2 days.
    EXPECT_EQ((a->micros - kTestNow) % 86400000000LL, 0);
    EXPECT_LE(a->micros - kTestNow, 2 * 86400000000LL);
}

// The members with defaults come last, so a row names only what it needs. The order is positional:
// a row that sets the pattern has to fill min, max and length with empty entries first.
struct CheckCase {
    const char* type;
    FakerValue value;
    const char* expected; // nullptr: valid
    // What the bounds limit depends on the type: the value of a number, the length of a string,
    // the moment of a date.
    const char* min = nullptr;
    const char* max = nullptr;
    // Counted in UTF-16 units: two Cyrillic letters and an emoji make 2 + 2 = 4. When it is set,
    // it is reported in place of min: "abcd" with min 5 and length 3 gets the message about 3.
    std::optional<qint64> length = std::nullopt;
    // Searched for anywhere in the text, so "b" accepts "abc" and "^b" does not. A pattern that is
    // not a valid expression, such as "[", refuses nothing.
    const char* pattern = nullptr;
    // Compared with the text form of the value, so the integer 5 matches "5". An empty list
    // accepts every value tried here.
    QList<QString> enumValues = {};
};

TEST(FakerTypeValidators, Messages) {
    // Bounds are inclusive: 10 passes with min 10. Whether a number is an integer goes by how it
    // is stored, so the real 10.0 is refused. Number messages repeat the bound as the rule writes
    // it, "5.0" included. Date messages show the bound after it has been read: "1970-01-02T00Z"
    // comes out as 1970-01-02 00:00:00.000Z, with six digits of fraction only where microseconds
    // are present.
    const CheckCase cases[] = {
        {"integer", FakerValue::integer(10), nullptr, "10"},
        {"integer", FakerValue::integer(9), "должно быть >= 10", "10"},
        {"integer", FakerValue::integer(11), "должно быть <= 10.5", nullptr, "10.5"},
        {"integer", FakerValue::real(10.5), "должно быть целым числом"},
        {"integer", FakerValue::real(10.0), "должно быть целым числом"},
        {"integer", FakerValue(QStringLiteral("10")), "должно быть целым числом"},
        {"integer", FakerValue::integer(0), "должно быть >= 5.0", "5.0", "1"},
        {"number", FakerValue::real(2.5), nullptr, "2.5", "2.5"},
        {"number", FakerValue::boolean(true), "должно быть числом"},
        {"timestamp", FakerValue::real(1.5), "должно быть числом (мс)"},
        {"string", FakerValue(QStringLiteral("abcd")), "длина должна быть 3", nullptr, nullptr, 3},
        {"string", FakerValue(QStringLiteral("abcd")), "длина должна быть >= 5", "5"},
        {"string", FakerValue(QStringLiteral("abcd")), "длина должна быть <= 3", nullptr, "3"},
        {"string", FakerValue(QStringLiteral("abcd")), "длина должна быть 3", "5", nullptr, 3},
        {"string", FakerValue(QStringLiteral("жж😀")), nullptr, nullptr, nullptr, 4},
        {"string", FakerValue(QStringLiteral("abc")), nullptr, nullptr, nullptr, std::nullopt, "["},
        {"string", FakerValue(QStringLiteral("abc")), nullptr, nullptr, nullptr, std::nullopt, "b"},
        {"string", FakerValue(QStringLiteral("abc")), "не соответствует шаблону", nullptr, nullptr,
         std::nullopt, "^b"},
        {"string", FakerValue::integer(5), "должно быть строкой"},
        {"boolean", FakerValue(QStringLiteral("true")), "должно быть true или false"},
        {"boolean", FakerValue::boolean(false), nullptr},
        {"uuid", FakerValue(QStringLiteral("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11")), nullptr},
        {"uuid", FakerValue(QStringLiteral("a0eebc99-9c0b")), "неверный формат UUID"},
        {"email", FakerValue(QStringLiteral("a@b")), "неверный формат email"},
        {"email", FakerValue(QStringLiteral("a@b.c")), nullptr},
        {"email", FakerValue::integer(5), "неверный формат email"},
        {"url", FakerValue(QStringLiteral("HTTP://x.y")), "неверный формат URL"},
        {"url", FakerValue(QStringLiteral("https://x.y/z")), nullptr},
        {"ipv4", FakerValue(QStringLiteral("1.2.3.256")), "неверный формат IPv4"},
        {"ipv4", FakerValue(QStringLiteral("01.2.3.4")), nullptr},
        {"enum",
         FakerValue(QStringLiteral("c")),
         "допустимые значения: a, b",
         nullptr,
         nullptr,
         std::nullopt,
         nullptr,
         {"a", "b"}},
        {"enum", FakerValue(QStringLiteral("c")), nullptr},
        {"enum", FakerValue::integer(5), nullptr, nullptr, nullptr, std::nullopt, nullptr, {"5"}},
        {"date", FakerValue(QStringLiteral("soon")), "должно быть датой"},
        {"date", FakerValue::integer(5), "должно быть датой"},
        {"date", FakerValue(FakerDateTime{0, true}), "должно быть не раньше 1970-01-02 00:00:00.000Z",
         "1970-01-02T00Z"},
        {"date", FakerValue(QStringLiteral("1970-01-03T00:00:00Z")),
         "должно быть не позже 1970-01-02 00:00:00.000001Z", nullptr, "1970-01-02T00:00:00.000001Z"},
    };
    for (const auto& c : cases) {
        FakerFieldRule r = rule("f", c.type);
        // A null pointer must become an unset bound. Passing it through fromUtf8 would give an
        // empty string instead, and the rule would then have a bound.
        r.min = c.min ? std::optional<QString>(QString::fromUtf8(c.min)) : std::nullopt;
        r.max = c.max ? std::optional<QString>(QString::fromUtf8(c.max)) : std::nullopt;
        r.length = c.length;
        r.pattern = c.pattern ? std::optional<QString>(QString::fromUtf8(c.pattern)) : std::nullopt;
        r.enumValues = c.enumValues;
        // A new context for each row gives it a full budget of pattern steps, so a row cannot be
        // refused because of the rows before it.
        ContextHolder ctx;
        // The pointer is called unchecked, so the table may hold only types that have a validator;
        // "phone", for one, has none.
        const auto message = fakerTypeByName(r.type)->validate(c.value, *ctx, r);
        EXPECT_EQ(message.value_or(QStringLiteral("valid")),
                  QString::fromUtf8(c.expected ? c.expected : "valid"))
            << c.type << " " << c.value.textForm().toStdString();
    }
}

// The formats are read by hand; they read every text as their patterns do, and once the request's
// pattern steps are spent they refuse every value, as a search that fails did.
TEST(FakerTypeValidators, FormatsReadTextsAsTheirPatterns) {
    // These expressions are the reference and the validators are what is tested. A change to a
    // format has to be made in both.
    const struct {
        const char* type;
        const char16_t* pattern;
    } formats[] = {
        {"uuid", u"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"},
        {"email", u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"},
        {"url", u"^https?://[^\\s]+$"},
        {"ipv4", u"^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)$"},
    };
    // The checks after the loop use texts[1], a full UUID, and texts[6], a plain email address, by
    // position. New texts therefore have to go after those two.
    const QString texts[] = {
        {},
        QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
        QStringLiteral("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A1"),
        QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\n"),
        QStringLiteral("a0eebc99x9c0b-4ef8-bb6d-6bb9bd380a11"),
        QStringLiteral("g0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
        QStringLiteral("a@b.c"),
        QStringLiteral("a@b"),
        QStringLiteral("@b.c"),
        QStringLiteral("a@.c"),
        QStringLiteral("a@b."),
        QStringLiteral("a@b..c"),
        QStringLiteral("a@.b.c"),
        QStringLiteral("a@@b.c"),
        QStringLiteral("a@b@c.d"),
        QStringLiteral("a.b@c.d.e"),
        QStringLiteral("a b@c.d"),
        QStringLiteral("a@c.d\n"),
        QStringLiteral("a\u00a0@c.d"),
        QStringLiteral("a@c\u2005.d"),
        QStringLiteral("a@c.d\ufeff"),
        QStringLiteral("a@c.d\u200b"),
        QStringLiteral("\u0436@\u0436.\u0436"),
        QString::fromUtf8("\xF0\x9F\x98\x80@x.y"),
        QStringLiteral("http://x"),
        QStringLiteral("https://x.y/z?q=1"),
        QStringLiteral("http://"),
        QStringLiteral("https://"),
        QStringLiteral("httpss://x"),
        QStringLiteral("HTTP://x.y"),
        QStringLiteral("ftp://x.y"),
        QStringLiteral("http://x y"),
        QStringLiteral("http://x\u3000"),
        QStringLiteral(" http://x"),
        QStringLiteral("1.2.3.4"),
        QStringLiteral("0.0.0.0"),
        QStringLiteral("255.255.255.255"),
        QStringLiteral("256.1.1.1"),
        QStringLiteral("249.250.199.100"),
        QStringLiteral("260.1.1.1"),
        QStringLiteral("01.02.03.04"),
        QStringLiteral("001.2.3.4"),
        QStringLiteral("012.2.3.4"),
        QStringLiteral("1.2.3"),
        QStringLiteral("1.2.3.4.5"),
        QStringLiteral("1.2.3.4."),
        QStringLiteral(".1.2.3.4"),
        QStringLiteral("1..2.3"),
        QStringLiteral("1.2.3.a"),
        QStringLiteral("1.2.3.4\n"),
        QStringLiteral("1.2.3.\u0663"),
        QStringLiteral("1234.1.1.1"),
        // The blanks a pattern's \s holds beside the usual ones, before, inside and after.
        QStringLiteral("a@b.c\r"),
        QStringLiteral("\va@b.c"),
        QStringLiteral("a\f@b.c"),
        QStringLiteral("a@b\u200a.c"),
        QStringLiteral("\u200aa@b.c"),
        QStringLiteral("\ufeffa@b.c"),
        QStringLiteral("http://x\r"),
        QStringLiteral("\fhttp://x"),
        QStringLiteral("http://x\vy"),
        QStringLiteral("http://x\u200a"),
        QStringLiteral("\ufeffhttp://x"),
        QStringLiteral("1.2.3.4\r"),
        QStringLiteral("\v1.2.3.4"),
        QStringLiteral("1.2.3.4\u200a"),
        QStringLiteral("\ufeff1.2.3.4"),
        QStringLiteral("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\f"),
        QStringLiteral("\u200aa0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
        QStringLiteral("\ufeffa0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"),
    };
    for (const auto& format : formats) {
        const JsRegex pattern(QStringView(format.pattern).toString());
        const FakerFieldRule r = rule("f", format.type);
        ContextHolder ctx;
        // Each text is tried against all four formats and not just the one it resembles, so an
        // address also has to be refused as a UUID wherever the pattern refuses it.
        for (const QString& text : texts) {
            const bool refused = fakerTypeByName(r.type)->validate(FakerValue(text), *ctx, r).has_value();
            // Both sides are true for a refusal, so the check catches a validator that is too
            // strict as well as one that is too lenient. The zero-width space U+200B, for example,
            // is not a blank for \s, so the email ending in it has to pass.
            EXPECT_EQ(refused, pattern.search(text) != JsRegex::Result::Found)
                << format.type << " " << text.toStdString();
        }
        // Empties the budget only after the comparison, since from here on this context refuses
        // everything. The UUID and the email address used below pass their own formats while steps
        // remain, so their refusal comes from the budget.
        ctx->regexSteps() = JsRegex::StepBudget(0);
        EXPECT_TRUE(fakerTypeByName(r.type)->validate(FakerValue(texts[1]), *ctx, r).has_value());
        EXPECT_TRUE(fakerTypeByName(r.type)->validate(FakerValue(texts[6]), *ctx, r).has_value());
    }
}

TEST(FakerTypeParsers, TextsBecomeValues) {
    FakerRequestData request;
    // Gives the placeholder {req.query.n} below something to resolve to.
    request.query.set(QStringLiteral("n"), QStringLiteral("12"));
    ContextHolder ctx(request);
    const FakerFieldRule any = rule("f", "any");
    // The name selects the parser, while the same "any" rule is handed to all of them. The results
    // therefore come from the text and the request, not from settings of a rule.
    auto parse = [&](const char* type, const char* text) {
        return fakerTypeByName(QString::fromUtf8(type))->parse(QString::fromUtf8(text), *ctx, any);
    };
    EXPECT_EQ(parse("integer", " 0x1F ")->toJson(), Json(31));
    // The placeholder is filled in first and the resulting "12" is then read as a number, so the
    // result is an integer and not a text.
    EXPECT_EQ(parse("integer", "{req.query.n}")->toJson(), Json(12));
    // A fraction gives no value at all; the integer parser neither rounds nor cuts it off.
    EXPECT_FALSE(parse("integer", "1.5"));
    EXPECT_EQ(parse("number", "1.5")->toJson(), Json(1.5));
    EXPECT_EQ(parse("number", "7")->toJson(), Json(7));
    EXPECT_FALSE(parse("number", "x"));
    EXPECT_EQ(parse("boolean", " YES ")->toJson(), Json(true));
    EXPECT_EQ(parse("boolean", "Off")->toJson(), Json(false));
    // Only words are tried for true and false here, in any case and with blanks around them; the
    // digit 2 stands for neither.
    EXPECT_FALSE(parse("boolean", "2"));
    EXPECT_TRUE(parse("date", " 2024-01-15 ")->isDate());
    // A year alone is too little for a date, while a full day without a time is enough.
    EXPECT_FALSE(parse("date", "2024"));
    // An email is kept exactly as it came, with its blanks, and {x} stays because it names nothing
    // in the request. The format is a matter for the validator, not the parser.
    EXPECT_EQ(parse("email", " {x} ")->text(), QStringLiteral(" {x} "));
    EXPECT_EQ(parse("timestamp", "1700000000000")->toJson(), Json(1700000000000LL));
}

} // namespace
