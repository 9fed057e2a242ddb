#pragma once
// The values the mock engine works with: what a request carries (texts, JSON values, form maps),
// what parsers make of texts (integers, reals, booleans, date-times) and what generators give.

#include "platform/json/json.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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
class FakerValue {
public:
    struct Entry; // an element of a list (no name) or a member of a map

    FakerValue() = default;
    // The JSON's value (a map keeps its members' order).
    FakerValue(const Json& json);
    FakerValue(const QString& text) : m_value(utf8Of(text)) {}
    FakerValue(FakerDateTime date) : m_value(date) {}
    static FakerValue integer(qint64 v) { return FakerValue(Storage(v)); }
    static FakerValue bigInteger(quint64 v) { return FakerValue(Storage(Big{v})); }
    static FakerValue real(double v) { return FakerValue(Storage(v)); }
    static FakerValue boolean(bool v) { return FakerValue(Storage(v)); }
    static FakerValue utf8Text(std::string text) { return FakerValue(Storage(std::move(text))); }

    FakerValue(const FakerValue& other)
        : m_value(isPart(other.m_value) ? owned(other.m_value) : other.m_value) {}
    // A part of a document is never moved: only const references to them leave the document.
    FakerValue(FakerValue&& other) noexcept = default;
    FakerValue& operator=(const FakerValue& other);
    FakerValue& operator=(FakerValue&& other) noexcept = default;
    ~FakerValue() = default;

    bool isNone() const { return std::holds_alternative<std::monostate>(held()); }
    bool isText() const {
        return std::holds_alternative<std::string>(held()) || std::holds_alternative<TextPart>(held());
    }
    bool isInt() const { return std::holds_alternative<qint64>(held()); }
    bool isNumber() const {
        return isInt() || std::holds_alternative<Big>(held()) || std::holds_alternative<double>(held());
    }
    bool isBool() const { return std::holds_alternative<bool>(held()); }
    bool isList() const {
        const auto* p = std::get_if<Parts>(&held());
        return p != nullptr && !p->map;
    }
    bool isMap() const {
        const auto* p = std::get_if<Parts>(&held());
        return p != nullptr && p->map;
    }
    bool isDate() const { return std::holds_alternative<FakerDateTime>(held()); }

    QString text() const;          // of a text value
    std::string_view utf8() const; // of a text value, as it is held
    FakerNumber number() const;    // of a number value
    FakerDateTime date() const { return std::get<FakerDateTime>(held()); }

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
    struct Big {
        quint64 v;
    };
    // A text inside the document that holds this value.
    struct TextPart {
        const char* data;
        size_t size;
    };
    // The entries of a list or a map inside a document.
    struct Parts {
        const Entry* first;
        size_t size;
        bool map;
    };
    // A list or map that holds its document: the document's root.
    struct Root {
        std::shared_ptr<const Document> document;
    };
    using Storage = std::variant<std::monostate, bool, qint64, Big, double, std::string, FakerDateTime,
                                 TextPart, Parts, Root>;
    explicit FakerValue(Storage value) : m_value(std::move(value)) {}
    // What this value is: a root's own value is that of its document.
    const Storage& held() const;
    static bool isPart(const Storage& value) {
        return std::holds_alternative<TextPart>(value) || std::holds_alternative<Parts>(value);
    }
    // A value of its own for a part of a document, else the value as it is.
    static Storage owned(const Storage& value);
    // QString::toStdString, with no UTF-8 array between for an ASCII text.
    static std::string utf8Of(const QString& text);
    static const FakerValue& none();

    Storage m_value;
};

struct FakerValue::Entry {
    std::string_view name; // inside the same document; empty for an element of a list
    FakerValue value;
};

// The blocks of a document's entries and texts. Every value in them is trivially destroyed
// (scalars and parts of the document), so the blocks are freed as they are.
struct FakerValue::Document {
    struct Free {
        void operator()(std::byte* block) const { ::operator delete(block); }
    };
    std::vector<std::unique_ptr<std::byte, Free>> blocks;
    FakerValue root; // a list or map of these entries
};

inline const FakerValue::Storage& FakerValue::held() const {
    const auto* root = std::get_if<Root>(&m_value);
    return root != nullptr ? root->document->root.m_value : m_value;
}

template <class Visit> void FakerValue::forEachElement(Visit&& visit) const {
    const auto* p = std::get_if<Parts>(&held());
    if (p == nullptr || p->map) {
        return;
    }
    for (size_t i = 0; i < p->size; ++i) {
        visit(p->first[i].value);
    }
}

template <class Visit> void FakerValue::forEachMember(Visit&& visit) const {
    const auto* p = std::get_if<Parts>(&held());
    if (p == nullptr || !p->map) {
        return;
    }
    for (size_t i = 0; i < p->size; ++i) {
        visit(p->first[i].name, p->first[i].value);
    }
}

// Fills the one document of a list or map: the bytes of its texts and names are known
// beforehand (or a bound of them), the entries come in blocks, the first of the size hinted.
class FakerDocumentBuilder {
public:
    FakerDocumentBuilder(size_t textBytes, size_t entriesHint);
    // Room for the size entries of one list or map; each is then made by put().
    FakerValue::Entry* reserve(size_t size) {
        if (size > m_blockLeft) {
            newBlock(size);
        }
        FakerValue::Entry* first = m_nextEntry;
        m_nextEntry += size;
        m_blockLeft -= size;
        return first;
    }
    static void put(FakerValue::Entry* at, std::string_view name, FakerValue&& value) {
        new (at) FakerValue::Entry{name, std::move(value)};
    }
    // Values for the entries (and the root) of this document only.
    static FakerValue list(const FakerValue::Entry* first, size_t size) {
        return FakerValue(FakerValue::Storage(FakerValue::Parts{first, size, false}));
    }
    static FakerValue map(const FakerValue::Entry* first, size_t size) {
        return FakerValue(FakerValue::Storage(FakerValue::Parts{first, size, true}));
    }
    FakerValue text(std::string_view utf8) {
        const std::string_view kept = keep(utf8);
        return FakerValue(FakerValue::Storage(FakerValue::TextPart{kept.data(), kept.size()}));
    }
    // A name kept in the document.
    std::string_view keep(std::string_view utf8) {
        if (utf8.size() > m_textBytes - m_usedBytes) {
            tooMuch();
        }
        char* at = m_texts + m_usedBytes;
        if (!utf8.empty()) {
            std::memcpy(at, utf8.data(), utf8.size());
        }
        m_usedBytes += utf8.size();
        return {at, utf8.size()};
    }
    // The whole value: a list or map holds the document, anything else stands alone.
    FakerValue finish(FakerValue&& root);

private:
    void newBlock(size_t size);
    [[noreturn]] static void tooMuch();

    std::shared_ptr<FakerValue::Document> m_document;
    char* m_texts = nullptr;
    size_t m_textBytes = 0, m_usedBytes = 0;
    FakerValue::Entry* m_nextEntry = nullptr;
    size_t m_blockLeft = 0;
    size_t m_nextBlock;
};

// The length of a UTF-8 text in UTF-16 code units.
qsizetype utf16Length(std::string_view utf8);

} // namespace velmora
