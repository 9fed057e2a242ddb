// Request bodies read by the fast reader must read as the tree reader reads them, value for
// value; where the fast reader cannot tell, it steps aside and the tree reader reads the body.

#include "services/faker/faker_engine.h"
#include "services/faker/faker_json_body.h"
#include "services/faker/faker_request_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;

namespace {

// The value as everything that reads it sees it: its kind, numbers as integer or real with their
// value, texts byte for byte, members in order.
std::string shapeOf(const FakerValue& v) {
    if (v.isNone()) {
        return "none";
    }
    if (v.isText()) {
        return "text(" + std::string(v.utf8()) + ")" + (v.text() == QString::fromUtf8(v.utf8()) ? "" : "!");
    }
    if (v.isBool()) {
        return v.textForm().toStdString();
    }
    if (v.isNumber()) {
        const FakerNumber n = v.number();
        return (v.isInt() ? "int(" : "real(") + n.text().toStdString() + ")";
    }
    std::string out = v.isList() ? "[" : "{";
    if (v.isList()) {
        v.forEachElement([&](const FakerValue& e) { out += shapeOf(e) + ","; });
        // By index too, for lists short enough (a long one is walked in order only).
        for (size_t i = 0; v.size() <= 64 && i < v.size(); ++i) {
            out += writeJson(v.element(i).toJson()) + ";";
        }
    } else {
        const Json whole = v.toJson();
        for (const auto& [name, value] : whole.items()) {
            out += name + ":" + shapeOf(v.member(name)) + ",";
        }
    }
    return out + (v.isList() ? "]" : "}") + std::to_string(v.size());
}

// What decoding gives, or the error it throws.
std::string decoded(const std::string& body, FakerJsonReader reader) {
    try {
        const FakerValue v =
            decodeRequestBody(QByteArray::fromStdString(body), QByteArrayLiteral("application/json"), reader);
        return shapeOf(v) + " | " + writeJson(v.toJson()) + " | " + v.textForm().toStdString();
    } catch (const FakerEngineError& e) {
        return "error: " + e.text().toStdString();
    }
}

std::string nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string out;
    for (int i = 0; i < depth; ++i) {
        out += open;
    }
    out += inner;
    for (int i = 0; i < depth; ++i) {
        out += close;
    }
    return out;
}

std::string members(int count, bool repeatLast) {
    std::string out = "{";
    for (int i = 0; i < count; ++i) {
        out += "\"m" + std::to_string(repeatLast && i == count - 1 ? 0 : i) + "\":" + std::to_string(i) + ",";
    }
    out.back() = '}';
    return out;
}

TEST(FakerJsonBody, BothReadersReadEveryBodyAlike) {
    struct Case {
        std::string body;
        bool fast; // the fast reader takes it
    };
    std::string large = "[";
    for (int i = 0; i < 12'000; ++i) {
        large += R"({"id":)" + std::to_string(i) + R"(,"name":"user )" + std::to_string(i) + R"("},)";
    }
    large.back() = ']';
    const Case cases[] = {
        {R"({"a":1,"b":[true,false,null],"c":{"d":"e"},"e":{},"f":[]})", true},
        {" \t\r\n{ \"a\" : 1 }\n", true},
        {"5", true},
        {"\"x\"", true},
        {"null", true},
        {"[1,null]", true},
        // integers: signed below zero, unsigned from zero, reals once past 64 bits
        {"[0,-0,1,-1,9223372036854775807,-9223372036854775808]", true},
        {"[9223372036854775808,18446744073709551615]", true},
        {"[18446744073709551616]", false},
        {"[-9223372036854775809]", false},
        {"[123456789012345678901234567890]", false},
        // reals: their text, tiny ones to zero of their sign, huge ones not JSON
        {"[1.0,-0.0,0.1,1e-400,-1e-400,1E+2,2.5e-3,1e0000000000000000000001]", true},
        {"[2.2250738585072011e-308,4.9e-324,1.7976931348623157e308,9007199254740993]", true},
        {"[1e400]", false},
        {"[1.7976931348623159e308]", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[+1]", false},
        // names met again: the tree keeps the first place and the last value
        {R"({"a":1,"b":2,"a":3})", false},
        {R"([{"x":{"k":1,"k":2}}])", false},
        {R"({"\u0061":1,"a":2})", false},
        {R"({"a":{"b":1},"a":2})", false},
        {R"({"":1,"":2})", false},
        {R"({"":1,"a":2,"ab":3})", true},
        // the same name at other levels is no repeat
        {R"({"a":{"a":1},"b":{"b":[{"a":1,"b":2}],"a":[]}})", true},
        {members(40, false), true},
        {members(40, true), false},
        // texts: escapes, and what no JSON text may hold
        {R"({"s":"a\u0000b\ud83d\ude00\/\n\t\"\u00e9ж"})", true},
        {R"({"a\u0000":1,"a":2})", true},
        {R"(["\ud800"])", false},
        {R"(["\udc00"])", false},
        {R"(["\ud800\u0041"])", false},
        {"[\"\x01\"]", false},
        {"[\"\x7f\"]", true},
        // UTF-8: what is well formed, and what is not (the tree reads its replaced text)
        {"{\"s\":\"\xef\xbf\xbe\xf4\x8f\xbf\xbf\xc2\x80\"}", true},
        {"{\"s\":\"\xff\"}", false},
        {"{\"s\":\"\xed\xa0\x80\"}", false},
        {"{\"s\":\"\xc0\xaf\"}", false},
        {"{\"s\":\"\xe0\x80\xaf\"}", false},
        {"{\"s\":\"\xf4\x90\x80\x80\"}", false},
        {"{\"s\":\"\xe2\x82\"}", false},
        {"{\"s\":1}\x80", false},
        // a byte order mark, and what follows a value
        {"\xef\xbb\xbf{\"a\":1}", false},
        {std::string("{}\0", 3), false},
        {"{} x", false},
        {"[1,]", false},
        {"\f{}", false},
        {"{\"a\":tru}", false},
        // nesting up to the limit and past it
        {nested(127, "[", "", "]"), true},
        {nested(128, "[", "", "]"), true},
        {nested(128, "[", "1", "]"), true},
        {nested(129, "[", "", "]"), false},
        {nested(128, R"({"a":)", "1", "}"), true},
        {nested(129, R"({"a":)", "1", "}"), false},
        {nested(1100, "[", "", "]"), false},
        {nested(1100, "[", "", ""), false},
        // a body larger than the documents kept for the next request
        {large, true},
    };
    for (const Case& c : cases) {
        const std::string shown = c.body.size() > 80 ? c.body.substr(0, 80) + "..." : c.body;
        const std::string tree = decoded(c.body, FakerJsonReader::tree);
        EXPECT_EQ(decoded(c.body, FakerJsonReader::fast), tree) << shown;
        EXPECT_EQ(readFastJsonBody(c.body, kFakerBodyJsonDepth).has_value(), c.fast)
            << shown << " gives " << tree;
    }
}

