/*
 * Holds the table of built-in value types and finds a type by its name. The table is one
 * function-local static, filled by registerBuiltins when a public function is first called and
 * left unchanged afterwards, which keeps the pointers and references handed out valid. The
 * definitions sit in one list, and two hashes lead from names to positions in it: one by
 * lower-cased name, one by exact spelling. Views get a separate catalog that carries the
 * descriptive fields without the function pointers.
 */
#include "services/faker/faker_types.h"

#include "services/faker/faker_context.h"
#include "services/faker/faker_type_ops.h"

#include <QHash>

namespace velmora {

namespace {

using namespace faker_ops;
using K = FakerValueKind;

struct Registry {
    // The hashes refer to this list by position and not by pointer, since append can move the
    // elements while the table is being filled.
    QList<FakerTypeDef> types;
    QHash<QString, qsizetype> byName;    // lower-cased names and aliases
    QHash<QString, qsizetype> asWritten; // names and aliases as registered, to what byName gives
};

Registry& registry() {
    static Registry r;
    return r;
}

// Inserting a key again replaces its index, so if two types share a lower-cased name or alias, the
// one registered later is found.
void add(const FakerTypeDef& def) {
    Registry& r = registry();
    r.types.append(def);
    const qsizetype index = r.types.size() - 1;
    r.byName.insert(def.name.toLower(), index);
    for (const auto& alias : def.aliases) {
        r.byName.insert(alias.toLower(), index);
    }
}

// A generator that gives one value of the request's fake-data generator.
template <QString (FakeData::*Op)()> FakerValue fake(FakerEvalContext& ctx, const FakerFieldRule&) {
    // The member function is a template argument, so each instance is an ordinary function without
    // captured state and fits the Generate pointer.
    return FakerValue((ctx.fakeData().*Op)());
}

FakerValue url(FakerEvalContext& ctx, const FakerFieldRule&) {
    return FakerValue(QStringLiteral("https://") + ctx.fakeData().domainName());
}

FakerValue paragraph(FakerEvalContext& ctx, const FakerFieldRule&) {
    return FakerValue(ctx.fakeData().loremSentences(3));
}

// The order of the calls is visible outside: fakerTypes() keeps it, and a category takes its place
// from its first type. "date" comes before "email", for example, so the text category stands ahead
// of the internet one. Moving an entry can therefore reorder the pickers.
void registerBuiltins() {
    const QString basic = QStringLiteral("Базовые");
    const QString text = QStringLiteral("Текст и даты");
    const QString net = QStringLiteral("Интернет");
    const QString person = QStringLiteral("Человек");
    const QString place = QStringLiteral("Адрес и компания");
    // The labels are Cyrillic literals, so the bytes have to be read as UTF-8.
    const auto s = [](const char* literal) { return QString::fromUtf8(literal); };
    // Shorthand for string types without a validator. Their values can still be held to a rule's
    // value list, which validateValue checks apart from the type.
    const auto simple = [&](const char* name, const char* label, const QString& category,
                            FakerTypeDef::Generate generate, QList<QString> aliases = {}) {
        add({s(name), s(label), category, K::string, std::move(aliases), generate, nullptr, parseAsIs});
    };

    add({s("integer"),
         s("Целое число"),
         basic,
         K::integer,
         {s("int"), s("long")},
         randomInt,
         integerRange,
         parseInteger});
    add({s("number"),
         s("Число"),
         basic,
         K::number,
         {s("float"), s("double"), s("decimal")},
         randomDouble,
         numberRange,
         parseNumber});
    add({s("string"), s("Строка"), basic, K::string, {s("str"), s("text")}, lorem, textLength, parseAsIs});
    add({s("boolean"),
         s("Логическое"),
         basic,
         K::boolean,
         {s("bool")},
         randomBool,
         booleanCheck,
         parseBoolean});
    add({s("uuid"), s("UUID"), basic, K::string, {s("guid")}, randomUuid, uuidFormat, parseAsIs});
    add({s("date"),
         s("Дата (ISO)"),
         text,
         K::date,
         {s("datetime"), s("isoDate")},
         randomDate,
         dateRange,
         parseDate});
    // The kind is integer and the parser is the integer one; what sets this type apart from
    // "integer" is its generator and its range check.
    add({s("timestamp"),
         s("Timestamp (мс)"),
         text,
         K::integer,
         {},
         randomTimestamp,
         timestampRange,
         parseInteger});
    add({s("enum"),
         s("Одно из списка"),
         basic,
         K::string,
         {s("oneOf"), s("pick")},
         enumPick,
         enumCheck,
         parseAsIs});
    add({s("any"), s("Любое значение"), basic, K::any, {s("raw")}, fixedOrWord, nullptr, parseAsIs});
    add({s("email"), s("Email"), net, K::string, {}, fake<&FakeData::email>, emailFormat, parseAsIs});
    add({s("internet.email"),
         s("Email (faker)"),
         net,
         K::string,
         {},
         fake<&FakeData::email>,
         emailFormat,
         parseAsIs});
    add({s("url"), s("URL"), net, K::string, {s("uri")}, url, urlFormat, parseAsIs});
    add({s("ipv4"), s("IPv4"), net, K::string, {}, fake<&FakeData::ipv4>, ipv4Format, parseAsIs});
    simple("phone", "Телефон", net, phone);
    simple("internet.username", "Username (faker)", net, fake<&FakeData::userName>);
    simple("internet.domain", "Домен (faker)", net, fake<&FakeData::domainName>);
    simple("internet.password", "Пароль (faker)", net, fake<&FakeData::password>);
    simple("person.firstName", "Имя", person, fake<&FakeData::firstName>);
    simple("person.lastName", "Фамилия", person, fake<&FakeData::lastName>);
    simple("person.fullName", "Имя и фамилия", person, fake<&FakeData::fullName>, {s("person.name")});
    simple("location.city", "Город", place, fake<&FakeData::city>, {s("address.city")});
    simple("location.country", "Страна", place, fake<&FakeData::country>, {s("address.country")});
    simple("address.street", "Улица и дом", place, fake<&FakeData::streetAddress>);
    simple("address.zipCode", "Индекс", place, fake<&FakeData::zipCode>);
    simple("company.name", "Компания", place, fake<&FakeData::companyName>);
    simple("job.title", "Должность", place, fake<&FakeData::jobTitle>);
    simple("lorem.word", "Слово", text, fake<&FakeData::loremWord>);
    simple("lorem.sentence", "Предложение", text, fake<&FakeData::loremSentence>);
    simple("lorem.paragraph", "Абзац", text, paragraph);
    simple("food.dish", "Блюдо", text, fake<&FakeData::dish>);
    simple("color.hex", "Цвет (hex)", text, hexColour);
    simple("currency.code", "Код валюты", text, fake<&FakeData::currencyCode>);
    add({s("commerce.price"),
         s("Цена"),
         text,
         K::number,
         {s("price")},
         randomDouble,
         numberRange,
         parseNumber});
    // With no validator, a request value for these two types has to be readable as a date, but it
    // isn't checked to lie in the past or the future.
    add({s("date.past"), s("Дата в прошлом"), text, K::date, {}, daysBack, nullptr, parseDate});
    add({s("date.future"), s("Дата в будущем"), text, K::date, {}, daysAhead, nullptr, parseDate});
}

void ensureRegistered() {
    Registry& r = registry();
    // An empty list means nothing is registered yet, so the later calls cost one test.
    if (r.types.isEmpty()) {
        registerBuiltins();
        // A rule names its type mostly as the registry writes it ("person.fullName"): found so,
        // it needs no lower-cased copy.
        for (const FakerTypeDef& def : r.types) {
            // The index is taken from byName, after all types are in, so that both hashes give the
            // same type for a name even where a later entry took over the lower-cased key.
            r.asWritten.insert(def.name, r.byName.value(def.name.toLower()));
            for (const auto& alias : def.aliases) {
                r.asWritten.insert(alias, r.byName.value(alias.toLower()));
            }
        }
    }
}

} // namespace

const QList<FakerTypeDef>& fakerTypes() {
    ensureRegistered();
    return registry().types;
}

// Tries the cheapest look-up first: the exact spelling, then the name as given among the
// lower-cased keys, then a trimmed and lower-cased copy. "isoDate" is found by the first,
// "isodate" by the second and " ISODATE " by the third.
const FakerTypeDef* fakerTypeByName(const QString& name) {
    ensureRegistered();
    const Registry& r = registry();
    // Names as stored are mostly the registry's own: those need no copy to look up.
    if (const auto exact = r.asWritten.constFind(name); exact != r.asWritten.constEnd()) {
        return &r.types[*exact];
    }
    if (const auto lower = r.byName.constFind(name); lower != r.byName.constEnd()) {
        return &r.types[*lower];
    }
    const auto it = r.byName.constFind(name.trimmed().toLower());
    // The pointer leads into the registry's list, so the caller doesn't own it; an unknown name
    // gives nullptr, which callers have to handle.
    return it == r.byName.constEnd() ? nullptr : &r.types[*it];
}

FakerTypeCategories fakerTypesGrouped() {
    ensureRegistered();
    return fakerTypesInCategories(registry().types);
}

const FakerTypeCatalog& fakerTypeCatalog() {
    // The lambda runs once, on the first call. fakerTypes() inside it makes sure that the types
    // are registered before they are copied.
    static const FakerTypeCatalog catalog = [] {
        QList<FakerTypeInfo> types;
        for (const FakerTypeDef& def : fakerTypes()) {
            types.append({def.name, def.label, def.category, def.kind, def.aliases});
        }
        return FakerTypeCatalog(std::move(types));
    }();
    return catalog;
}

} // namespace velmora
