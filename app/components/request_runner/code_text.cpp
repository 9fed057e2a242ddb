#include "components/request_runner/code_text.h"

#include <QStringDecoder>

namespace velmora {

namespace {

// The HTML source of one line: tags, attribute names and values, comments and entities.
std::vector<CodeRun> htmlRuns(QStringView s) {
    std::vector<CodeRun> runs;
    const auto add = [&runs](qsizetype from, qsizetype to, CodeStyle style) {
        if (to > from) {
            runs.push_back({from, to - from, style, false});
        }
    };
    qsizetype i = 0;
    while (i < s.size()) {
        if (s.mid(i).startsWith(u"<!--")) {
            const qsizetype end = s.indexOf(u"-->", i + 4);
            const qsizetype to = end < 0 ? s.size() : end + 3;
            add(i, to, CodeStyle::muted);
            i = to;
        } else if (s[i] == u'<') {
            qsizetype j = i + 1;
            if (j < s.size() && (s[j] == u'/' || s[j] == u'!' || s[j] == u'?')) {
                ++j;
            }
            add(i, j, CodeStyle::punct);
            const qsizetype nameStart = j;
            while (j < s.size() && !s[j].isSpace() && s[j] != u'>' && s[j] != u'/') {
                ++j;
            }
            add(nameStart, j, CodeStyle::key);
            // Attributes up to the end of the tag (or of the line).
            while (j < s.size() && s[j] != u'>') {
                const QChar c = s[j];
                if (c == u'"' || c == u'\'') {
                    const qsizetype end = s.indexOf(c, j + 1);
                    const qsizetype to = end < 0 ? s.size() : end + 1;
                    add(j, to, CodeStyle::string);
                    j = to;
                } else if (c == u'=' || c == u'/') {
                    add(j, j + 1, CodeStyle::punct);
                    ++j;
                } else if (c.isSpace()) {
                    ++j;
                } else {
                    const qsizetype from = j;
                    while (j < s.size() && !s[j].isSpace() && s[j] != u'=' && s[j] != u'>' && s[j] != u'/') {
                        ++j;
                    }
                    add(from, j, CodeStyle::number);
                }
            }
            if (j < s.size()) {
                add(j, j + 1, CodeStyle::punct);
                ++j;
            }
            i = j;
        } else if (s[i] == u'&') {
            qsizetype j = i + 1;
            while (j < s.size() && j - i < 12 && (s[j].isLetterOrNumber() || s[j] == u'#')) {
                ++j;
            }
            if (j < s.size() && s[j] == u';') {
                add(i, j + 1, CodeStyle::boolean);
                i = j + 1;
            } else {
                i = j;
            }
        } else {
            ++i;
        }
    }
    return runs;
}

} // namespace

std::vector<CodeRun> codeLineRuns(const QString& line, CodeSyntax syntax) {
    if (syntax == CodeSyntax::plain || line.trimmed().isEmpty()) {
        return {};
    }
    if (syntax == CodeSyntax::html) {
        return htmlRuns(line);
    }
    CodeLines lines = highlightedJsonLines(line);
    return lines.lines.empty() ? std::vector<CodeRun>() : std::move(lines.lines.front().runs);
}

PreparedCode prepareCode(QByteArrayView utf8, CodeSyntax syntax) {
    // Drops the CR of CR LF and breaks lines that are too long at a boundary no token spans:
    // after a comma outside a JSON string, after a tag's ">", after a blank; anywhere at four
    // times the length. A break needs a full line before it, which bounds the added characters.
    // The bytes are decoded a piece at a time into one small buffer, so the whole text exists
    // once, in its final form.
    PreparedCode out;
    out.text.resize(utf8.size() + utf8.size() / kCodeLineBreakAt + 2);
    out.lineStarts.reserve(size_t(utf8.count('\n') + utf8.size() / kCodeLineBreakAt + 1));
    out.lineStarts.push_back(0);
    QChar* const begin = out.text.data();
    QChar* w = begin;
    qsizetype lineLength = 0;
    bool inString = false;
    bool escaped = false;
    bool pendingCr = false;
    const auto newLine = [&] {
        *w++ = u'\n';
        out.lineStarts.push_back(quint32(w - begin));
        lineLength = 0;
    };
    const auto put = [&](QChar c) {
        *w++ = c;
        ++lineLength;
        if (syntax == CodeSyntax::json) {
            if (escaped) {
                escaped = false;
                return;
            }
            if (c == u'"') {
                inString = !inString;
            } else if (c == u'\\' && inString) {
                escaped = true;
                return;
            }
        }
        if (lineLength < kCodeLineBreakAt) {
            return;
        }
        const bool boundary = syntax == CodeSyntax::json   ? (c == u',' && !inString)
                              : syntax == CodeSyntax::html ? c == u'>'
                                                           : c == u' ';
        if (boundary || lineLength >= 4 * kCodeLineBreakAt) {
            newLine();
        }
    };
    constexpr qsizetype kPiece = 256 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8);
    std::vector<QChar> buffer(size_t(decoder.requiredSpace(kPiece)));
    for (qsizetype at = 0; at < utf8.size(); at += kPiece) {
        const QChar* const end =
            decoder.appendToBuffer(buffer.data(), utf8.sliced(at, std::min(kPiece, utf8.size() - at)));
        for (const QChar* r = buffer.data(); r != end; ++r) {
            const QChar c = *r;
            if (pendingCr) {
                pendingCr = false;
                if (c != u'\n') {
                    put(u'\r');
                }
            }
            if (c == u'\r') {
                pendingCr = true;
            } else if (c == u'\n') {
                newLine();
                inString = false;
                escaped = false;
            } else {
                put(c);
            }
        }
    }
    // A sequence cut off at the end, like a lone CR.
    const QChar* const end = decoder.appendToBuffer(buffer.data(), {});
    if (pendingCr) {
        put(u'\r');
    }
    for (const QChar* r = buffer.data(); r != end; ++r) {
        put(*r);
    }
    out.text.truncate(w - begin);
    return out;
}

} // namespace velmora
