#include "components/request_runner/code_text_view.h"

#include "components/console/code_block.h"
#include "models/code_lines.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>

namespace velmora {

namespace {

constexpr int kColoured = 1; // the block's user state once its colours are set
constexpr qsizetype kSlice = 32 * 1024;
constexpr qint64 kTurnBudgetMs = 20;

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

std::vector<CodeRun> runsOf(const QString& line, CodeTextView::Syntax syntax) {
    if (line.trimmed().isEmpty()) {
        return {};
    }
    if (syntax == CodeTextView::Syntax::html) {
        return htmlRuns(line);
    }
    CodeLines lines = highlightedJsonLines(line);
    return lines.lines.empty() ? std::vector<CodeRun>() : std::move(lines.lines.front().runs);
}

} // namespace

QFuture<QString> decodeUtf8OffThread(QByteArray bytes) {
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes)] {
        promise->addResult(QString::fromUtf8(bytes));
        promise->finish();
    });
    return future;
}

CodeTextView::CodeTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(AppFonts::code(12.5));
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(12);
    const auto restyle = [this] {
        // The code background is dark in both themes.
        QPalette p = palette();
        p.setColor(QPalette::Base, AppThemeContext::appCodeBackground());
        p.setColor(QPalette::Text, AppThemeContext::appCodeText());
        p.setColor(QPalette::Highlight, AppThemeContext::appAccent());
        p.setColor(QPalette::HighlightedText, AppThemeContext::appOnAccent());
        setPalette(p);
        setStyleSheet(
            QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 8px; padding: 0px; }")
                .arg(AppThemeContext::appCodeBackground().name(), AppThemeContext::appCodeText().name(),
                     AppThemeContext::appBorder().name()));
    };
    restyle();
    AppThemeContext::onThemeChanged(this, restyle);
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setInterval(0);
    connect(&m_loadTimer, &QTimer::timeout, this, &CodeTextView::loadSome);
    m_colourTimer.setSingleShot(true);
    m_colourTimer.setInterval(0);
    connect(&m_colourTimer, &QTimer::timeout, this, &CodeTextView::colourVisible);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CodeTextView::scheduleColouring);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeTextView::scheduleColouring);
}

void CodeTextView::setCode(QByteArray utf8, Syntax syntax) {
    clear();
    m_text.clear();
    m_pos = 0;
    m_decoding = true;
    const quint64 generation = ++m_generation;
    auto* watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, syntax] {
        watcher->deleteLater();
        if (generation == m_generation) {
            setCode(watcher->result(), syntax);
        }
    });
    watcher->setFuture(decodeUtf8OffThread(std::move(utf8)));
}

void CodeTextView::setCode(QString text, Syntax syntax) {
    ++m_generation;
    m_decoding = false;
    clear();
    m_text = std::move(text);
    m_pos = 0;
    m_lineLength = 0;
    m_inString = false;
    m_syntax = syntax;
    loadSome();
}

QString CodeTextView::nextSlice() {
    // Copies up to a slice of the text, dropping the CR of CR LF and breaking lines that are too
    // long at a boundary no token spans: after a comma outside a JSON string, after a tag's ">",
    // after a blank; anywhere at four times the length.
    QString out;
    out.reserve(kSlice + kSlice / kLineBreakAt + 1);
    const qsizetype end = std::min(m_text.size(), m_pos + kSlice);
    const QChar* data = m_text.constData();
    qsizetype i = m_pos;
    for (; i < end; ++i) {
        const QChar c = data[i];
        if (c == u'\r' && i + 1 < m_text.size() && data[i + 1] == u'\n') {
            continue;
        }
        out.append(c);
        if (c == u'\n') {
            m_lineLength = 0;
            m_inString = false;
            continue;
        }
        ++m_lineLength;
        if (m_syntax == Syntax::json) {
            if (c == u'"') {
                m_inString = !m_inString;
            } else if (c == u'\\' && m_inString && i + 1 < end) {
                out.append(data[++i]);
                ++m_lineLength;
                continue;
            }
        }
        if (m_lineLength < kLineBreakAt) {
            continue;
        }
        const bool boundary = m_syntax == Syntax::json   ? (c == u',' && !m_inString)
                              : m_syntax == Syntax::html ? c == u'>'
                                                         : c == u' ';
        if (boundary || m_lineLength >= 4 * kLineBreakAt) {
            out.append(u'\n');
            m_lineLength = 0;
        }
    }
    m_pos = i;
    return out;
}

void CodeTextView::loadSome() {
    if (!isLoading()) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The last line may grow: colour it again once it is on screen.
    document()->lastBlock().setUserState(-1);
    while (isLoading() && clock.elapsed() < kTurnBudgetMs) {
        cursor.insertText(nextSlice());
    }
    if (isLoading()) {
        m_loadTimer.start();
    } else {
        m_text = QString(); // the document holds it now
        emit loaded();
    }
    scheduleColouring();
}

void CodeTextView::scheduleColouring() {
    if (m_syntax != Syntax::plain && !m_colourTimer.isActive()) {
        m_colourTimer.start();
    }
}

void CodeTextView::colourVisible() {
    const QColor plain = AppThemeContext::appCodeText();
    const qreal bottom = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= bottom) {
        if (block.userState() != kColoured) {
            QList<QTextLayout::FormatRange> ranges;
            for (const CodeRun& run : runsOf(block.text(), m_syntax)) {
                if (run.style == CodeStyle::plain) {
                    continue;
                }
                QTextCharFormat format;
                format.setForeground(codeStyleColor(run.style, plain));
                ranges.append({int(run.start), int(run.length), format});
            }
            block.setUserState(kColoured);
            if (!ranges.isEmpty()) {
                block.layout()->setFormats(ranges);
            }
        }
        top += blockBoundingRect(block).height();
        block = block.next();
    }
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    scheduleColouring();
}

} // namespace velmora
