/*
 * Drives the HTTP request parser with whole, split, oversized and malformed traffic and checks the
 * requests and statuses that come out. Most tests go through one helper, which feeds the bytes
 * piece by piece, keeps what the parser did not take, and resumes it after each head. The same
 * input is run with several piece sizes, since a result must not depend on where the network
 * splits the bytes. The last test does this with randomly damaged traffic.
 */
#include "platform/http/http_request_parser.h"

#include "platform/fake_data/random_source.h"

#include <gtest/gtest.h>

using namespace velmora;
using Status = HttpRequestParser::Status;

namespace {

// Feeds the bytes in pieces of the given size and collects the complete requests; resumes after
// every head. Stops at an error or a body over the limit.
struct ParseRun {
    // Complete requests in their order. A request whose body was refused is added last, with its
    // head only.
    QList<HttpRequest> requests;
    Status last = Status::NeedMore;
    // The HTTP status the parser gives for its failure; 0 while nothing has failed.
    int error = 0;
    int heads = 0;
};

// Acts as a connection would: bytes the parser leaves are offered again together with the next
// piece. A run without failure ends in NeedMore, as the parser is then waiting for another
// request.
ParseRun parse(const QByteArray& bytes, qsizetype piece, HttpRequestLimits limits = {}) {
    HttpRequestParser parser(limits);
    ParseRun run;
    QByteArray pending;
    for (qsizetype at = 0; at < bytes.size() || !pending.isEmpty();) {
        if (at < bytes.size()) {
            pending += bytes.mid(at, piece);
            at += piece;
        }
        bool progressed = true;
        while (progressed) {
            // feed may take fewer bytes than offered, because it stops at the end of a head or of
            // a message. The rest stays in pending and is fed again.
            const qsizetype used = parser.feed(pending.constData(), pending.size());
            pending.remove(0, used);
            progressed = used > 0;
            switch (parser.status()) {
            case Status::HeadComplete:
                ++run.heads;
                // The parser waits here until it is told to go on, which gives a server the chance
                // to answer from the head alone. Progress is set by hand, because resuming may
                // complete a message without a new byte being taken.
                parser.resume();
                progressed = true;
                break;
            case Status::MessageComplete:
                // Taking the request makes the parser ready for the next one, whose bytes may
                // already be in pending.
                run.requests.append(parser.takeRequest());
                progressed = true;
                break;
            case Status::BodyTooLarge:
            case Status::BodyFailed:
            case Status::Error:
                // The status is recorded before returning, because the assignment after the loop
                // is not reached from here.
                run.last = parser.status();
                run.error = parser.errorStatus();
                if (run.last != Status::Error) {
                    run.requests.append(parser.request()); // its head is complete
                }
                return run;
            case Status::NeedMore:
                break;
            }
        }
        // All bytes have been offered and the parser wants more. Without this exit, a remainder
        // left in pending would keep the loop running forever.
        if (at >= bytes.size()) {
            break;
        }
    }
    run.last = parser.status();
    return run;
}

// Four requests back to back, one for each way a message can end: no body, a declared length,
// chunks, and a request that closes the connection.
const QByteArray kPipelined =
    "GET /a?x=1 HTTP/1.1\r\nHost: h\r\nX-Multi: 1\r\nx-multi: 2\r\n\r\n"
    "POST /b HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
    "PUT /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
    "DELETE /d HTTP/1.1\r\nConnection: close\r\n\r\n";

TEST(HttpRequestParser, PipelinedRequestsInAnyPieces) {
    // Pieces of one byte split every CRLF, header name and chunk size; the largest hands over
    // everything at once.
    for (qsizetype piece : {1, 2, 3, 7, 64, 100000}) {
        const ParseRun run = parse(kPipelined, piece);
        ASSERT_EQ(run.requests.size(), 4) << piece;
        EXPECT_EQ(run.heads, 4);
        EXPECT_EQ(run.requests[0].method, "GET");
        EXPECT_EQ(run.requests[0].target, "/a?x=1");
        // The header came twice, under names that differ in case: the values are joined in their
        // order, with a comma and a blank.
        EXPECT_EQ(run.requests[0].header("x-multi"), QByteArray("1, 2"));
        EXPECT_TRUE(run.requests[0].keepAlive);
        EXPECT_EQ(run.requests[1].body, "hello");
        EXPECT_EQ(run.requests[1].contentLength, 5u);
        EXPECT_EQ(run.requests[2].body, "abcde");
        EXPECT_TRUE(run.requests[2].chunked);
        EXPECT_EQ(run.requests[3].method, "DELETE");
        EXPECT_FALSE(run.requests[3].keepAlive);
    }
}

// HTTP/1.0 closes unless asked to keep the connection, HTTP/1.1 keeps it unless asked to close;
// each default is tested with its opposite.
TEST(HttpRequestParser, KeepAliveByVersion) {
    const struct {
        const char* head;
        bool keepAlive;
    } cases[] = {
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true},
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        const ParseRun run = parse(c.head, 1000);
        ASSERT_EQ(run.requests.size(), 1) << c.head;
        EXPECT_EQ(run.requests[0].keepAlive, c.keepAlive) << c.head;
    }
}

