/*
 * Feeds complete, oddly framed and broken HTTP answers to HttpResponseParser and checks the state,
 * head, body and error it ends in. The parse() helper cuts the bytes into pieces, collects the
 * body as it goes and signals the close of the connection when a case needs it. Because the result
 * must not depend on where the network splits the data, the framing and error tables run once for
 * each size in kPieces. Another test reads the body through views instead of takeBody().
 */
#include "platform/http/http_response_parser.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmora;
using State = HttpResponseParser::State;

namespace {

// A copy of what the parser held at the end, so the checks can run after the parser itself is
// gone.
struct Parsed {
    State state = State::Head;
    HttpResponseHead head;
    QByteArray body;
    bool keepAlive = false;
    QString error;
    qsizetype unused = 0; // bytes after the end of the answer
};

// Feeds the bytes in pieces of the given size, then the close when asked, as a connection would.
Parsed parse(const QByteArray& bytes, qsizetype piece, bool close, bool headRequest = false) {
    // A HEAD answer has headers like a GET answer but no body, which cannot be told from the
    // bytes, so the parser has to know it beforehand.
    HttpResponseParser parser(headRequest);
    Parsed out;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        // feed() returns how many bytes it used, which is less than the piece when the answer ends
        // in the middle of it.
        const qsizetype used = parser.feed(part.constData(), part.size());
        out.body += parser.takeBody();
        if (parser.state() == State::Complete || parser.state() == State::Error) {
            // What is left is everything from this piece on, minus what was used. With the whole
            // input as one piece, at is 0; "ok" followed by "EXTRA" then leaves 5.
            out.unused = bytes.size() - at - used;
            break;
        }
    }
    // Must come after the last feed: for an answer without a length the close is what completes
    // it, and for one cut short it is what turns it into an error.
    if (close) {
        parser.finish();
    }
    out.body += parser.takeBody();
    out.state = parser.state();
    out.head = parser.head();
    out.keepAlive = parser.keepAlive();
    out.error = parser.errorText();
    return out;
}

// The small sizes split line ends, header names and chunk sizes at different offsets. The last
// one, 1 MiB, is larger than any input in these tables, so everything arrives in one call.
const qsizetype kPieces[] = {1, 2, 3, 7, 1 << 20};

