#pragma once
// A read-only, selectable code view on the dark code background for texts of any size up to
// the runner's body cap: the text goes in slice by slice over turns of the event loop, so the
// first screen shows at once and no turn stalls, and only the lines on screen are coloured.
// Lines longer than the view can lay out cheaply are broken at a token boundary.

#include <QElapsedTimer>
#include <QFuture>
#include <QPlainTextEdit>
#include <QTimer>

namespace velmora {

// UTF-8 decoded on a worker thread (malformed sequences become U+FFFD): 25 MiB take hundreds of
// milliseconds.
QFuture<QString> decodeUtf8OffThread(QByteArray bytes);

class CodeTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    enum class Syntax { plain, json, html };
    // A line is broken once it is this long, at the next token boundary.
    static constexpr qsizetype kLineBreakAt = 1000;

    explicit CodeTextView(QWidget* parent = nullptr);

    void setCode(QString text, Syntax syntax);
    // The same for UTF-8 bytes, decoded off the UI thread first.
    void setCode(QByteArray utf8, Syntax syntax);
    bool isLoading() const { return m_decoding || m_pos < m_text.size(); }
    Syntax syntax() const { return m_syntax; }

signals:
    void loaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadSome();
    QString nextSlice();
    void scheduleColouring();
    void colourVisible();

    QString m_text;
    qsizetype m_pos = 0;
    qsizetype m_lineLength = 0;
    bool m_inString = false;
    bool m_decoding = false;
    quint64 m_generation = 0; // a decode finished after a newer setCode is dropped
    Syntax m_syntax = Syntax::plain;
    QTimer m_loadTimer;
    QTimer m_colourTimer;
};

} // namespace velmora