TEST(HttpRequestParser, BodyLimit) {
    HttpRequestLimits limits;
    // The limit is inclusive: the body of 10 bytes passes, while 11 declared bytes are refused.
    limits.maxBodyBytes = 10;
    const ParseRun exact = parse("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789", 3, limits);
    ASSERT_EQ(exact.requests.size(), 1);
    EXPECT_EQ(exact.requests[0].body, "0123456789");

    // A declared length over the limit stops at the head: no body byte is taken.
    HttpRequestParser declared(limits);
    const QByteArray head = "POST / HTTP/1.1\r\nContent-Length: 11\r\nExpect: 100-continue\r\n\r\n";
    const QByteArray all = head + "01234567890";
    const qsizetype used = declared.feed(all.constData(), all.size());
    EXPECT_EQ(declared.status(), Status::BodyTooLarge);
    EXPECT_LE(used, head.size());
    EXPECT_TRUE(declared.request().bodyTooLarge);
    // The header is still reported on refusal, so a server can answer before the client sends its
    // body.
    EXPECT_TRUE(declared.request().expectContinue);

    // No length is declared here, so the limit is only met while reading: chunks of 6 and 5 bytes
    // make 11. What was read of the body by then is dropped.
    const ParseRun chunked =
        parse("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n67890\r\n0\r\n\r\n",
              4, limits);
    EXPECT_EQ(chunked.last, Status::BodyTooLarge);
    EXPECT_TRUE(chunked.requests.last().bodyTooLarge);
    EXPECT_TRUE(chunked.requests.last().body.isEmpty());
}

// Chunked bodies are framed strictly and no other coding is read; a body that fails so keeps
// its head, for an answer that names the failure.
TEST(HttpRequestParser, ChunkFramingAndTransferCodings) {
    const QByteArray chunkedHead = "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray badChunks = "Тело запроса неверно разбито на части";
    const QByteArray badCoding = "Кодирование передачи тела запроса не поддерживается";
    // Each bad framing is the two-byte line end failing to stand where the size says it must:
    // after a size of 2 and the bytes ab, a c comes where CR is due. Only chunked on its own is
    // accepted as a coding, so gzip is refused before or without it.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* body; // the body read, when the request is whole
        QByteArray error; // the body's failure otherwise
    } cases[] = {
        {"two chunks", chunkedHead + "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", {}},
        {"extension and trailer", chunkedHead + "3;x=1\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", "abc", {}},
        {"coding name in any case",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\na\r\n0\r\n\r\n",
         "a",
         {}},
        {"chunk longer than its size", chunkedHead + "2\r\nabcdef\r\n0\r\n\r\n", nullptr, badChunks},
        {"chunk without its CRLF", chunkedHead + "3\r\nabcXY0\r\n\r\n", nullptr, badChunks},
        {"CR without LF", chunkedHead + "3\r\nabc\rX0\r\n\r\n", nullptr, badChunks},
        {"size that is no number", chunkedHead + "zz\r\nabc\r\n0\r\n\r\n", nullptr, badChunks},
        {"gzip before chunked",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\na\r\n0\r\n\r\n", nullptr,
         badCoding},
        {"gzip alone", "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nabc", nullptr, badCoding},
    };
    for (const auto& c : cases) {
        for (qsizetype piece : {1, 2, 3, 7, 1000}) {
            const ParseRun run = parse(c.bytes, piece);
            ASSERT_EQ(run.requests.size(), 1) << c.name << " piece " << piece;
            const HttpRequest& r = run.requests[0];
            EXPECT_EQ(r.method, "POST") << c.name;
            EXPECT_EQ(r.target, "/p") << c.name;
            if (c.body != nullptr) {
                // The request is whole, so the parser is already waiting for the next one.
                EXPECT_EQ(run.last, Status::NeedMore) << c.name << " piece " << piece;
                EXPECT_EQ(r.body, c.body) << c.name << " piece " << piece;
                EXPECT_TRUE(r.bodyError.isEmpty()) << c.name;
            } else {
                // This differs from Error: the head was read in full, so the request is still
                // available, with its method and target checked above.
                EXPECT_EQ(run.last, Status::BodyFailed) << c.name << " piece " << piece;
                EXPECT_EQ(r.bodyError, c.error) << c.name << " piece " << piece;
                EXPECT_TRUE(r.body.isEmpty()) << c.name;
            }
        }
    }
}

