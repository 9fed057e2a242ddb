#pragma once
// The reader and the writer for texts of many megabytes, and a reader for callers with a reading
// of their own to fall back on, kept apart from json.h so that only the code that needs them sees
// them.

#include "platform/json/json.h"

#include <QByteArray>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora {

// UTF-8 as a QString with every character it holds: QString::fromUtf8 drops a byte order mark at
// the start, which in a JSON string or a request value is a character like any other. Bad bytes
// become U+FFFD, as there.
QString textOfUtf8(std::string_view utf8);

// Reads a text that holds a list of many large items: each item of the top-level array is handed
// to each as soon as it is complete and the array itself stays empty, so that the whole tree is
// never held at once (any other top-level value is returned whole). None when the text is
// refused; the items handed over before the problem was found are then to be dropped.
std::optional<Json> tryParseJsonItems(std::string_view text, const std::function<void(Json&&)>& each,
                                      int maxDepth = kDefaultJsonMaxDepth);

// What takes the items of chosen arrays of a text as they complete (tryParseJsonTaking).
class JsonPartTaker {
public:
    using Members = std::span<const std::pair<std::string, Json>>;
    virtual ~JsonPartTaker() = default;
    // An array opens as the value of the member `name` of an object `depth` containers deep (the
    // top one is 1), whose members so far are given: the array's own among them, null unless
    // the name came before. True takes the array: each item goes to take() as it completes, the
    // array stays empty, and taken() says when it closes. An item comes with where its text ends.
    virtual bool takesItems(std::string_view name, size_t depth, Members members) = 0;
    virtual void take(Json&& item, size_t end) = 0;
    virtual void taken() = 0;
};

// How a reader takes the escape of a surrogate that is not half of a pair ("\ud800" alone): as
// JSON does, by refusing the text, or as the replacement character U+FFFD, for texts written by
// JavaScript, which writes such halves of its texts that way.
enum class JsonLoneSurrogates { Refused, Replaced };

// Reads a text whose bulk lies in a few arrays, handing their items to the taker: the value is
// what is left of the tree. None when the text is refused (the taker's parts are then to be
// dropped).
std::optional<Json> tryParseJsonTaking(std::string_view text, JsonPartTaker& taker,
                                       int maxDepth = kDefaultJsonMaxDepth,
                                       JsonLoneSurrogates lone = JsonLoneSurrogates::Refused);

// tryParseJson without the reason for a refusal: a text it refuses costs no second pass, for a
// caller that then reads the text its own way.
std::optional<Json> tryParseJsonOnce(std::string_view text, int maxDepth = kDefaultJsonMaxDepth,
                                     JsonLoneSurrogates lone = JsonLoneSurrogates::Refused);

// writeJson's text in a byte array, for files and streams (no copy on the way).
QByteArray writeJsonUtf8(const Json& value, JsonStyle style = JsonStyle::Compact);

// Writes a document as it goes, so that a large one is never held as a tree: the same bytes as
// writeJson of the tree the calls describe (Compact and Indented). A value goes either into a
// string or, in pieces of about 64 KiB, to a sink; after a sink refuses a piece nothing more is
// written and finish() says so.
class JsonStreamWriter {
public:
    using Sink = std::function<bool(std::string_view)>;

    // Level: as deep as the place the text is to go (for a value written by text() later).
    explicit JsonStreamWriter(std::string& out, JsonStyle style = JsonStyle::Compact, int level = 0);
    explicit JsonStreamWriter(Sink sink, JsonStyle style = JsonStyle::Compact);
    ~JsonStreamWriter();
    JsonStreamWriter(const JsonStreamWriter&) = delete;
    JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next value of the open object.
    void key(std::string_view name);
    void value(const Json& v);
    void string(std::string_view utf8);
    // A text as jsonFrom turns it into a JSON string, without making one.
    void string(QStringView text);
    // A value already written, by a writer of the same style made at this value's level.
    void text(std::string_view written);
    // What such a writer is made with for the next value here.
    JsonStyle style() const { return m_style; }
    int valueLevel() const { return m_baseLevel + int(m_frames.size()); }

    template <typename Value> void member(std::string_view name, const Value& v) {
        key(name);
        if constexpr (std::is_constructible_v<std::string_view, const Value&>) {
            string(std::string_view(v));
        } else {
            value(Json(v));
        }
    }
    void member(std::string_view name, const Json& v) {
        key(name);
        value(v);
    }

    // Hands what is left to the sink; false when the sink refused a piece.
    bool finish();

private:
    // Comma and line before a value of an array, or nothing after a key.
    void beforeValue();
    void open(char bracket, bool isObject);
    void close(char bracket);

    struct Frame {
        bool isObject;
        bool hasMembers;
    };
    // The comma after the container's earlier members, and the new line of this one.
    void startMember(Frame& frame);
    struct Output; // the text so far, and where it goes
    std::unique_ptr<Output> m_output;
    std::string m_scratch; // the UTF-8 of the last QString written
    JsonStyle m_style;
    int m_baseLevel;
    std::vector<Frame> m_frames;
};

} // namespace velmora
