#pragma once
// A read-only, selectable code view on the dark code background for texts of any size up to
// the runner's body cap. The text is decoded and split into lines on a worker thread; the view
// paints only the rows on screen, wrapped on the code font's character grid, and colours only
// the lines it paints, so no turn of the UI thread grows with the size of the text.

#include "components/request_runner/code_text.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>

#include <memory>
#include <vector>

namespace velmora {

struct CodeMetrics;

// UTF-8 decoded on a worker thread (malformed sequences become U+FFFD): 25 MiB take hundreds of
// milliseconds.
QFuture<QString> decodeUtf8OffThread(QByteArray bytes);

class CodeTextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    using Syntax = CodeSyntax;

    explicit CodeTextView(QWidget* parent = nullptr);
    ~CodeTextView() override;

    // UTF-8 bytes, prepared off the UI thread: the start of a long text shows first, then the
    // whole; loading lasts until the whole is shown.
    void setCode(QByteArray utf8, Syntax syntax);
    bool isLoading() const { return m_loading; }
    Syntax syntax() const { return m_syntax; }

    // The text shown: CR LF as LF, overlong lines broken.
    QString toPlainText() const;
    qsizetype lineCount() const;
    QString selectedText() const;
    void selectAll();
    void copy() const;

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        qsizetype line = 0;
        qsizetype row = 0; // within the line
    };
    QCoro::Task<> load(QByteArray utf8, Syntax syntax, quint64 generation);
    void setShown(std::shared_ptr<const PreparedCode> code);
    qsizetype lineStart(qsizetype line) const;
    qsizetype lineLength(qsizetype line) const;
    qsizetype rowsOf(qsizetype line) const;
    Row rowAt(qint64 row) const;
    void relayout();
    qsizetype offsetAt(QPoint point) const;
    const std::vector<CodeRun>& runsOf(qsizetype line);
    void paintRow(QPainter& painter, qsizetype line, qsizetype from, qsizetype to, qreal y);

    std::shared_ptr<const PreparedCode> m_code;
    bool m_loading = false;
    quint64 m_generation = 0; // a preparation finished after a newer setCode is dropped
    Syntax m_syntax = Syntax::plain;
    const CodeMetrics& m_metrics;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qsizetype m_columns = 80;
    // Rows before every kGroup-th line, so a row is found without a table per line.
    std::vector<qint64> m_groupRows;
    qint64 m_rows = 0;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    QHash<qsizetype, std::vector<CodeRun>> m_runs; // the colours of lines painted lately
};

} // namespace velmora