TEST(HttpResponseParser, FramingInAnyPieces) {
    const struct {
        const char* name;
        QByteArray bytes;
        // True for the answers that have neither a length nor chunks, where only the close marks
        // the end of the body.
        bool close;
        bool headRequest;
        int status;
        QByteArray body;
        // False when the body ran to the close, when the server said "Connection: close", and for
        // a plain HTTP/1.0 answer even though its length is known.
        bool keepAlive;
    } cases[] = {
        {"content-length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, false, 200, "hello",
         true},
        {"content-length zero", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n", false, false, 201, "",
         true},
        {"chunked with extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4;name=value\r\nWiki\r\n5 ; q=\"x\"\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nX-Trailer: "
         "t\r\n\r\n",
         false, false, 200, "Wikipedia in\r\n\r\nchunks.", true},
        {"close-delimited", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end", true, false,
         200, "until the end", false},
        {"close-delimited, empty", "HTTP/1.0 200 OK\r\n\r\n", true, false, 200, "", false},
        {"interim answers first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, false, 200, "ok", true},
        {"as many interim answers as allowed",
         QByteArray("HTTP/1.1 102 Processing\r\n\r\n").repeated(HttpResponseParser::kMaxInterimAnswers) +
             "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         false, false, 200, "ok", true},
        {"HEAD with a length", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", false, true, 200, "", true},
        {"204 with a length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, false, 204, "",
         true},
        {"304 with a length", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", false, false, 304,
         "", true},
        {"connection close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx", false,
         false, 200, "x", false},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, false, 200, "x", false},
    };
    for (const auto& c : cases) {
        for (const qsizetype piece : kPieces) {
            const Parsed p = parse(c.bytes, piece, c.close, c.headRequest);
            // Stops the test at the first failure, since the status and body of an unfinished
            // answer would only add noise.
            ASSERT_EQ(p.state, State::Complete)
                << c.name << " in pieces of " << piece << ": " << p.error.toStdString();
            EXPECT_EQ(p.head.status, c.status) << c.name;
            EXPECT_EQ(p.body, c.body) << c.name << " in pieces of " << piece;
            EXPECT_EQ(p.keepAlive, c.keepAlive) << c.name;
        }
    }
}

// Bytes that tell their positions apart, so a piece out of place shows.
QByteArray patterned(qsizetype size) {
    // Left uninitialized because the loop below writes each byte.
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // Steps of 7 give a, h, o and so on, repeating after 26 bytes. The i / 251 term shifts the
        // pattern by one letter every 251 bytes: position 251 holds 'q' where the plain step would
        // give 'p'.
        out[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    }
    return out;
}

// Chunks of every size from 1 up to 17, over and over.
QByteArray chunked(const QByteArray& body) {
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The offset moves on by the old size before the size changes. After 17 comes 17 % 17 + 1 = 1
    // again.
    for (qsizetype at = 0, size = 1; at < body.size(); at += size, size = size % 17 + 1) {
        const QByteArray chunk = body.mid(at, size);
        // The size line uses the real length of the chunk, in hex, because mid() may return less
        // at the end: for 5000 bytes the last chunk asks for 14 and gets 13. A chunk of 16 is
        // announced as "10".
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

TEST(HttpResponseParser, BodyAsPiecesInFeedsOfEverySize) {
    const QByteArray body = patterned(5000);
    const struct {
        const char* name;
        QByteArray bytes;
        bool close;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body, false},
        {"chunks of every size", chunked(body), false},
        {"to the close", "HTTP/1.1 200 OK\r\n\r\n" + body, true},
    };
    for (const auto& c : cases) {
        // Tries each size from 1 to 64, then triples it to 192, 576 and so on while it still fits
        // the input. Small feeds cut inside the framing, large ones hold many chunks at once.
        for (qsizetype piece = 1; piece <= c.bytes.size(); piece = piece < 64 ? piece + 1 : piece * 3) {
            HttpResponseParser parser;
            // Set before the first feed, so the whole body goes out through bodyPieces().
            parser.setBodyAsPieces(true);
            QByteArray seen;
            for (qsizetype at = 0; at < c.bytes.size() && parser.state() != State::Complete; at += piece) {
                const QByteArray part = c.bytes.mid(at, piece);
                parser.feed(part);
                // The views own no bytes, so they are copied here, before the next feed and while
                // the buffer just fed still exists.
                for (const QByteArrayView p : parser.bodyPieces()) {
                    seen.append(p);
                }
            }
            if (c.close) {
                parser.finish();
            }
            EXPECT_EQ(parser.state(), State::Complete) << c.name << " in feeds of " << piece;
            // In this mode takeBody() has nothing to give, otherwise a caller could handle the
            // same bytes twice.
            EXPECT_TRUE(parser.takeBody().isEmpty()) << c.name;
            ASSERT_EQ(seen, body) << c.name << " in feeds of " << piece;
        }
    }
}

TEST(HttpResponseParser, HeadKeepsOrderCaseAndRepeats) {
    const QByteArray bytes =
        "HTTP/1.1 404 Not  Found\r\nX-Multi: a\r\nContent-Type:  text/plain ; charset=utf-8 \r\n"
        "x-multi: b\r\nSet-Cookie: s=1\r\nContent-Length: 3\r\n\r\nabc";
    for (const qsizetype piece : kPieces) {
        const Parsed p = parse(bytes, piece, false);
        ASSERT_EQ(p.state, State::Complete);
        // The reason is kept with both of its inner spaces.
        EXPECT_EQ(p.head.reason, "Not  Found");
        // Repeated headers stay separate entries, so the two X-Multi lines count as two of the
        // five. The assertion also guards the indexing below.
        ASSERT_EQ(p.head.headers.size(), 5);
        // Names are stored in lower case: sent as "X-Multi", found as "x-multi". Values lose their
        // outer blanks but keep those inside, as the content type below shows.
        EXPECT_EQ(p.head.headers[0], (std::pair<QByteArray, QByteArray>("x-multi", "a")));
        EXPECT_EQ(p.head.headers[1].second, "text/plain ; charset=utf-8");
        // Joins the repeats with a comma in the order they arrived.
        EXPECT_EQ(p.head.value("x-multi"), "a, b");
        EXPECT_TRUE(p.head.has("set-cookie"));
        EXPECT_FALSE(p.head.has("x-trailer"));
    }
}

TEST(HttpResponseParser, TrailersStayOutOfTheHead) {
    const Parsed p = parse(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX-Trailer: t\r\n\r\n", 3, false);
    ASSERT_EQ(p.state, State::Complete);
    // Transfer-Encoding alone; a trailer merged into the head would make it 2.
    EXPECT_EQ(p.head.headers.size(), 1);
}

TEST(HttpResponseParser, StopsAtTheEndOfTheAnswer) {
    const Parsed p = parse("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", 1 << 20, false);
    ASSERT_EQ(p.state, State::Complete);
    EXPECT_EQ(p.body, "ok");
    EXPECT_EQ(p.unused, 5);
}

TEST(HttpResponseParser, BrokenAnswersAreErrors) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool close;
        // The start of the expected message. A connection closed before any byte has its own text;
        // once anything has arrived, even just an interim answer, the text speaks of an answer cut
        // short.
        const char* error;
    } cases[] = {
        {"closed before any byte", "", true, "Сервер закрыл соединение, не ответив"},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Le", true,
         "Соединение закрылось до конца ответа"},
        {"length cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true,
         "Соединение закрылось до конца ответа"},
        {"chunked without the last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true,
         "Соединение закрылось до конца ответа"},
        {"closed after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", true,
         "Соединение закрылось до конца ответа"},
        {"malformed status line", "HTTP/1.1 abc OK\r\n\r\n", false, "Некорректный ответ сервера"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", false, "Некорректный ответ сервера"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false,
         "Некорректный ответ сервера"},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         "Некорректный ответ сервера"},
        {"protocol switch",
         "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: upgrade\r\n\r\n", false,
         "Сервер сменил протокол"},
        {"huge head", "HTTP/1.1 200 OK\r\nX: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n", false,
         "Заголовки ответа сервера слишком велики"},
        {"one interim answer too many",
         QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(HttpResponseParser::kMaxInterimAnswers + 1) +
             "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         false, "Сервер прислал больше 32 промежуточных ответов (1xx)"},
    };
    // The texts are the user's: none is the parsing library's English.
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const auto& c : cases) {
        for (const qsizetype piece : kPieces) {
            const Parsed p = parse(c.bytes, piece, c.close);
            EXPECT_EQ(p.state, State::Error) << c.name << " in pieces of " << piece;
            // Compares only the beginning, which leaves room for details after it. "HTTP" and
            // "1xx" are removed before the search for Latin letters below, as they belong in the
            // Russian text.
            EXPECT_TRUE(p.error.startsWith(QString::fromUtf8(c.error)))
                << c.name << ": " << p.error.toStdString();
            EXPECT_FALSE(
                QString(p.error).remove(QStringLiteral("HTTP")).remove(QStringLiteral("1xx")).contains(latin))
                << c.name << ": " << p.error.toStdString();
        }
    }
}

} // namespace
