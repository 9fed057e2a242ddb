#pragma once
// Regular expressions with the rules of ECMAScript (no flags: case-sensitive, not multiline,
// not unicode) over PCRE2's 16-bit library, so texts are searched as UTF-16 code units like a
// browser does. Every search runs under one step budget counted across all its starting positions
// (and a depth limit): a pattern that backtracks without end fails within milliseconds instead of
// freezing the caller, however long the text.
//
// Known differences: lookbehind must have a bounded length; "\S" inside a class is the ASCII
// complement; a few constructs ECMAScript refuses (inline flags, possessive quantifiers) are accepted.

#include <QString>
#include <QStringView>

#include <memory>

namespace velmora {

class JsRegex {
public:
    enum class Result { Found, NotFound, Failed };

    // Pattern items tried by one search, over all starting positions (about 35 ms of an optimised
    // build); a search that needs more fails.
    static constexpr quint64 kSearchStepBudget = 5'000'000;

    // Steps that several searches share (those of one request), each search still at most
    // kSearchStepBudget; once they are spent, the searches given it fail at once.
    class StepBudget {
    public:
        explicit StepBudget(quint64 steps) : m_left(steps) {}

        // Every step is used: a search may have failed for want of steps.
        bool spent() const { return m_left == 0; }

    private:
        friend class JsRegex;
        quint64 m_left;
    };

    // Longer patterns are refused as invalid.
    static constexpr qsizetype kMaxPatternLength = 8 * 1024;

    explicit JsRegex(const QString& pattern);

    bool isValid() const { return m_code != nullptr; }
    QString errorText() const { return m_error; }

    // Looks for a match anywhere in the text; Failed when the pattern is invalid or a limit was hit.
    Result search(QStringView text) const;
    // The same, its steps also taken from the shared budget.
    Result search(QStringView text, StepBudget& shared) const;

    // A compiled pattern from a small per-thread cache.
    static std::shared_ptr<const JsRegex> cached(const QString& pattern);

    // The ECMAScript pattern rewritten for PCRE2 (escapes that differ between the two).
    static QString translate(const QString& pattern);

private:
    struct Code;
    std::shared_ptr<Code> m_code;
    QString m_error;
};

} // namespace velmora
