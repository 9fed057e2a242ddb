#pragma once
// The one case-insensitive search of the console: the find counter and every highlight use it.
// The needle is the find text trimmed and lower-cased; the haystack is lower-cased too, but the
// occurrences are given as ranges of the original text. Lower case can be longer than the
// character itself ("İ" becomes "i" and a combining dot), so the positions are mapped back
// instead of being read off the lower-cased text.

#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

namespace velmora {

struct TextMatch {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const TextMatch&) const = default;
};

// A text in lower case with the way back to the original's positions.
class FoldedText {
public:
    FoldedText() = default;
    explicit FoldedText(QStringView original);

    const QString& text() const { return m_folded; }
    // The original range of folded [start, start + length).
    TextMatch originalRange(qsizetype start, qsizetype length) const;

private:
    QString m_folded;
    // Empty when each original unit became exactly one unit; else the original position of each
    // folded unit.
    std::vector<qsizetype> m_origin;
    qsizetype m_originalLength = 0;
};

class TextMatcher {
public:
    // The needle of a find text: trimmed and lower-cased; empty matches nothing.
    static QString needleOf(QStringView findText);

    explicit TextMatcher(QStringView findText) : m_needle(needleOf(findText)) {}

    bool isEmpty() const { return m_needle.isEmpty(); }
    const QString& needle() const { return m_needle; }

    // Non-overlapping occurrences, each search resuming right after the previous one.
    int count(const FoldedText& text) const;
    bool contains(const FoldedText& text) const;
    QList<TextMatch> find(const FoldedText& text) const;
    QList<TextMatch> find(QStringView original) const { return find(FoldedText(original)); }

private:
    QString m_needle;
};

} // namespace velmora
