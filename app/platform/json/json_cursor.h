#pragma once
// A reader that walks a JSON text value by value, for code that builds its own values straight
// from the text and wants no tree of it, and a cutter of an array's text into its items' texts
// as the bytes come. The cursor reads with the lexer of parseJson: it refuses what that refuses
// (depth limit included), and accepts nothing it would not.

#include "platform/json/json.h"
#include "platform/json/json_utf8.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

namespace json_detail {
class Lexer;
} // namespace json_detail

// A string the cursor read (well-formed UTF-8) as the text textOfUtf8 gives, in exactly the room
// it takes: QString::fromUtf8 makes room for a character per byte.
QString textOfString(std::string_view utf8, bool nonAscii);

// Every step throws JsonParseError when the text is refused where it reads.
class JsonCursor {
public:
    enum class Kind { Object, Array, String, Number, Boolean, Null };

    explicit JsonCursor(std::string_view text, int maxDepth = kDefaultJsonMaxDepth,
                        JsonLoneSurrogates lone = JsonLoneSurrogates::Refused);
    ~JsonCursor();
    JsonCursor(const JsonCursor&) = delete;
    JsonCursor& operator=(const JsonCursor&) = delete;

    // The kind of the value that comes next (a text that is no value reads as a number, which
    // then refuses it).
    Kind peek();
    // Into the object that comes next; nextMember then gives each member's name, read up to its
    // value (valid until the next step), and false once the object has closed.
    void beginObject();
    bool nextMember(std::string_view& name);
    void beginArray();
    bool nextItem();

    // The string that comes next, its escapes undone (valid until the next step).
    std::string_view string();
    // Whether that string holds a character past U+007F.
    bool nonAscii() const;
    // The string that comes next as a text (textOfString).
    QString text();
    bool boolean();
    Json number();
    void null();
    // The value that comes next, whatever its kind, as parseJson reads it.
    Json value();
    void skip();
    // After the root value: only white space is left.
    void finish();

    // Where the value that comes next begins (past white space), and the text from such a place
    // to where the cursor stands: the text of the values read since.
    size_t offset();
    std::string_view textFrom(size_t offset) const;
    // Steps past the value that comes next when the text there begins with text, the whole text
    // of a value read before (which ends where its text ends): true then.
    bool skipText(std::string_view text);
    // The containers the cursor stands in.
    size_t depth() const { return m_depth; }

private:
    [[noreturn]] void refuse() const;
    void open(char bracket);
    bool next(char close);

    std::unique_ptr<json_detail::Lexer> m_lex;
    size_t m_maxDepth;
    size_t m_depth = 0;
    bool m_first = false; // right after a bracket that opened
};

// Cuts the text of a JSON array, handed over in pieces, into the texts of its items, each whole:
// a list of many large items is read without its whole text held at once. It checks what lies
// between the items (a byte order mark at the start, white space, the brackets and the commas);
// each item's text is for its reader to check, as a value one level deep.
class JsonItemCutter {
public:
    // Each item's text, valid during the call; false stops the cutting.
    using Item = std::function<bool(std::string_view)>;
    explicit JsonItemCutter(Item item);
    // False once the text is refused or an item stopped it; the rest is then left unread.
    bool feed(std::string_view piece);
    // After the last piece: true when the array closed and nothing but white space followed.
    bool finish();

private:
    enum class State { Start, Mark, BeforeArray, AfterOpen, InItem, AfterItem, AfterComma, Closed, Stopped };
    // Scans the item from p on; the end of the piece when it goes on past it.
    const char* scanItem(const char* p, const char* end);
    bool handOver(std::string_view piece);

    Item m_item;
    State m_state = State::Start;
    int m_markBytes = 0; // of the byte order mark read
    int m_depth = 0;     // brackets open in the item
    bool m_inString = false;
    bool m_escaped = false;
    bool m_bare = false; // an item that is no container and no string: up to a comma, ] or space
    bool m_itemEnds = false;
    std::string m_held; // the item's bytes of earlier pieces
};

} // namespace velmora
