/*
 * Feeds wire texts to the Engine.IO and Socket.IO parsers and compares the resulting fields, then
 * checks the connection URLs and the cleaning of error texts. The two packet layers nest: a
 * polling body is split into Engine.IO packets, and the data of a Message packet is the text that
 * parseSioPacket takes. Malformed input is expected to give an empty result or a skipped record.
 */
#include "platform/socket_io/engine_session.h"
#include "platform/socket_io/packets.h"
#include "platform/socket_io/transport.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velmora::sio;
using velmora::Json;

namespace {

// Records are separated by 0x1e. A leading digit gives the type, and a leading "b" marks base64,
// so "bAQID" becomes the bytes 1, 2, 3. Of the six records two are left out without spoiling the
// others: "9bad" has an unknown type and "b!!!" is not base64.
TEST(EnginePackets, PollingPayloadSplitsRecordsAndDecodesBinary) {
    const QByteArray body = QByteArray("40{\"sid\":\"x\"}\x1e"
                                       "42[\"consumer\",\"CK\"]\x1e"
                                       "bAQID\x1e"
                                       "2\x1e"
                                       "9bad\x1e"
                                       "b!!!");
    const auto packets = parsePollingPayload(body);
    ASSERT_EQ(packets.size(), 4);
    EXPECT_EQ(packets[0].type, EngineType::Message);
    // Only the Engine.IO digit 4 is removed; the 0 that stays is the Socket.IO type.
    EXPECT_EQ(packets[0].data, "0{\"sid\":\"x\"}");
    EXPECT_EQ(packets[1].data, "2[\"consumer\",\"CK\"]");
    EXPECT_TRUE(packets[2].binary);
    EXPECT_EQ(packets[2].data, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(packets[3].type, EngineType::Ping);
    // The literal is broken after \x1e because a hex escape takes in every hex digit that follows,
    // and "41" would become part of it.
    EXPECT_EQ(encodePollingPayload({"3", "41"}), QByteArray("3\x1e"
                                                            "41"));
}

// A body read piece by piece keeps every record up to the limit and drops the longer ones, at the
// start, in the middle or at the end, however the pieces fall.
TEST(EnginePackets, PollingBodyReaderDropsRecordsOverTheLimit) {
    // With the reader's limit of 20, a "4" and 19 letters make a record of exactly 20 bytes, which
    // is kept, while a "4" and these 21 make 22, which is dropped.
    const QByteArray big(21, 'x');
    const struct {
        const char* name;
        QByteArray body;
        QList<QByteArray> kept;
        int dropped;
    } cases[] = {
        {"none too long",
         "4a\x1e"
         "4" +
             QByteArray(19, 'b'),
         {"a", QByteArray(19, 'b')},
         0},
        {"one in the middle",
         "4a\x1e"
         "4" +
             big +
             "\x1e"
             "4c",
         {"a", "c"},
         1},
        {"first and last",
         "4" + big +
             "\x1e"
             "4b\x1e"
             "4" +
             big,
         {"b"},
         2},
        {"two in a row",
         "4" + big +
             "\x1e"
             "4" +
             big +
             "\x1e"
             "4c",
         {"c"},
         2},
        {"only one", "4" + big, {}, 1},
    };
    for (const auto& c : cases) {
        // The small sizes make pieces end inside records and next to separators; 1000 is longer
        // than any of the bodies and gives each in one go.
        for (qsizetype piece : {1, 2, 5, 1000}) {
            PollingBodyReader reader(20);
            for (qsizetype at = 0; at < c.body.size(); at += piece) {
                // The last piece is cut to what is left, since sliced() must stay inside the view.
                reader.append(QByteArrayView(c.body).sliced(at, std::min(piece, c.body.size() - at)));
            }
            EXPECT_EQ(reader.dropped(), c.dropped) << c.name << " piece " << piece;
            QList<QByteArray> kept;
            for (const EnginePacket& p : reader.take()) {
                kept << p.data;
            }
            EXPECT_EQ(kept, c.kept) << c.name << " piece " << piece;
        }
    }
}

// An empty or non-string sid counts as missing. The problem argument is optional: it is passed
// only where the message is checked.
TEST(EnginePackets, OpenInfoNeedsASid) {
    const auto info = parseOpenInfo(R"({"sid":"abc","upgrades":[],"pingInterval":300,"pingTimeout":200})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->sid, QStringLiteral("abc"));
    EXPECT_EQ(info->pingInterval, 300);
    EXPECT_EQ(info->pingTimeout, 200);
    // What is wrong is told, for the error the user sees.
    const struct {
        const char* data;
        const char* problem;
    } refused[] = {
        {R"({"upgrades":[]})", "в пакете открытия сессии нет идентификатора sid"},
        {R"({"sid":""})", "в пакете открытия сессии нет идентификатора sid"},
        {R"({"sid":7})", "в пакете открытия сессии нет идентификатора sid"},
        {"[1]", "пакет открытия сессии не является объектом JSON"},
        {"not json", "пакет открытия сессии не является JSON"},
    };
    for (const auto& r : refused) {
        QString problem;
        EXPECT_FALSE(parseOpenInfo(r.data, &problem)) << r.data;
        // The messages are compared word for word, so rewording one in the parser means changing
        // it here too.
        EXPECT_EQ(problem, QString::fromUtf8(r.problem)) << r.data;
    }
    // Absurd heartbeat figures fall back to the protocol's defaults.
    EXPECT_EQ(parseOpenInfo(R"({"sid":"a","pingInterval":-5})")->pingInterval, 25000);
}

// The parts come in a fixed order: type digit, attachment count ended by "-", namespace ended by a
// comma, acknowledgement number, JSON. Each but the type may be absent. So "213[\"x\"]" is type 2
// with acknowledgement 13, and "52-[...]" is type 5 with two attachments. In "0/admin" the
// namespace runs to the end of the text and needs no comma.
TEST(SioPackets, ParsesEveryForm) {
    struct Case {
        const char* text;
        SioType type;
        const char* nsp;
        int attachments;
        // Empty when the packet carries no number, which is different from an acknowledgement
        // numbered 0.
        std::optional<qint64> ack;
        const char* data; // compact JSON, "" for none
    };
    const Case cases[] = {
        {"0{\"sid\":\"s\"}", SioType::Connect, "/", 0, {}, R"({"sid":"s"})"},
        {"1", SioType::Disconnect, "/", 0, {}, ""},
        {"2[\"pushMess\",{\"a\":1}]", SioType::Event, "/", 0, {}, R"(["pushMess",{"a":1}])"},
        {"213[\"x\"]", SioType::Event, "/", 0, 13, R"(["x"])"},
        {"2/admin,[\"x\",1]", SioType::Event, "/admin", 0, {}, R"(["x",1])"},
        {"2/admin,7[\"x\"]", SioType::Event, "/admin", 0, 7, R"(["x"])"},
        {"4{\"message\":\"Unauthorized token\",\"data\":{\"code\":401}}",
         SioType::ConnectError,
         "/",
         0,
         {},
         R"({"message":"Unauthorized token","data":{"code":401}})"},
        {"52-[\"file\",{\"_placeholder\":true,\"num\":0},{\"_placeholder\":true,\"num\":1}]",
         SioType::BinaryEvent,
         "/",
         2,
         {},
         R"(["file",{"_placeholder":true,"num":0},{"_placeholder":true,"num":1}])"},
        {"0/admin", SioType::Connect, "/admin", 0, {}, ""},
    };
    for (const auto& c : cases) {
        const auto p = parseSioPacket(c.text);
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(p->type, c.type) << c.text;
        EXPECT_EQ(p->nsp, QByteArray(c.nsp)) << c.text;
        EXPECT_EQ(p->attachments, c.attachments) << c.text;
        EXPECT_EQ(p->ackId, c.ack) << c.text;
        // A packet without JSON holds null, which is mapped to the empty text used in the table.
        EXPECT_EQ(p->data.is_null() ? std::string() : velmora::writeJson(p->data), c.data) << c.text;
    }
    // In turn: no type at all, an unknown type, JSON that does not parse, a binary event without
    // its attachment count, and one whose count is not a number.
    for (const char* bad : {"", "9", "2[broken", "5-[\"x\"]", "5x-[]"}) {
        EXPECT_FALSE(parseSioPacket(bad)) << bad;
    }
    // Hostile nesting is refused instead of exhausting the stack; brackets inside texts do not count.
    EXPECT_FALSE(parseSioPacket("2[\"x\"," + QByteArray(100000, '[') + QByteArray(100000, ']') + "]"));
    // The escaped quote inside the text must not be taken for its end. It adds one character to
    // the 100000 brackets, hence 100001 below.
    const auto quoted = parseSioPacket("2[\"x\",\"" + QByteArray(100000, '[') + "\\\"\"]");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->data[1].get<std::string>().size(), 100001u);
    // The root namespace is left out of the text, while any other is written with its closing
    // comma.
    EXPECT_EQ(encodeSioControl(SioType::Connect, "/"), "0");
    EXPECT_EQ(encodeSioControl(SioType::Disconnect, "/admin"), "1/admin,");
}

// The scheme follows the transport while encryption and port are kept: wss becomes https for
// polling, and http becomes ws for WebSocket. In the token "+", "/" and "=" must be
// percent-encoded; a bare "+" in a query is often read as a space.
TEST(TransportUrls, CarryProtocolTransportAndEncodedQuery) {
    EngineOptions options;
    options.baseUrl = QUrl(QStringLiteral("wss://stream.example:8443"));
    options.query = {{QStringLiteral("token"), QStringLiteral("a+b/c=")}};
    EXPECT_EQ(
        EngineSession::transportUrl(options, TransportKind::WebSocket).toString(QUrl::FullyEncoded),
        QStringLiteral("wss://stream.example:8443/socket.io/?EIO=4&transport=websocket&token=a%2Bb%2Fc%3D"));
    EXPECT_EQ(
        EngineSession::transportUrl(options, TransportKind::Polling).toString(QUrl::FullyEncoded),
        QStringLiteral("https://stream.example:8443/socket.io/?EIO=4&transport=polling&token=a%2Bb%2Fc%3D"));
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:5000"));
    options.query.clear();
    EXPECT_EQ(EngineSession::transportUrl(options, TransportKind::WebSocket).toString(QUrl::FullyEncoded),
              QStringLiteral("ws://127.0.0.1:5000/socket.io/?EIO=4&transport=websocket"));
}

// The secret stands in the raw text twice, inside the address and alone in the server's reply, so
// removing the address would not be enough. The reason itself, "Bad Request", has to survive, or
// the message would tell the user nothing.
TEST(TransportErrors, NeverCarryAddressesOrSecrets) {
    const QString raw =
        QStringLiteral("Error transferring http://127.0.0.1:5/socket.io/?EIO=4&token=SECRET-T - "
                       "server replied: Bad Request (SECRET-T)");
    const QString clean = redactedReason(raw, {"SECRET-T"});
    EXPECT_FALSE(clean.contains(QStringLiteral("SECRET-T"))) << clean.toStdString();
    EXPECT_FALSE(clean.contains(QStringLiteral("127.0.0.1"))) << clean.toStdString();
    EXPECT_TRUE(clean.contains(QStringLiteral("Bad Request")));
}

} // namespace
