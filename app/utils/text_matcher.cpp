/*
 * Finds a needle in lower-cased text and reports each hit as a range of the text the caller
 * supplied. FoldedText lowers the original once and, only where lowering changed the length, keeps
 * a table from folded units back to original positions. TextMatcher searches that folded copy and
 * passes each hit through originalRange.
 */
#include "utils/text_matcher.h"

#include "utils/unicode_text.h"

namespace velmora {

FoldedText::FoldedText(QStringView original) : m_originalLength(original.size()) {
    m_folded = original.toString().toLower();
    if (m_folded.size() == original.size()) {
        return; // lower case only ever grows a character, so equal length means one to one
    }
    m_folded.clear();
    m_folded.reserve(original.size() + 8);
    m_origin.reserve(size_t(original.size()) + 8);
    for (qsizetype i = 0; i < original.size();) {
        // A surrogate pair is lowered as one character, since its halves have no lower case of
        // their own. Both halves map to the position of the first.
        const qsizetype width = original[i].isHighSurrogate() && i + 1 < original.size() ? 2 : 1;
        const QString lower = original.mid(i, width).toString().toLower();
        m_folded += lower;
        m_origin.insert(m_origin.end(), size_t(lower.size()), i);
        i += width;
    }
}

// With a table, length must be at least 1 and the range must lie inside the folded text. Folded
// "İa" has origins 0, 0, 1, so a hit on the "i" alone (start 0, length 1) skips the combining dot
// and gives the whole "İ": {0, 1}.
TextMatch FoldedText::originalRange(qsizetype start, qsizetype length) const {
    if (m_origin.empty()) {
        return {start, length};
    }
    const qsizetype from = m_origin[size_t(start)];
    const qsizetype lastFolded = start + length - 1;
    // The end is the start of the next original character.
    qsizetype to = m_originalLength;
    for (qsizetype k = lastFolded + 1; k < qsizetype(m_origin.size()); ++k) {
        if (m_origin[size_t(k)] != m_origin[size_t(lastFolded)]) {
            to = m_origin[size_t(k)];
            break;
        }
    }
    return {from, to - from};
}

QString TextMatcher::needleOf(QStringView findText) {
    return trimUnicodeView(findText).toString().toLower();
}

int TextMatcher::count(const FoldedText& text) const {
    // An empty needle is found at every position and would advance the search by zero, so the loop
    // would never end.
    if (m_needle.isEmpty()) {
        return 0;
    }
    int n = 0;
    const QString& hay = text.text();
    for (qsizetype at = hay.indexOf(m_needle); at >= 0; at = hay.indexOf(m_needle, at + m_needle.size())) {
        ++n;
    }
    return n;
}

bool TextMatcher::contains(const FoldedText& text) const {
    return !m_needle.isEmpty() && text.text().contains(m_needle);
}

QList<TextMatch> TextMatcher::find(const FoldedText& text) const {
    QList<TextMatch> out;
    if (m_needle.isEmpty()) {
        return out;
    }
    const QString& hay = text.text();
    for (qsizetype at = hay.indexOf(m_needle); at >= 0; at = hay.indexOf(m_needle, at + m_needle.size())) {
        out.append(text.originalRange(at, m_needle.size()));
    }
    return out;
}

} // namespace velmora
