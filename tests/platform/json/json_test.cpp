#include "platform/json/json.h"
#include "platform/json/json_utf8.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using velmora::Json;
using velmora::JsonStyle;

namespace {

struct RealCase {
    double value;
    const char* text; // Node's String(x), plus ".0" after a whole value
};

TEST(JsonWriter, RealsFollowTheEcmascriptTextForm) {
    const RealCase cases[] = {
        {2.0, "2.0"},
        {12.5, "12.5"},
        {0.5, "0.5"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "10000000000000000.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.2345678901234568e+20, "123456789012345680000.0"},
        {1e-5, "0.00001"},
        {1e-6, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {123.456, "123.456"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-1234.5e30, "-1.2345e+33"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(velmora::realText(c.value), c.text) << c.text;
    }
}

TEST(JsonWriter, NonFiniteRealsAreRefused) {
    EXPECT_THROW(velmora::writeJson(Json(std::nan(""))), velmora::JsonWriteError);
    EXPECT_THROW(velmora::writeJson(Json(std::numeric_limits<double>::infinity())), velmora::JsonWriteError);
    EXPECT_EQ(velmora::jsNumberText(std::nan("")), "NaN");
    EXPECT_EQ(velmora::jsNumberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

TEST(JsonWriter, IntegersStayIntegers) {
    const Json v = velmora::parseJson(std::string_view(R"([7, -3, 7.0, 18446744073709551615, 1e2])"));
    EXPECT_EQ(velmora::writeJson(v), "[7,-3,7.0,18446744073709551615,100.0]");
}

TEST(JsonWriter, IndentedKeepsInsertionOrderAndNonAscii) {
    Json v = Json::object();
    v["zeta"] = "Привет";
    v["alpha"] = Json::array({1, Json::object(), Json::array()});
    v["mid"] = nullptr;
    EXPECT_EQ(
        velmora::writeJson(v, JsonStyle::Indented),
        "{\n  \"zeta\": \"Привет\",\n  \"alpha\": [\n    1,\n    {},\n    []\n  ],\n  \"mid\": null\n}");
}

TEST(JsonWriter, EscapesControlCharactersOnly) {
    const Json v = std::string("a\"b\\c/d\n\t\x01\x7f");
    EXPECT_EQ(velmora::writeJson(v), "\"a\\\"b\\\\c/d\\n\\t\\u0001\x7f\"");
}

TEST(JsonWriter, LongTextsAreCopiedWholeBetweenEscapes) {
    const std::string run(5000, 'x');
    const Json v = run + "\n" + run + "\xD0\xB4\xff" + run;
    EXPECT_EQ(velmora::writeJson(v), "\"" + run + "\\n" + run + "\xD0\xB4\xEF\xBF\xBD" + run + "\"");
}

// Plain runs are copied whole: an escape or a multi-byte character ends a run wherever it stands.
TEST(JsonWriter, EscapesAreFoundAtEveryOffset) {
    for (const char* special :
         {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "/", "\xD0\xB4", "\xF0\x9F\x9F\xA2"}) {
        for (size_t offset = 0; offset < 18; ++offset) {
            const Json v = std::string(offset, 'a') + special + std::string(9, 'b') + special;
            EXPECT_EQ(velmora::writeJson(v), v.dump()) << offset << " " << special;
        }
    }
}

TEST(JsonWriter, InvalidUtf8IsReplacedNotThrown) {
    const Json v = std::string("ok\xff\xc3(end\xed\xa0\x80");
    EXPECT_EQ(velmora::writeJson(v),
              "\"ok\xEF\xBF\xBD\xEF\xBF\xBD(end\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST(JsonWriter, CanonicalOrdersMembersByUtf16CodeUnits) {
    // U+10000 is a surrogate pair (0xD800...) and sorts before U+E000 in UTF-16 order, though
    // after it in code point order.
    Json v = Json::object();
    v["\xee\x80\x80"] = 1;     // U+E000
    v["\xf0\x90\x80\x80"] = 2; // U+10000
    v["b"] = Json::object({{"y", 1}, {"x", 2}});
    v["a"] = Json::array({3, 1});
    EXPECT_EQ(velmora::writeJson(v, JsonStyle::Canonical),
              "{\"a\":[3,1],\"b\":{\"x\":2,\"y\":1},\"\xf0\x90\x80\x80\":2,\"\xee\x80\x80\":1}");
}

TEST(JsonReader, RefusesNestingBeyondTheLimit) {
    const std::string deep(100000, '[');
    EXPECT_THROW(velmora::parseJson(std::string_view(deep)), velmora::JsonParseError);
    const std::string ok = std::string(10, '[') + std::string(10, ']');
    EXPECT_NO_THROW(velmora::parseJson(std::string_view(ok), 10));
    EXPECT_THROW(velmora::parseJson(std::string_view(std::string(11, '[') + std::string(11, ']')), 10),
                 velmora::JsonParseError);
}

// The reader builds objects its own way; the library's own reader is the reference.
TEST(JsonReader, GivesTheSameTreeAsTheLibraryReader) {
    const char* texts[] = {
        R"({"a": 1, "b": {"x": [1, {"y": 2}]}, "a": {"z": [3]}, "c": null, "b": 5})",
        R"([{"k": 1, "k": [{"k": {}}, []]}, "t\u00e9xt", -0.0, 1e2, 18446744073709551615, -5, true])",
        "\xEF\xBB\xBF {\"bom\": \"\xD0\xB4\"} ",
        "{}",
        "7",
        "[18446744073709551616, -9223372036854775809, 123456789012345678901234567890]", // past 64 bits
    };
    for (const char* text : texts) {
        EXPECT_EQ(velmora::parseJson(std::string_view(text)), Json::parse(text)) << text;
    }
    // Objects past the few members searched directly, names repeated far apart and close by.
    std::string many = "{";
    for (int i = 0; i < 300; ++i) {
        many += "\"n" + std::to_string(i % 97) + "\":" + std::to_string(i) +
                (i % 50 == 0 ? ",\"x\":{\"n1\":[]}" : "") + ",";
    }
    many += "\"n5\":\"last\"}";
    EXPECT_EQ(velmora::parseJson(std::string_view(many)), Json::parse(many));
    EXPECT_EQ(velmora::writeJson(velmora::parseJson(std::string_view(texts[0]))),
              R"({"a":{"z":[3]},"b":5,"c":null})")
        << "a repeated name keeps its first place and takes the last value";
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/exchange/postman/shop_v21.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string fixture = file.readAll().toStdString();
    EXPECT_EQ(velmora::parseJson(std::string_view(fixture)), Json::parse(fixture));
}

// n names of three or more letters ("aaa", "baa", ...), prefixed so that levels do not share them.
std::string namesAndValues(int n, const std::string& prefix, const std::function<std::string(int)>& value) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
        std::string name = prefix;
        int k = i;
        do {
            name.push_back(static_cast<char>('a' + k % 26));
            k /= 26;
        } while (k > 0 || name.size() < prefix.size() + 3);
        text += (i > 0 ? ",\"" : "\"") + name + "\":" + value(i);
    }
    return text + "}";
}

// The same bytes with every object turned into an array: no names to look up, nothing else
// changed (the names hold no braces or colons).
std::string asPlainArray(std::string text) {
    for (char& c : text) {
        c = c == '{' ? '[' : c == '}' ? ']' : c == ':' ? ',' : c;
    }
    return text;
}

double secondsToRead(const std::string& text) {
    const auto start = std::chrono::steady_clock::now();
    const Json value = velmora::parseJson(std::string_view(text));
    EXPECT_FALSE(value.is_null());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Hostile objects (a request body, a pushed message) must not cost more than their size: each
// shape is timed against a plain array of the same bytes, the best of a few runs of each.
TEST(JsonReader, ObjectsOfAnyShapeReadInLinearTime) {
    const auto zero = [](int) { return std::string("0"); };
    struct Shape {
        const char* name;
        std::string text;
    };
    std::string repeated = namesAndValues(10000, "", zero);
    repeated.back() = ',';
    repeated += namesAndValues(10000, "", [](int i) { return std::to_string(i); }).substr(1);
    // Four levels of 5000 names, each level's first member holding the next.
    const std::function<std::string(int)> nested = [&](int level) {
        return level == 0 ? std::string("0")
                          : namesAndValues(5000, std::string(1, char('p' + level)),
                                           [&, level](int i) { return i == 0 ? nested(level - 1) : "0"; });
    };
    const Shape shapes[] = {
        {"many distinct names", namesAndValues(20000, "", zero)},
        {"every name twice, far apart", repeated},
        {"many names on every level", nested(4)},
    };
    for (const Shape& shape : shapes) {
        const std::string array = asPlainArray(shape.text);
        ASSERT_EQ(array.size(), shape.text.size());
        double object = 1e9, plain = 1e9;
        for (int run = 0; run < 5; ++run) {
            object = std::min(object, secondsToRead(shape.text));
            plain = std::min(plain, secondsToRead(array));
        }
        EXPECT_LE(object, 5 * plain) << shape.name << ": " << object << " s against " << plain << " s";
    }
}

TEST(JsonReader, InvalidTextsFail) {
    for (const char* text : {"", "{", "[1,]", "nul", "\"\\ud800\"", "1e400", "{\"a\":1}x"}) {
        EXPECT_FALSE(velmora::tryParseJson(std::string_view(text)).has_value()) << text;
    }
}

// Every node of the same type as the library reader's, so that 7 stays unsigned, -7 signed and
// 7.0 a real (the library's == calls 7 and 7.0 equal).
void expectSameTree(const Json& ours, const Json& library, const std::string& where) {
    ASSERT_EQ(ours.type(), library.type()) << where;
    if (ours.is_object()) {
        ASSERT_EQ(ours.size(), library.size()) << where;
        auto other = library.begin();
        for (auto it = ours.begin(); it != ours.end(); ++it, ++other) {
            ASSERT_EQ(it.key(), other.key()) << where;
            expectSameTree(it.value(), other.value(), where + "/" + it.key());
        }
    } else if (ours.is_array()) {
        ASSERT_EQ(ours.size(), library.size()) << where;
        for (size_t i = 0; i < ours.size(); ++i) {
            expectSameTree(ours[i], library[i], where + "/" + std::to_string(i));
        }
    } else if (ours.is_number_float()) {
        EXPECT_EQ(std::signbit(ours.get<double>()), std::signbit(library.get<double>())) << where;
        EXPECT_EQ(ours.get<double>(), library.get<double>()) << where;
    } else {
        EXPECT_EQ(ours, library) << where;
    }
}

std::string repeated(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// The shapes a faster reader could get wrong read exactly as the library reads them.
TEST(JsonReader, EveryShapeReadsAsTheLibraryReadsIt) {
    std::string manyKeys = "{";
    for (int i = 0; i < 2000; ++i) {
        manyKeys += "\"k" + std::to_string((i * 7919) % 1013) + "\":" +
                    (i % 9 == 0 ? R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"a":{}})"
                                : std::to_string(i)) +
                    ",";
    }
    manyKeys += "\"end\":[]}";
    struct Shape {
        const char* name;
        std::string text;
    };
    const Shape shapes[] = {
        {"many keys, repeated near and far, nested indexes", manyKeys},
        {"empty objects and arrays everywhere", R"({"a":{},"b":[],"c":[{},[],{"d":{}}],"":{ }, "e" : [ ] })"},
        {"many empty objects", "[" + repeated("{},", 5000) + "{}]"},
        {"deep nesting", repeated("{\"x\":[", 250) + "1" + repeated("]}", 250)},
        {"huge and tiny numbers",
         "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809,"
         " 123456789012345678901234567890, -0, 0, -0.0, 1e-400, -1e-400, 4.9e-324, 2.4e-324,"
         " 1.7976931348623157e308, 1E+2, 1e-2, 0.1, 7, -7, 7.0]"},
        {"a repeated name keeps its first place and its last value",
         R"({"a":1,"b":2,"a":{"z":[3]},"c":null,"b":[{"b":1,"b":2}],"a":"last"})"},
        {"escapes and UTF-8",
         "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\\uD83D\\uDE00 \xD0\xB4\xF0\x9F\x98\x80\\u20ac\", "
         "\"a long text without escapes, longer than a word at a time: 0123456789\", "
         "\"\\n\xD0\x9F\xD1\x80\xD0\xB8\xC2\xA0\xE2\x82\xAC\xF0\x9F\x98\x80 after an escape, a word at a "
         "time\"]"},
        {"byte order mark and white space", "\xEF\xBB\xBF \t\r\n{ \"k\" :\n[ 1 , 2 ]\t}\n "},
        {"names with escapes are the same names", R"({"a\u0062":1,"ab":2,"\u0061b":3})"},
    };
    for (const Shape& shape : shapes) {
        expectSameTree(velmora::parseJson(std::string_view(shape.text)), Json::parse(shape.text), shape.name);
    }
}

// A refused text keeps the library's own message, and the depth limit its own.
TEST(JsonReader, RefusedTextsKeepTheirMessages) {
    for (const char* text :
         {"", "{", "[1,]", "nul", "\"\\ud800\"", "\"\\udc00\"", "1e400", "{\"a\":1}x", "01", "[1 2]",
          "{\"a\" 1}", "{1:2}", "\"\x01\"", "\"\xff\"", "\xEF\xBB", "-", "1.", "[\"a\\q\"]", "{\"a\":1,}",
          "\"\xed\xa0\x80\"",
          // broken sequences of two bytes, before and after an escape
          "\"\xc1\xbf\"", "\"\xd0\"", "\"\xd0(\"", "\"\\n\xc0\xaf\"", "\"\\n\xd0\xb4\xd0\"", "\"\\n\xff\""}) {
        std::string expected;
        try {
            const Json ignored = Json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            expected = e.what();
        } catch (const nlohmann::json::out_of_range& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty()) << text;
        try {
            const Json ignored = velmora::parseJson(std::string_view(text));
            ADD_FAILURE() << text;
        } catch (const velmora::JsonParseError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << text;
        }
    }
    try {
        const Json ignored = velmora::parseJson(std::string_view(repeated("[", 11) + repeated("]", 11)), 10);
        ADD_FAILURE();
    } catch (const velmora::JsonParseError& e) {
        EXPECT_STREQ(e.what(), "JSON nesting is deeper than 10 levels");
    }
}

// A long list is handed over item by item, the list itself left empty; nothing else is split.
TEST(JsonReader, ItemsOfAListAreHandedOverOneByOne) {
    std::vector<Json> got;
    const auto each = [&](Json&& item) { got.push_back(std::move(item)); };
    const std::string list = R"([{"a":[1,2],"a":[3]}, 3, [4,[5]], {}, "t"])";
    const auto root = velmora::tryParseJsonItems(list, each);
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(*root, Json::array());
    EXPECT_EQ(Json(got), Json::parse(list));
    got.clear();
    const std::string object = R"({"a":[1,{"b":[]}]})";
    EXPECT_EQ(velmora::tryParseJsonItems(object, each), Json::parse(object));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(velmora::tryParseJsonItems("[1,2,", each).has_value());
    EXPECT_FALSE(velmora::tryParseJsonItems(std::string(600, '['), each).has_value());
}

// The byte array holds the very text of the string writer.
TEST(JsonWriter, ByteArrayTextIsTheSameText) {
    const Json v = Json::parse(R"({"b":[1,-2,3.5,1e300,{"x":"Привет\n"}],"a":{},"c":[]})");
    for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Indented, JsonStyle::Canonical}) {
        const std::string text = velmora::writeJson(v, style);
        EXPECT_EQ(velmora::writeJsonUtf8(v, style), QByteArray(text.data(), qsizetype(text.size())));
    }
}

// Walks a tree with the streaming writer's calls: containers opened and closed, the leaves at a
// few places written whole, so that both ways of writing a value meet every position.
void streamTree(velmora::JsonStreamWriter& w, const Json& v, int depth) {
    if (!v.is_structured() || (depth % 2 == 1 && v.size() == 1)) {
        if (v.is_string()) {
            w.string(v.get_ref<const std::string&>());
        } else {
            w.value(v);
        }
        return;
    }
    if (v.is_object()) {
        w.beginObject();
        for (const auto& [key, member] : v.get_ref<const Json::object_t&>()) {
            w.key(key);
            streamTree(w, member, depth + 1);
        }
        w.endObject();
    } else {
        w.beginArray();
        for (const auto& item : v) {
            streamTree(w, item, depth + 1);
        }
        w.endArray();
    }
}

// Written as it goes, a document is the very text of the tree writer, in a string or in pieces
// to a sink, and a text written at its level fits in as a value.
TEST(JsonWriter, StreamingGivesTheTreeWritersText) {
    const Json big = Json::array({std::string(200000, 'x'), "Привет\n", Json::object()});
    const Json cases[] = {
        Json::parse(R"({"b":[1,-2,3.5,1e300,{"x":"Привет\n"}],"a":{},"c":[],"d":[[]],"e":{"f":{}}})"),
        Json::parse(R"([[1,[2,[3]]],{"k":null,"t":true}])"),
        Json::parse(R"({})"),
        Json::parse(R"("top")"),
        Json{{"big", big}, {"more", big}},
    };
    for (const Json& tree : cases) {
        for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Indented}) {
            const std::string expected = velmora::writeJson(tree, style);
            std::string direct;
            velmora::JsonStreamWriter intoString(direct, style);
            streamTree(intoString, tree, 0);
            EXPECT_TRUE(intoString.finish());
            EXPECT_EQ(direct, expected);

            std::string pieces;
            int count = 0;
            velmora::JsonStreamWriter toSink(
                [&](std::string_view piece) {
                    pieces += piece;
                    ++count;
                    return true;
                },
                style);
            streamTree(toSink, tree, 0);
            EXPECT_TRUE(toSink.finish());
            EXPECT_EQ(pieces, expected);
            EXPECT_GE(count, expected.size() > (size_t(64) << 10) ? 2 : 1); // handed over before the end
        }
    }

    const Json member = Json::parse(R"({"x":[1,{"y":2}]})");
    std::string written;
    velmora::JsonStreamWriter atLevel(written, JsonStyle::Indented, 2);
    atLevel.value(member);
    std::string outer;
    velmora::JsonStreamWriter document(outer, JsonStyle::Indented);
    document.beginObject();
    document.key("a");
    document.beginArray();
    document.text(written);
    document.endArray();
    document.endObject();
    EXPECT_EQ(outer, velmora::writeJson(Json{{"a", Json::array({member})}}, JsonStyle::Indented));
}

// A text written from its UTF-16 is the text of its JSON value, into a string and in pieces to a
// sink: escapes and characters of every width at every offset of a word, pairs and lone
// surrogates, and texts long enough to be written in several blocks and pieces.
TEST(JsonWriter, StreamedTextsAreTheirValuesText) {
    const QString pair = QString::fromUtf16(u"\U0001F7E2");
    const QString specials[] = {
        QStringLiteral("\""),
        QStringLiteral("\\"),
        QStringLiteral("\n"),
        QString(QChar(0x01)),
        QString(QChar(0x1F)),
        QString(QChar(0x7F)),
        QStringLiteral("/"),
        QStringLiteral("д"),
        QString(QChar(0x800)),
        QString(QChar(0xFFFF)),
        pair,
        QString(QChar(0xD800)),                 // a high surrogate alone
        QString(QChar(0xDC00)),                 // a low one alone
        QString(QChar(0xDC00)) + QChar(0xD800), // the two halves the wrong way round
    };
    std::vector<QString> texts;
    for (const QString& special : specials) {
        for (int offset = 0; offset < 9; ++offset) {
            texts.push_back(QString(offset, u'a') + special + QString(5, u'b') + special);
        }
    }
    // A pair across the end of a block, and texts past one piece of the sink.
    for (int before : {4094, 4095, 4096}) {
        texts.push_back(QString(before, u'x') + pair + QStringLiteral("Привет\n"));
    }
    texts.push_back(QString(70000, u'д') + QStringLiteral("\t\"end\""));
    texts.push_back(QString(70000, u'x') + QChar(0xD800));
    for (const QString& text : texts) {
        for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Indented}) {
            const std::string expected = velmora::writeJson(Json::array({velmora::jsonFrom(text)}), style);
            std::string direct;
            velmora::JsonStreamWriter intoString(direct, style);
            std::string pieces;
            velmora::JsonStreamWriter toSink(
                [&](std::string_view piece) {
                    pieces += piece;
                    return true;
                },
                style);
            for (velmora::JsonStreamWriter* w : {&intoString, &toSink}) {
                w->beginArray();
                w->string(QStringView(text));
                w->endArray();
                EXPECT_TRUE(w->finish());
            }
            EXPECT_EQ(direct, expected) << text.left(40).toStdString();
            EXPECT_EQ(pieces, expected) << text.left(40).toStdString();
        }
    }
}

// After a sink refuses a piece nothing more reaches it, and the writer says so at the end.
TEST(JsonWriter, StreamingStopsAtARefusingSink) {
    int calls = 0;
    velmora::JsonStreamWriter w(
        [&](std::string_view) {
            ++calls;
            return false;
        },
        JsonStyle::Compact);
    w.beginArray();
    for (int i = 0; i < 4; ++i) {
        w.string(std::string(100000, 'a'));
    }
    w.endArray();
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(calls, 1);
}

} // namespace
