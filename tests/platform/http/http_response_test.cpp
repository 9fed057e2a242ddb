/*
 * Checks the bytes serializeHttpResponse produces from a status, headers and a body, and what
 * setHeader accepts. The serializer decides the framing from the body, the status, the request
 * method, the protocol version and whether the connection stays open. Headers set by a handler can
 * therefore neither split the message nor contradict its length.
 */
#include "platform/http/http_response.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(HttpResponse, WireForm) {
    HttpResponse r = HttpResponse::standard(200);
    r.setHeader("X-Total-Count", "3");
    r.setHeader("Content-Type", "application/json");
    r.body = "{}";
    // Names go out in lower case. content-type comes before x-total-count although it was set
    // after it, and the length of 2 is counted from "{}".
    EXPECT_EQ(serializeHttpResponse(r, false, true, false),
              "HTTP/1.1 200 OK\r\nx-frame-options: SAMEORIGIN\r\nx-content-type-options: nosniff\r\n"
              "x-xss-protection: 1; mode=block\r\ncontent-type: application/json\r\nx-total-count: 3\r\n"
              "content-length: 2\r\n\r\n{}");
}

TEST(HttpResponse, FramingFollowsStatusMethodAndConnection) {
    const struct {
        int status;
        bool head, keepAlive, http10;
        // The last row needs an explicit keep-alive because HTTP/1.0 closes by default. An answer
        // to HEAD still states the length of 4 but leaves the body out, and the 204 and 304 rows
        // end in a line break, so "body" was not sent.
        const char* tail; // after the headers we set
    } cases[] = {
        {200, true, true, false, "content-length: 4\r\n\r\n"},
        {204, false, true, false, "\r\n"},
        {304, false, true, false, "\r\n"},
        {299, false, false, false, "content-length: 4\r\nconnection: close\r\n\r\nbody"},
        {200, false, true, true, "content-length: 4\r\nconnection: keep-alive\r\n\r\nbody"},
    };
    for (const auto& c : cases) {
        HttpResponse r;
        r.status = c.status;
        r.body = "body";
        const QByteArray wire = serializeHttpResponse(r, c.head, c.keepAlive, c.http10);
        EXPECT_TRUE(wire.endsWith(c.tail)) << wire.toStdString();
    }
    HttpResponse unknown;
    unknown.status = 299;
    // A status without a known reason still keeps the space after the number, which the status
    // line's syntax requires.
    EXPECT_TRUE(serializeHttpResponse(unknown, false, true, false).startsWith("HTTP/1.1 299 \r\n"));
}

TEST(HttpResponse, HeadersCannotBreakTheMessage) {
    HttpResponse r;
    for (const QByteArray& value : {QByteArray("a\r\nX-Injected: 1"), QByteArray("a\nb"), QByteArray("a\rb"),
                                    QByteArray("a\0b", 3), QByteArray("a\x7f")}) {
        // Thrown when the header is set, so the handler that passed the bad value sees the error,
        // not the later serialization.
        EXPECT_THROW(r.setHeader("X-Value", value), HttpHeaderError);
    }
    for (const QByteArray& name : {QByteArray(""), QByteArray("X Bad"), QByteArray("X:Bad"),
                                   QByteArray("X\r\nY"), QByteArray("Имя")}) {
        EXPECT_THROW(r.setHeader(name, "v"), HttpHeaderError) << name.toStdString();
    }
    r.setHeader("X-Tab", "a\tb");
    r.setHeader("X-Utf8", "значение");
    for (const char* framing :
         {"Content-Length", "transfer-encoding", "Connection", "Keep-Alive", "Upgrade"}) {
        // Accepted without an exception but kept off the wire, where the serializer's own length
        // of 5, counted from "12345", is the only one.
        r.setHeader(framing, "0");
    }
    r.body = "12345";
    const QByteArray wire = serializeHttpResponse(r, false, true, false);
    EXPECT_EQ(wire.count("content-length"), 1);
    EXPECT_TRUE(wire.contains("content-length: 5\r\n"));
    EXPECT_FALSE(wire.contains("transfer-encoding"));
    EXPECT_FALSE(wire.contains("upgrade"));
    EXPECT_TRUE(wire.contains("x-tab: a\tb\r\n"));
}

TEST(HttpResponse, SettingAHeaderReplacesItInPlace) {
    HttpResponse r = HttpResponse::standard(200);
    r.setHeader("Access-Control-Allow-Origin", "*");
    r.setHeader("access-control-allow-origin", "https://a.example");
    EXPECT_EQ(r.header("ACCESS-CONTROL-ALLOW-ORIGIN"), "https://a.example");
    // standard() brings four headers. The two calls differ only in case and add a single fifth.
    EXPECT_EQ(r.headers.size(), 5);
}

} // namespace
