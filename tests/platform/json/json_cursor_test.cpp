#include "platform/json/json.h"
#include "platform/json/json_cursor.h"
#include "platform/json/json_utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using velmora::Json;
using velmora::JsonCursor;
using velmora::JsonItemCutter;
using velmora::JsonParseError;

namespace {

// The tree of the value at the cursor, made step by step; a name met twice keeps its first place
// and takes the last value, as parseJson has it.
Json treeAt(JsonCursor& in) {
    switch (in.peek()) {
    case JsonCursor::Kind::Object: {
        Json out = Json::object();
        in.beginObject();
        std::string_view name;
        while (in.nextMember(name)) {
            const std::string key(name);
            out[key] = treeAt(in);
        }
        return out;
    }
    case JsonCursor::Kind::Array: {
        Json out = Json::array();
        in.beginArray();
        while (in.nextItem()) {
            out.push_back(treeAt(in));
        }
        return out;
    }
    case JsonCursor::Kind::String:
        return in.text().toStdString();
    case JsonCursor::Kind::Number:
        return in.number();
    case JsonCursor::Kind::Boolean:
        return in.boolean();
    case JsonCursor::Kind::Null:
        in.null();
        return nullptr;
    }
    return {};
}

Json walk(std::string_view text, int maxDepth = velmora::kDefaultJsonMaxDepth) {
    JsonCursor in(text, maxDepth);
    Json out = treeAt(in);
    in.finish();
    return out;
}

std::string repeated(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

const char* const kAccepted[] = {
    R"({"a": 1, "b": {"x": [1, {"y": 2}]}, "a": {"z": [3]}, "c": null, "b": 5})",
    R"([{"k": 1, "k": [{"k": {}}, []]}, "t\u00e9xt", -0.0, 1e2, 18446744073709551615, -5, true, false])",
    "\xEF\xBB\xBF {\"bom\": \"\xD0\xB4\"} ",
    "{}",
    "[]",
    "7",
    "\"\"",
    "[18446744073709551616, -9223372036854775809, 123456789012345678901234567890, 4.9e-324, 1E+2]",
    "[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\\u00e9\\uD83D\\uDE00 \xD0\xB4\xF0\x9F\x98\x80\\u20ac\"]",
    "{\"\\u0061b\": 1, \"ab\": 2, \"long text, longer than a word at a time, \xD0\x9F\xD1\x80\xD0\xB8\": 3}",
    " \t\r\n{ \"k\" :\n[ 1 , 2 ]\t}\n ",
};

// Step by step, the cursor gives the tree parseJson gives, of every kind of value.
TEST(JsonCursor, WalksTextsAsTheReaderReadsThem) {
    for (const char* text : kAccepted) {
        EXPECT_EQ(walk(text), velmora::parseJson(std::string_view(text))) << text;
    }
    // skip and value leave the cursor where the walk would.
    for (const char* text : kAccepted) {
        JsonCursor skipped(text);
        skipped.skip();
        EXPECT_NO_THROW(skipped.finish()) << text;
        JsonCursor whole(text);
        EXPECT_EQ(whole.value(), velmora::parseJson(std::string_view(text))) << text;
        EXPECT_NO_THROW(whole.finish()) << text;
    }
}

// Whatever parseJson refuses, the cursor refuses, the depth limit included.
TEST(JsonCursor, RefusesWhatTheReaderRefuses) {
    const std::string refused[] = {
        "",
        "{",
        "[1,]",
        "nul",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "1e400",
        "{\"a\":1}x",
        "01",
        "[1 2]",
        "{\"a\" 1}",
        "{1:2}",
        "\"\x01\"",
        "\"\xff\"",
        "\xEF\xBB",
        "-",
        "1.",
        "[\"a\\q\"]",
        "{\"a\":1,}",
        "\"\xed\xa0\x80\"",
        "\"\xc1\xbf\"",
        "\"\xd0\"",
        "\"\xd0(\"",
        "\"\\n\xc0\xaf\"",
        "\"\\n\xd0\xb4\xd0\"",
        "[,1]",
        "{,}",
        "[1]]",
        "{\"a\":}",
        "tru",
        "[\"a\"",
        "\"abc",
    };
    for (const std::string& text : refused) {
        ASSERT_FALSE(velmora::tryParseJson(text).has_value()) << text;
        EXPECT_THROW(walk(text), JsonParseError) << text;
        EXPECT_THROW(
            {
                JsonCursor in(text);
                in.skip();
                in.finish();
            },
            JsonParseError)
            << text;
    }
    const std::string deep = repeated("{\"x\":[", 5) + "1" + repeated("]}", 5);
    EXPECT_EQ(walk(deep, 10), velmora::parseJson(std::string_view(deep), 10));
    EXPECT_THROW(walk(deep, 9), JsonParseError);
    EXPECT_THROW(velmora::parseJson(std::string_view(deep), 9), JsonParseError);
    JsonCursor in(deep, 9);
    EXPECT_THROW(in.skip(), JsonParseError);
}

// The text of a string is the one textOfUtf8 gives, in exactly its room.
TEST(JsonCursor, TextsAreTheUtf8TheyHold) {
    const std::string strings[] = {
        "",
        "plain",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
        "\xE2\x82\xAC and \xF0\x9F\x98\x80",
        "mixed \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 end",
        std::string("nul\0inside", 10),
    };
    for (const std::string& utf8 : strings) {
        const bool nonAscii = std::any_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) != 0; });
        const QString text = velmora::textOfString(utf8, nonAscii);
        EXPECT_EQ(text, velmora::textOfUtf8(utf8)) << utf8;
        EXPECT_EQ(text.capacity(), text.size()) << utf8;
        const std::string written = velmora::writeJson(Json(utf8));
        JsonCursor in(written);
        EXPECT_EQ(in.text(), text) << utf8;
    }
}

