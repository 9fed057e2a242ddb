#pragma once
// An incremental HTTP/1.x request parser over libhttp-parser. It does no I/O: the connection feeds
// it bytes as they arrive and it stops at each point where the connection has to act: a complete
// head (to answer "100 Continue" or refuse a body early), a complete message, a body over the
// limit, a body that cannot be read, or an error. Pipelined requests stay unread behind the first
// until it is taken. Chunked bodies are framed strictly: each chunk ends in CRLF right after its
// size, and no transfer coding but "chunked" is taken.

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <utility>

namespace velmora {

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as received
    int versionMajor = 1;
    int versionMinor = 1;
    QList<std::pair<QByteArray, QByteArray>> headers; // names as received, in order
    QByteArray body;
    std::optional<quint64> contentLength;
    bool chunked = false;
    bool keepAlive = true;
    bool expectContinue = false;
    bool bodyTooLarge = false; // the head only: the body passed the limit and was not read
    QByteArray bodyError;      // the head only: why the body could not be read (empty when it was)

    // All values of a header (any case), joined by ", "; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct HttpRequestLimits {
    qint64 maxBodyBytes = 1024 * 1024;
    qsizetype maxTargetBytes = 16 * 1024;
    qsizetype maxHeaderBytes = 64 * 1024;
    int maxHeaders = 200;
};

class HttpRequestParser {
public:
    enum class Status {
        NeedMore,        // feed more bytes
        HeadComplete,    // request() has the head; call resume() to go on to the body
        MessageComplete, // takeRequest(), then feed the rest
        BodyTooLarge,    // request() has the head; the connection cannot go on
        BodyFailed,      // request() has the head and bodyError; the connection cannot go on
        Error,           // errorStatus() says which answer fits; the connection cannot go on
    };

    explicit HttpRequestParser(HttpRequestLimits limits = {});
    ~HttpRequestParser();
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    // Parses up to the next stop; returns how many bytes were used. Unused bytes must be fed again.
    qsizetype feed(const char* data, qsizetype size);
    Status status() const { return m_status; }
    // True while a message has begun but is not complete.
    bool inMessage() const { return m_inMessage; }

    const HttpRequest& request() const { return m_request; }
    HttpRequest takeRequest();
    void resume();
    // True once the head of the message being read is complete.
    bool headComplete() const { return m_headDone; }
    // Gives up on the body of the message being read (its head complete): BodyFailed with text.
    void failBody(QByteArray text);

    int errorStatus() const { return m_errorStatus; }
    QByteArray errorText() const { return m_errorText; }

private:
    struct Callbacks;
    void fail(int status, QByteArray text);
    // False when a chunk among the bytes used so far is not followed by CRLF.
    bool chunkEndsAreSound(const char* data, qsizetype used);

    HttpRequestLimits m_limits;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    HttpRequest m_request;
    Status m_status = Status::NeedMore;
    bool m_inMessage = false;
    qsizetype m_headerBytes = 0;
    bool m_lastWasValue = false;
    bool m_folding = false; // inside the blanks of a folded header line
    bool m_headDone = false;
    // The stream offset of the bytes being fed, and the offsets where a chunk's CRLF must stand.
    qint64 m_offset = 0;
    qint64 m_valueEnd = 0; // where the last piece of a header value ended in the stream
    const char* m_feedData = nullptr;
    QList<qint64> m_chunkEnds;
    int m_errorStatus = 0;
    QByteArray m_errorText;
};

} // namespace velmora