// Each body has its own document: one read later, on the same thread or another, leaves an
// earlier one as it was.
TEST(FakerJsonBody, ABodyOutlivesTheReadsAfterIt) {
    const auto first = readFastJsonBody(R"({"name":"first","n":[1,2,3]})", kFakerBodyJsonDepth);
    ASSERT_TRUE(first);
    const FakerValue copy = *first;
    for (int i = 0; i < 40; ++i) {
        const std::string body = R"({"name":"later )" + std::to_string(i) + R"(","n":[4]})";
        ASSERT_TRUE(readFastJsonBody(body, kFakerBodyJsonDepth));
    }
    std::optional<FakerValue> other;
    std::thread([&] { other = readFastJsonBody(R"({"name":"other"})", kFakerBodyJsonDepth); }).join();
    ASSERT_TRUE(other);
    EXPECT_EQ(writeJson(first->toJson()), R"({"name":"first","n":[1,2,3]})");
    EXPECT_EQ(copy.member("name").utf8(), "first");
    EXPECT_EQ(other->member("name").utf8(), "other");
}

} // namespace

// Every part of a body, copied out, is a value of its own: it reads the same once the body and
// its reader's later documents are gone, whichever reader read the body.
TEST(FakerJsonBody, CopiedPartsOutliveTheirBody) {
    const std::string bodies[] = {
        R"({"users":[{"id":1,"name":"Ann","tags":["a","b"],"next":{"deep":[[1.5,null,true]]}},{"id":-2}]})",
        R"([{"":""},[],{},"a text long enough not to fit a short string",18446744073709551615])",
        R"({"a":{"b":{"c":{"d":"e"}}},"a2":[1,[2,[3,[4]]]]})",
    };
    // Each part's JSON by its path, and a copy of it.
    std::vector<std::pair<std::string, FakerValue>> parts;
    const auto collect = [&parts](const FakerValue& v, const std::string& path, auto& self) -> void {
        parts.emplace_back(path, v);
        size_t i = 0;
        v.forEachElement([&](const FakerValue& e) { self(e, path + "[" + std::to_string(i++) + "]", self); });
        v.forEachMember([&](std::string_view name, const FakerValue& e) {
            self(e, path + "." + std::string(name), self);
        });
    };
    for (const std::string& body : bodies) {
        for (const FakerJsonReader reader : {FakerJsonReader::fast, FakerJsonReader::tree}) {
            parts.clear();
            std::vector<std::string> expected;
            {
                const FakerValue whole = decodeRequestBody(QByteArray::fromStdString(body),
                                                           QByteArrayLiteral("application/json"), reader);
                collect(whole, "", collect);
                for (const auto& [path, part] : parts) {
                    expected.push_back(path + "=" + writeJson(part.toJson()));
                }
            }
            ASSERT_TRUE(readFastJsonBody(R"({"other":["x","y","z"]})", kFakerBodyJsonDepth));
            for (size_t i = 0; i < parts.size(); ++i) {
                FakerValue moved = std::move(parts[i].second);
                const FakerValue assigned = moved;
                EXPECT_EQ(parts[i].first + "=" + writeJson(assigned.toJson()), expected[i]) << body;
                EXPECT_EQ(assigned.textForm(), moved.textForm()) << parts[i].first;
            }
        }
    }
}
