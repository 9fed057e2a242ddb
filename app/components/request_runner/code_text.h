#pragma once
// The text of a code view, made ready off the UI thread: decoded, split into lines, and lines
// longer than a view can colour cheaply broken at a token boundary; and the colours of a line.

#include "models/code_lines.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace velmora {

enum class CodeSyntax { plain, json, html };

// A line is broken once it is this long, at the next token boundary.
inline constexpr qsizetype kCodeLineBreakAt = 1000;

struct PreparedCode {
    QString text; // the lines joined by LF
    std::vector<quint32> lineStarts;
};

// UTF-8 (malformed sequences become U+FFFD) with CR LF as LF and the long lines broken.
PreparedCode prepareCode(QByteArrayView utf8, CodeSyntax syntax);

// The coloured runs of one line; none for plain text.
std::vector<CodeRun> codeLineRuns(const QString& line, CodeSyntax syntax);

} // namespace velmora
