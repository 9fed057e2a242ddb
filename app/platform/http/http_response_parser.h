#pragma once
// An incremental HTTP/1.x response parser over libhttp-parser. It does no I/O: the connection
// feeds it bytes as they arrive and takes the head and the body bytes as they are parsed. Interim
// (1xx) responses are skipped; answers to HEAD and 204 and 304 answers have no body whatever
// their headers say; a body without length runs to the close (finish()). A close before the
// framed end is an error, never a short answer.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace velmora {

struct HttpResponseHead {
    int status = 0;
    QByteArray reason;
    int versionMinor = 1;
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, in order, repeats kept

    // All values of a header (lower-case name), joined by ", "; empty when absent.
    QByteArray value(const QByteArray& lowerName) const;
    bool has(const QByteArray& lowerName) const;
};

class HttpResponseParser {
public:
    enum class State {
        Head,     // the final head is not complete yet
        Body,     // head() is complete; body bytes may follow
        Complete, // the response has ended; later bytes are not read
        Error,
    };

    // More interim answers before the final one are an error.
    static constexpr int kMaxInterimAnswers = 32;

    explicit HttpResponseParser(bool headRequest = false);
    ~HttpResponseParser();
    HttpResponseParser(const HttpResponseParser&) = delete;
    HttpResponseParser& operator=(const HttpResponseParser&) = delete;

    // Parses what it can; returns how many bytes it used (less than given only once complete or
    // failed).
    qsizetype feed(const char* data, qsizetype size);
    // The same; a read that is body from its first byte to its last is handed on without a copy.
    qsizetype feed(const QByteArray& bytes);
    // The peer has closed the connection.
    void finish();

    State state() const { return m_state; }
    const HttpResponseHead& head() const { return m_head; }
    // The body bytes parsed since the last call.
    QByteArray takeBody();
    // Instead of gathering the body for takeBody(), only note where it lies in what each feed()
    // is given: a reader that keeps part of a body, or none of it, copies nothing it drops.
    void setBodyAsPieces(bool on) { m_piecesOnly = on; }
    // The body bytes of the last feed(), pointing into what it was given; valid until the next
    // feed() or finish(), and only while those bytes live.
    const QList<QByteArrayView>& bodyPieces() const { return m_pieces; }
    // Whether the connection can carry another request (meaningful once complete).
    bool keepAlive() const { return m_keepAlive; }
    const QString& errorText() const { return m_errorText; }

private:
    struct Callbacks;
    void fail(QString text);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_headRequest;
    State m_state = State::Head;
    HttpResponseHead m_head;
    QByteArray m_body;
    QList<QByteArrayView> m_pieces;
    bool m_piecesOnly = false;
    const QByteArray* m_feeding = nullptr;
    int m_interimAnswers = 0;
    bool m_receivedAny = false;
    bool m_lastWasValue = false;
    bool m_inMessage = false;
    bool m_keepAlive = false;
    QString m_errorText;
};

} // namespace velmora
