#pragma once
// The values the mock engine works with: what a request carries (texts, JSON values, form maps),
// what parsers make of texts (integers, reals, booleans, date-times) and what generators give.

#include "platform/json/json.h"

#include <QString>
#include <QStringView>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class JsonStreamWriter;

// An instant in microseconds since the epoch, and whether it was given in UTC or local time.
struct FakerDateTime {
    qint64 micros = 0;
    bool utc = true;

    // "YYYY-MM-DDTHH:MM:SS.mmm[uuu]Z", always in UTC: the form the date generators give.
    QString isoText() const;
    std::string isoUtf8() const; // the same text
    // "YYYY-MM-DD HH:MM:SS.mmm[uuu][Z]" in the time's own zone: the form of validation messages.
    QString messageText() const;

    bool operator==(const FakerDateTime&) const = default;
};

// Reads the date grammar: year (4-6 digits, optional sign), month, day, an optional time with an
// optional zone. Fields past their range roll over (month 13 is January of the next year); more
// than six fraction digits are cut. With a zone the time is UTC, without it local time.
std::optional<FakerDateTime> parseFakerDate(QStringView text);

// The earliest and latest instants we generate or read, about 275,000 years around the epoch.
inline constexpr qint64 kFakerDateLimitMicros = 8'640'000'000'000'000'000LL;

// A number read from a bound: an integer or a real.
struct FakerNumber {
    bool isInt = true;
    qint64 i = 0;
    double d = 0;

    long double value() const { return isInt ? static_cast<long double>(i) : static_cast<long double>(d); }
    // "5" for an integer, "5.0" or "5.5" for a real.
    QString text() const;
};

// An integer by the integer-text rule, else a decimal real ("2.5", "-1e3", ".5"); finite only.
std::optional<FakerNumber> parseFakerNumber(QStringView text);

class FakerDocumentBuilder;

// A value the engine works with: none, a boolean, an integer (past the signed 64-bit range an
// unsigned one, as JSON readers give it), a real, a text (UTF-8), a date-time, a list or a map
// (names in their order, each once). It owns what it holds. A list or map keeps all of its
// parts in one document of its own, filled once and never changed, which its copies share; a
// part read from it (member(), element()) is a reference into that document, and a copy of a
// part is a value of its own.
//
// A value is 16 bytes, so a body's document holds little more than the body: a text of up to
// 14 bytes is held inline, a longer one and every list or map of a document points into it; an
// element of a list is one value, a member of a map its name (kept in the document) and a value.
class FakerValue {
public:
    struct Member; // a member of a map: its name and value

    FakerValue() noexcept = default;
    // The JSON's value (a map keeps its members' order).
    FakerValue(const Json& json);
    FakerValue(const QString& text);
    FakerValue(FakerDateTime date) noexcept { setWide(Kind::date, date.utc).i = date.micros; }
    static FakerValue integer(qint64 v) noexcept {
        FakerValue out;
        out.setWide(Kind::integer).i = v;
        return out;
    }
    static FakerValue bigInteger(quint64 v) noexcept {
        FakerValue out;
        out.setWide(Kind::bigInteger).u = v;
        return out;
    }
    static FakerValue real(double v) noexcept {
        FakerValue out;
        out.setWide(Kind::real).d = v;
        return out;
    }
    static FakerValue boolean(bool v) noexcept {
        FakerValue out;
        out.setWide(Kind::boolean, v);
        return out;
    }
    static FakerValue utf8Text(std::string_view text) { return ownText(text); }

    FakerValue(const FakerValue& other) : m_bits(other.m_bits) {
        if (kind() > Kind::shortText) {
            copyHeld(other);
        }
    }
    // A part of a document is never moved: only const references to them leave the document.
    FakerValue(FakerValue&& other) noexcept : m_bits(other.m_bits) { other.m_bits = Bits{}; }
    FakerValue& operator=(const FakerValue& other);
    FakerValue& operator=(FakerValue&& other) noexcept;
    ~FakerValue() {
        if (kind() >= Kind::ownedText) {
            release();
        }
    }

    bool isNone() const { return held().kind() == Kind::none; }
    bool isText() const {
        const Kind k = held().kind();
        return k == Kind::shortText || k == Kind::textPart || k == Kind::ownedText;
    }
    bool isInt() const { return held().kind() == Kind::integer; }
    bool isNumber() const {
        const Kind k = held().kind();
        return k == Kind::integer || k == Kind::bigInteger || k == Kind::real;
    }
    bool isBool() const { return held().kind() == Kind::boolean; }
    bool isList() const { return held().kind() == Kind::list; }
    bool isMap() const { return held().kind() == Kind::map; }
    bool isDate() const { return held().kind() == Kind::date; }