TEST(HttpRequestParser, BadRequestsGetTheirStatus) {
    // Small limits, so that short inputs exceed them: a target of 101 bytes against 64, and a
    // header of over 300 against 256.
    HttpRequestLimits limits;
    limits.maxTargetBytes = 64;
    limits.maxHeaderBytes = 256;
    // The method is judged before the version: GARBAGE alone gives 501, while a known method
    // without a version gives 505. Two lengths that disagree are refused, as the end of the body
    // would be in doubt. Twenty F digits as a chunk size need 80 bits and do not fit in 64.
    const struct {
        QByteArray bytes;
        int status;
    } cases[] = {
        {"GARBAGE\r\n\r\n", 501},
        {"GET /\r\n\r\n", 505},
        {"FOO / HTTP/1.1\r\n\r\n", 501},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/9.9\r\n\r\n", 505},
        {"GET /a%zz HTTP/1.1\r\n\r\n", 400},
        {"GET /a% HTTP/1.1\r\n\r\n", 400},
        {"GET /a b HTTP/1.1\r\n\r\n", 400},
        {"GET /" + QByteArray(100, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(300, 'a') + "\r\n\r\n", 431},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
        {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nBad Header\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(20, 'F') + "\r\nab", 400},
    };
    for (const auto& c : cases) {
        // One byte at a time and all at once must end in the same status, although the parser sees
        // the fault at different moments.
        for (qsizetype piece : {1, 1000}) {
            const ParseRun run = parse(c.bytes, piece, limits);
            EXPECT_EQ(run.last, Status::Error) << c.bytes.left(40).toStdString();
            EXPECT_EQ(run.error, c.status) << c.bytes.left(40).toStdString() << " piece " << piece;
        }
    }
}

// An old client may fold a long header value onto the next line: each fold reads as one blank,
// however the bytes come in.
TEST(HttpRequestParser, AFoldedHeaderValueReadsWithABlankForEachFold) {
    // The blanks that open a continued line belong to the fold, so three of them still read as
    // one. A value that starts with a fold has no blank in front.
    const struct {
        QByteArray head;
        QByteArray value;
    } cases[] = {
        {"X-Long: a\r\n b", "a b"},
        {"X-Long: a\r\n\tb\r\n   c", "a b c"},
        {"X-Long: one two\r\n three", "one two three"},
        {"X-Long:\r\n b", "b"},
    };
    for (const auto& c : cases) {
        for (qsizetype piece : {1, 2, 3, 7, 1000}) {
            const ParseRun run = parse("GET / HTTP/1.1\r\n" + c.head + "\r\nHost: h\r\n\r\n", piece);
            ASSERT_EQ(run.last, Status::NeedMore) << c.head.toStdString() << " piece " << piece;
            ASSERT_EQ(run.requests.size(), 1);
            EXPECT_EQ(run.requests[0].header("x-long"), c.value)
                << c.head.toStdString() << " piece " << piece;
            // The header after the fold must stay a header of its own and not be drawn into the
            // folded value.
            EXPECT_EQ(run.requests[0].header("host"), "h");
        }
    }
}

// Random pieces of random mutations of valid traffic: the parser never stalls, never takes more
// than it is given, and the same bytes give the same requests however they are split.
TEST(HttpRequestParser, SeededFuzz) {
    // The fixed seed makes each run the same, so the round number in a failure is enough to find
    // its input again.
    RandomSource random(20241215);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = kPipelined;
        // From 0 to 5 changes, so some rounds keep the traffic valid. The text is far longer than
        // 5 bytes and cannot become empty, which keeps the position drawn below within it.
        const int mutations = static_cast<int>(random.below(6));
        for (int m = 0; m < mutations; ++m) {
            const auto at = static_cast<qsizetype>(random.below(static_cast<quint64>(bytes.size())));
            switch (random.below(3)) {
            case 0:
                bytes[at] = static_cast<char>(random.below(256));
                break;
            case 1:
                bytes.insert(at, static_cast<char>(random.below(256)));
                break;
            default:
                bytes.remove(at, 1);
            }
        }
        const ParseRun whole = parse(bytes, bytes.size());
        // Pieces of 1 to 17 bytes, one size for the whole round.
        const ParseRun split = parse(bytes, 1 + static_cast<qsizetype>(random.below(17)));
        // Asserted and not merely expected, because the loop below uses one index for both lists.
        ASSERT_EQ(whole.requests.size(), split.requests.size()) << round;
        ASSERT_EQ(whole.last, split.last) << round;
        for (qsizetype i = 0; i < whole.requests.size(); ++i) {
            EXPECT_EQ(whole.requests[i].target, split.requests[i].target);
            EXPECT_EQ(whole.requests[i].body, split.requests[i].body);
        }
    }
}

} // namespace