// A value read once is known again by its text, wherever it comes back; anything else is not.
TEST(JsonCursor, KnowsAValueAgainByItsText) {
    const std::string text = R"([[1,{"a":"]"}], [1,{"a":"]"}],[1,{"a":"]"},2], 3])";
    JsonCursor in(text);
    in.beginArray();
    ASSERT_TRUE(in.nextItem());
    const size_t start = in.offset();
    in.skip();
    const std::string first(in.textFrom(start));
    EXPECT_EQ(first, R"([1,{"a":"]"}])");
    ASSERT_TRUE(in.nextItem());
    EXPECT_TRUE(in.skipText(first)) << "the same text after white space";
    ASSERT_TRUE(in.nextItem());
    EXPECT_FALSE(in.skipText(first)) << "a longer list that begins alike";
    EXPECT_FALSE(in.skipText({}));
    in.skip();
    ASSERT_TRUE(in.nextItem());
    EXPECT_FALSE(in.skipText("4"));
    EXPECT_EQ(in.number(), Json(3));
    EXPECT_FALSE(in.nextItem());
    EXPECT_NO_THROW(in.finish());
}

// Items whose texts hold every byte a scan could stop at, at every offset of the blocks it reads.
std::string itemsText() {
    std::string text = "\xEF\xBB\xBF \n[";
    const char* const items[] = {
        R"({"a":"x\"]}\\","b":[1,{"c":"}"}],"d":"\\\\"})",
        R"(["[", "]", "{", "}", "\\", "\"", "\\\"]"])",
        R"("a string item with \"quotes\" and \\ backslashes")",
        "-12.5e3",
        "true",
        "null",
        "{\"\xD0\xB8\xD0\xBC\xD1\x8F\":\"\xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5\"}",
        "{}",
        "[[[]]]",
    };
    for (int pad = 0; pad < 18; ++pad) {
        for (const char* item : items) {
            const std::string padding(size_t(pad), ' ');
            // An object's first member puts the rest of it at another offset.
            const bool object = item[0] == '{' && item[1] != '}';
            text +=
                std::string(text.back() == '[' ? "" : ",") + padding +
                (object ? "{\"pad\":\"" + padding + "\\\\\"," + std::string(item + 1) : std::string(item));
        }
    }
    return text + "\n] \n";
}

std::vector<std::string> cutIn(const std::string& text, size_t piece, bool* finished = nullptr) {
    std::vector<std::string> items;
    JsonItemCutter cutter([&](std::string_view item) {
        items.emplace_back(item);
        return true;
    });
    bool fed = true;
    for (size_t at = 0; at < text.size() && fed; at += piece) {
        fed = cutter.feed(std::string_view(text).substr(at, piece));
    }
    if (finished != nullptr) {
        *finished = fed && cutter.finish();
    }
    return items;
}

// However the text comes in pieces, each item is cut whole and reads as the array's item.
TEST(JsonItemCutter, CutsEachItemWholeInPiecesOfAnySize) {
    const std::string text = itemsText();
    const Json whole = velmora::parseJson(std::string_view(text));
    for (const size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(15), size_t(16), size_t(17),
                               size_t(64), size_t(1000), text.size()}) {
        SCOPED_TRACE(piece);
        bool finished = false;
        const std::vector<std::string> items = cutIn(text, piece, &finished);
        EXPECT_TRUE(finished);
        ASSERT_EQ(items.size(), whole.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(velmora::parseJson(std::string_view(items[i])), whole[i]) << items[i];
            EXPECT_NE(items[i].front(), ' ');
        }
    }
}

// What lies around and between the items is the cutter's to check: anything but an array of
// items stops it. An item's own text is its reader's to check.
TEST(JsonItemCutter, StopsAtWhatIsNoArrayOfItems) {
    struct Case {
        const char* name;
        std::string text;
        size_t items; // cut before it stops
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"white space", "  \n", 0},
        {"an object", R"({"a":[1]})", 0},
        {"a string", R"("[1]")", 0},
        {"a broken mark", "\xEF\xBB[1]", 0},
        {"a mark alone", "\xEF\xBB\xBF", 0},
        {"not closed", "[1,{}", 2},
        {"an item left open", "[1,{\"a\":[}", 1},
        {"a comma at the end", "[1,]", 1},
        {"a comma first", "[,1]", 0},
        {"two commas", "[1,,2]", 1},
        {"no comma", "[1 2]", 1},
        {"two arrays", "[1][2]", 1},
        {"text after", "[1] x", 1},
        {"a bracket after", "[1]]", 1},
    };
    for (const Case& c : cases) {
        for (const size_t piece : {size_t(1), size_t(3), std::max<size_t>(c.text.size(), 1)}) {
            bool finished = true;
            const std::vector<std::string> items = cutIn(c.text, piece, &finished);
            EXPECT_FALSE(finished) << c.name << ", pieces of " << piece;
            EXPECT_EQ(items.size(), c.items) << c.name << ", pieces of " << piece;
        }
    }
    bool finished = false;
    EXPECT_TRUE(cutIn("\xEF\xBB\xBF [ ] \n", 1, &finished).empty());
    EXPECT_TRUE(finished) << "an empty array";
    // An item that stops the cutting ends it there.
    int seen = 0;
    JsonItemCutter cutter([&](std::string_view) { return ++seen < 2; });
    EXPECT_FALSE(cutter.feed("[1,2,3]"));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(cutter.finish());
}

} // namespace