    QString text() const;          // of a text value
    std::string_view utf8() const; // of a text value, as it is held
    FakerNumber number() const;    // of a number value
    FakerDateTime date() const;    // of a date-time value

    // The elements of a list or the members of a map.
    size_t size() const;
    // A member of a map; none when the value is no map or has no such member.
    const FakerValue& member(std::string_view name) const;
    // An element of a list; none past the end or when the value is no list.
    const FakerValue& element(size_t index) const;
    // Each element of a list in order.
    template <class Visit> void forEachElement(Visit&& visit) const;
    // Each member of a map in order, with its name.
    template <class Visit> void forEachMember(Visit&& visit) const;

    // Texts as they are, numbers in their shortest form ("5", "5.0"), lists as "[a, b]", maps as
    // "{k: v}", none as "null", dates in the message form.
    QString textForm() const;
    // The value as JSON: a date-time becomes its ISO text, integers not below zero are unsigned
    // (as the JSON reader gives them).
    Json toJson() const;
    // Writes toJson()'s value without making it where it can: texts and dates go out as they are held.
    void writeTo(JsonStreamWriter& writer) const;

private:
    friend class FakerDocumentBuilder;
    struct Document;
    // In this order: what is copied as it is, then parts of a document, then what owns memory.
    enum class Kind : quint8 {
        none,
        boolean,
        integer,
        bigInteger, // unsigned, past the signed range
        real,
        date,
        shortText, // inline
        textPart,  // a text inside the document that holds this value
        list,      // the elements of a list inside a document
        map,       // the members of a map inside a document
        ownedText, // a text of its own
        root,      // a list or map that holds its document: the document's root
    };
    static constexpr size_t kShortText = 14;
    struct Wide {
        Kind kind = Kind::none;
        bool flag = false; // a boolean's value, a date's UTC
        quint32 size = 0;  // of a text part, a list or a map
        union {
            qint64 i = 0; // an integer, a date's microseconds
            quint64 u;    // a big integer
            double d;
            const char* chars;       // of a text part
            const FakerValue* items; // of a list
            const Member* members;   // of a map
            char* owned;             // a text's size (a size_t), then its bytes
            Document* document;
        };
    };
    struct Short {
        Kind kind;
        quint8 size;
        char chars[kShortText];
    };
    // Both begin with the kind, which is read through wide whichever is held.
    union Bits {
        Wide wide{};
        Short small;
    };
    static_assert(sizeof(Bits) == 16);

    Kind kind() const { return m_bits.wide.kind; }
    Wide& setWide(Kind kind, bool flag = false) {
        m_bits.wide = Wide{};
        m_bits.wide.kind = kind;
        m_bits.wide.flag = flag;
        return m_bits.wide;
    }
    // What this value is: a root's own value is that of its document.
    const FakerValue& held() const;
    // A text of its own: inline when it is short.
    static FakerValue ownText(std::string_view utf8);
    // Makes this value, none before, a text of its own of size bytes; where they go.
    char* textRoom(size_t size);
    // Makes this value, a bitwise copy of other, a value of its own.
    void copyHeld(const FakerValue& other);
    void release() noexcept;
    static const FakerValue& none();

    Bits m_bits;
};

struct FakerValue::Member {
    const char* nameChars; // inside the same document
    quint32 nameSize;
    FakerValue value;

    std::string_view name() const { return {nameChars, nameSize}; }
};

// The blocks of a document's parts and texts. Every value in them is trivially destroyed
// (scalars, short texts and parts of the document), so the blocks are freed as they are.
struct FakerValue::Document {
    struct Free {
        void operator()(std::byte* block) const { ::operator delete(block); }
    };
    std::atomic<size_t> owners{1};
    std::vector<std::unique_ptr<std::byte, Free>> blocks;
    FakerValue root; // a list or map of these parts
};

inline const FakerValue& FakerValue::held() const {
    return kind() == Kind::root ? m_bits.wide.document->root : *this;
}

template <class Visit> void FakerValue::forEachElement(Visit&& visit) const {
    const Wide& w = held().m_bits.wide;
    if (w.kind != Kind::list) {
        return;
    }
    for (size_t i = 0; i < w.size; ++i) {
        visit(w.items[i]);
    }
}

template <class Visit> void FakerValue::forEachMember(Visit&& visit) const {
    const Wide& w = held().m_bits.wide;
    if (w.kind != Kind::map) {
        return;
    }
    for (size_t i = 0; i < w.size; ++i) {
        visit(w.members[i].name(), w.members[i].value);
    }
}

// Fills the one document of a list or map: its elements, members, long texts and names go into
// blocks, the first of the size hinted (the bytes that bytesOf...() count, or a guess); one that
// needs more than a block has left gets a block of its own or starts the next, twice as large.
// A text, a name, a list and a map count their bytes or parts in 32 bits; request bodies are far
// below (1 MiB), and more is refused.
class FakerDocumentBuilder {
public:
    explicit FakerDocumentBuilder(size_t bytesHint);
    ~FakerDocumentBuilder();
    FakerDocumentBuilder(const FakerDocumentBuilder&) = delete;
    FakerDocumentBuilder& operator=(const FakerDocumentBuilder&) = delete;

    // Room for the size elements of one list, or the members of one map; each is then made by put().
    FakerValue* elements(size_t size) {
        return static_cast<FakerValue*>(room(size * sizeof(FakerValue), alignof(FakerValue)));
    }
    FakerValue::Member* members(size_t size) {
        return static_cast<FakerValue::Member*>(room(size * sizeof(FakerValue::Member), alignof(FakerValue)));
    }
    // value: a scalar, a short text or a part of this document.
    static void put(FakerValue* at, FakerValue&& value) { new (at) FakerValue(std::move(value)); }
    // name: as name() keeps it.
    static void put(FakerValue::Member* at, std::string_view name, FakerValue&& value) {
        new (at) FakerValue::Member{name.data(), static_cast<quint32>(name.size()), std::move(value)};
    }
    // Values for the parts (and the root) of this document only.
    static FakerValue list(const FakerValue* first, size_t size) {
        FakerValue out;
        out.setWide(FakerValue::Kind::list).items = first;
        out.m_bits.wide.size = checked(size);
        return out;
    }
    static FakerValue map(const FakerValue::Member* first, size_t size) {
        FakerValue out;
        out.setWide(FakerValue::Kind::map).members = first;
        out.m_bits.wide.size = checked(size);
        return out;
    }
    // A text: inline when it is short, else kept in the document.
    FakerValue text(std::string_view utf8) {
        if (utf8.size() <= FakerValue::kShortText) {
            return FakerValue::ownText(utf8);
        }
        FakerValue out;
        out.setWide(FakerValue::Kind::textPart).chars = copy(utf8);
        out.m_bits.wide.size = checked(utf8.size());
        return out;
    }
    // A name kept in the document, for put().
    std::string_view name(std::string_view utf8) {
        checked(utf8.size());
        return {copy(utf8), utf8.size()};
    }
    // The whole value: a list or map holds the document, anything else stands alone.
    FakerValue finish(FakerValue&& root);

    // The bytes of a document for the parts of one list (or map) of size entries, a text and a name.
    static size_t bytesOfList(size_t size) { return size * sizeof(FakerValue) + alignof(FakerValue) - 1; }
    static size_t bytesOfMap(size_t size) {
        return size * sizeof(FakerValue::Member) + alignof(FakerValue) - 1;
    }
    static size_t bytesOfText(std::string_view utf8) {
        return utf8.size() <= FakerValue::kShortText ? 0 : utf8.size();
    }
    static size_t bytesOfName(std::string_view utf8) { return utf8.size(); }

private:
    void* room(size_t bytes, size_t align) {
        const size_t pad = (align - reinterpret_cast<std::uintptr_t>(m_next) % align) % align;
        if (bytes + pad > m_left) {
            return newBlock(bytes);
        }
        std::byte* at = m_next + pad;
        m_next = at + bytes;
        m_left -= bytes + pad;
        return at;
    }
    // utf8 kept in the document.
    char* copy(std::string_view utf8) {
        char* at = static_cast<char*>(room(utf8.size(), 1));
        if (!utf8.empty()) {
            std::memcpy(at, utf8.data(), utf8.size());
        }
        return at;
    }
    void* newBlock(size_t bytes);
    static quint32 checked(size_t size);

    std::unique_ptr<FakerValue::Document> m_document;
    std::byte* m_next = nullptr;
    size_t m_left = 0;
    size_t m_nextBlock;
};

// The length of a UTF-8 text in UTF-16 code units.
qsizetype utf16Length(std::string_view utf8);

} // namespace velmora
