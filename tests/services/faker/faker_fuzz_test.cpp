// Seeded random projects and requests through the whole answer path: raw bytes through the request
// parser, the request decoding, the engine, the server's answer and its wire form. Whatever comes
// in, the engine either answers or fails with one of its own failures (the server's 500), and the
// wire form is one well-framed HTTP answer with a status the wire can carry.

#include "faker_test_support.h"
#include "platform/http/http_request_parser.h"
#include "services/faker/faker_http_answers.h"
#include "services/faker/faker_request_decoding.h"
#include "services/faker/faker_types.h"

#include <http_parser.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// N is deduced from the array, so the drawn index covers the whole table without a separate count.
// The result refers into that array, which must therefore outlive its use; the callers here pass
// static tables.
template <typename T, size_t N> const T& pick(RandomSource& random, const T (&items)[N]) {
    return items[random.below(N)];
}

// Gives a bound or value that may be absent, blank, padded, not a number, far out of range or a
// reference that the request may not satisfy.
std::optional<QString> maybeText(RandomSource& random) {
    static const char* const texts[] = {"",
                                        " 3 ",
                                        "abc",
                                        "-5",
                                        "-1e30",
                                        "0x10",
                                        "2.5",
                                        "7",
                                        "2024-01-01",
                                        "{req.query.n}",
                                        "{req.body.a.0}",
                                        "{{x}}",
                                        "{req.params.id}",
                                        "{req.headers.x-h}",
                                        "\r\n",
                                        "{req.body}"};
    // Absence is drawn separately from the empty text in the table, because a rule with no bound
    // and a rule with an empty bound are different inputs.
    if (random.below(3) == 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(pick(random, texts));
}

// Builds one rule, and below it nested ones, each with depth one lower. At depth 0 neither
// children nor items are added, which ends the recursion; a start at 2 gives at most three levels.
FakerFieldRule randomRule(RandomSource& random, int depth) {
    // Built once, on the first call. The registered type names are joined by an unknown one and by
    // an upper-case spelling. The list's size feeds the draw below, so registering another type
    // changes which projects a given seed produces.
    static QList<QString> types = [] {
        QList<QString> out{"object", "array", "mystery", "OBJECT"};
        for (const auto& t : fakerTypes()) {
            out.append(t.name);
        }
        return out;
    }();
    static const char* const names[] = {"id", "a", "", "name", "a.b", "Page", "x-h"};
    FakerFieldRule r(QString::fromUtf8(pick(random, names)),
                     types[static_cast<qsizetype>(random.below(static_cast<quint64>(types.size())))]);
    // Half of the rules that may nest are forced to be containers. Left to the even draw over all
    // the type names, few nested rules would sit under a type that can use them.
    if (depth > 0 && random.coin()) {
        r.type = random.coin() ? QStringLiteral("object") : QStringLiteral("array");
    }
    r.required = random.coin();
    r.nullable = random.below(4) == 0;
    r.unique = random.below(4) == 0;
    r.min = maybeText(random);
    r.max = maybeText(random);
    r.count = maybeText(random);
    if (random.below(4) == 0) {
        r.length = static_cast<qint64>(random.below(6));
    }
    if (random.below(5) == 0) {
        // As a regular expression "[" is malformed, since its set is never closed, so the engine
        // also meets patterns that can't be compiled.
        r.pattern = random.coin() ? QStringLiteral("^a") : QStringLiteral("[");
    }
    if (random.below(5) == 0) {
        r.enumValues = {"a", "5", "5.0", "true"};
    }
    if (random.below(6) == 0) {
        // maybeText can still give nothing, so a fixed value is present in about 1/6 * 2/3, or one
        // rule in nine.
        r.value = maybeText(random);
    }
    if (random.below(4) == 0) {
        static const char* const refs[] = {"req.params.id", "body", "req.body.a",  "{{req.query.n}}",
                                           "req.method",    "",     "req.body.a.0"};
        r.reference = QString::fromUtf8(pick(random, refs));
    }
    if (random.below(4) == 0) {
        r.fallback = maybeText(random);
    }
    // Children and items are added whatever the type is, so a text or integer rule may carry parts
    // that only a container would use.
    if (depth > 0) {
        for (quint64 i = random.below(3); i > 0; --i) {
            r.children.append(randomRule(random, depth - 1));
        }
        if (random.coin()) {
            r.items = randomRule(random, depth - 1);
        }
    }
    return r;
}

// The count runs from 0 to 3, so a quarter of the lists are empty. It is drawn once, in the loop's
// initializer, and then counted down.
QList<FakerFieldRule> randomRules(RandomSource& random) {
    QList<FakerFieldRule> out;
    for (quint64 i = random.below(4); i > 0; --i) {
        out.append(randomRule(random, 2));
    }
    return out;
}

FakerProject randomProject(RandomSource& random) {
    static const char* const methods[] = {"GET", "post", "ALL", "OPTIONS", "HEAD"};
    static const char* const paths[] = {"/u/{id}", "/u/{id}/", "/", "/a/{}", "/{a}/{b}", "u/x", "/u/{id}/x"};
    static const char* const types[] = {"json", "text", "empty", "xml", "html", "JSON"};
    // The codes include 0 and 99999, which no HTTP status line can carry, 100, which is not a
    // final answer, and 204 and 304, which have no body. checkAnswer accepts only 200 to 599 on
    // the wire, whatever the route asks for.
    static const qint64 codes[] = {200, 201, 204, 304, 0, 99999, 404, 100};
    FakerProject project;
    // The group must exist before the loop, which appends about half of the routes to groups[0].
    project.groups.append(FakerGroup(QStringLiteral("g")));
    for (quint64 i = 1 + random.below(3); i > 0; --i) {
        FakerRoute route(QString::fromUtf8(pick(random, methods)), QStringLiteral("r"),
                         QString::fromUtf8(pick(random, paths)));
        route.enabled = random.below(5) != 0;
        route.responseType = QString::fromUtf8(pick(random, types));
        route.responseCode = pick(random, codes);
        route.validationCode = random.coin() ? 400 : pick(random, codes);
        route.requestRequired = random.below(4) == 0;
        route.pathParams = randomRules(random);
        route.queryArgs = randomRules(random);
        route.requestHeaders = randomRules(random);
        route.requestFields = randomRules(random);
        route.responseFields = randomRules(random);
        if (random.below(4) == 0) {
            route.responseBody =
                random.coin() ? QStringLiteral("{\"id\":\"{req.params.id}\"}") : QStringLiteral("{req.body}");
        }
        if (random.below(6) == 0) {
            route.responseTemplate = QStringLiteral("<{req.query.n}>");
        }
        if (random.below(3) == 0) {
            // One of the targets has n=%0D%0Ax:1, which decodes to a line break followed by what
            // looks like a header. Echoed here, it must not add a header or split the answer.
            route.responseHeaders.set(QStringLiteral("X-Echo"), QStringLiteral("{req.query.n}"));
        }
        if (random.below(8) == 0) {
            // A configured length of 0 contradicts any body. If it were sent as the length, the
            // wire check would end the message at the head, find bytes left over and fail.
            route.responseHeaders.set(QStringLiteral("Content-Length"), QStringLiteral("0"));
        }
        (random.coin() ? project.routes : project.groups[0].routes).append(route);
    }
    return project;
}

// Writes a well-formed request and then damages about half of them. The body is drawn first
// because its size goes into Content-Length, and that header isn't updated after the damage, so a
// removed byte can leave the length wrong.
QByteArray randomRequestBytes(RandomSource& random) {
    static const char* const targets[] = {"/u/42",        "/u/%FF",  "/u/a%20b?n=3", "/?n=%0D%0Ax:1",
                                          "/a/b?n=a+b&n", "/u/42/x", "//",           "/u/42?n=%C3"};
    static const char* const bodies[] = {
        "",    "{\"a\":[1,2.0,\"x\"],\"id\":5}",       "[1,2,3]", "a=1&a=2&b", "{\"a\":",
        "   ", "{\"a\":{\"a\":{\"a\":[[[[true]]]]}}}",
    };
    static const char* const methods[] = {"GET", "POST", "OPTIONS", "HEAD", "PUT"};
    const QByteArray body = pick(random, bodies);
    QByteArray bytes = QByteArray(pick(random, methods)) + ' ' + pick(random, targets) +
                       " HTTP/1.1\r\nHost: x\r\nX-H: " + QByteArray::number(random.below(100)) +
                       "\r\nContent-Type: " + (random.coin() ? "application/json" : "text/plain") +
                       "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // No change in half of the cases, otherwise one to three. A request is far longer than three
    // bytes, so removals can't empty it and the position draw always has a range.
    for (quint64 m = random.coin() ? 0 : 1 + random.below(3); m > 0; --m) {
        // The position is drawn again for each change, from the current size, because a removal
        // shortens the buffer.
        const auto at = static_cast<qsizetype>(random.below(static_cast<quint64>(bytes.size())));
        if (random.coin()) {
            bytes[at] = static_cast<char>(random.below(256));
        } else {
            bytes.remove(at, 1);
        }
    }
    return bytes;
}

// Parses an answer's wire form as an HTTP response: it must be exactly one complete message.
struct WireCheck {
    int status = 0;
    qsizetype bodyBytes = 0;
    bool complete = false;

    // An answer with a body but no framing also fails here: http_parser would read such a body
    // until the connection closes, and since no end of input is signalled, completion is never
    // reported.
    static WireCheck of(const QByteArray& wire, bool headRequest) {
        WireCheck out;
        http_parser parser;
        http_parser_init(&parser, HTTP_RESPONSE);
        // The callbacks are plain function pointers and can't capture, so they reach the result
        // through this pointer. It refers to a local, which is enough because the parser runs only
        // inside this function.
        parser.data = &out;
        http_parser_settings settings;
        http_parser_settings_init(&settings);
        settings.on_body = [](http_parser* p, const char*, size_t n) {
            // The parser may deliver a body in several pieces, so the sizes are added up.
            static_cast<WireCheck*>(p->data)->bodyBytes += static_cast<qsizetype>(n);
            return 0;
        };
        // Pausing at the end of the first message makes the parser stop there. Without it a second
        // message after the first would be consumed too, and the count of used bytes would not
        // show it.
        settings.on_message_complete = [](http_parser* p) {
            static_cast<WireCheck*>(p->data)->complete = true;
            http_parser_pause(p, 1);
            return 0;
        };
        // An answer to HEAD may state the length of a body it doesn't send. Returning 1 tells the
        // parser to skip the body; otherwise it would wait for those bytes and never complete.
        if (headRequest) {
            settings.on_headers_complete = [](http_parser*) { return 1; }; // no body follows
        }
        const size_t used = http_parser_execute(&parser, &settings, wire.constData(), wire.size());
        out.status = static_cast<int>(parser.status_code);
        // Bytes left unread mean either a parse error or something after the message, and both
        // cancel a completion already seen.
        if (static_cast<qsizetype>(used) != wire.size()) {
            out.complete = false;
        }
        return out;
    }
};

// A failed ASSERT leaves only this function, so the fuzz loop goes on with the next round. The
// round number in the message identifies the failing input, since the seed is fixed.
void checkAnswer(const HttpResponse& answer, const HttpRequest& request, int round) {
    const bool head = request.method == "HEAD";
    const QByteArray wire = serializeHttpResponse(answer, head, true, false);
    const WireCheck check = WireCheck::of(wire, head);
    ASSERT_TRUE(check.complete) << round << "\n" << wire.left(300).toStdString();
    ASSERT_GE(check.status, 200) << round;
    ASSERT_LE(check.status, 599) << round;
    if (check.status == 204 || check.status == 304 || head) {
        ASSERT_EQ(check.bodyBytes, 0) << round;
    }
}

TEST(FakerFuzz, RandomProjectsAndRequestsThroughTheWholeAnswerPath) {
    RandomSource random(20261215);
    FakerProject project;
    quint64 seed = 1;
    // The engine asks for the project through a callback, so assigning a new one to the local
    // takes effect without rebuilding the engine. Both captured locals are declared first and so
    // outlive it. The counter gives a different seed at each call.
    FakerEngine engine([&project] { return project; }, [&seed] { return seed++; }, kTestClock);
    int answered = 0;
    int failed = 0;
    for (int round = 0; round < 1500; ++round) {
        // A new project every fourth round makes 375 projects over 1500 rounds.
        if (round % 4 == 0) {
            project = randomProject(random); // a few requests to each project
        }
        const QByteArray bytes = randomRequestBytes(random);
        HttpRequestParser parser;
        qsizetype at = 0;
        // The parser stops once the head is complete and must be resumed before it takes the body,
        // so one feed isn't enough. The limit of four steps ends the loop for requests that are
        // refused or cut short and would make no further progress.
        for (int step = 0; step < 4 && parser.status() != HttpRequestParser::Status::MessageComplete;
             ++step) {
            at += parser.feed(bytes.constData() + at, bytes.size() - at);
            if (parser.status() == HttpRequestParser::Status::HeadComplete) {
                parser.resume();
            }
        }
        if (parser.status() != HttpRequestParser::Status::MessageComplete) {
            continue; // refused by the layer before the engine, or incomplete
        }
        const HttpRequest request = parser.takeRequest();
        HttpResponse answer;
        try {
            const FakerRequestData data = fakerRequestData(request, "127.0.0.1");
            const FakerEngineResult result = engine.handle(data);
            answer = fakerAnswerFor(result, request);
            // Counted only after the answer is built, so a header error thrown by fakerAnswerFor
            // counts as a failure and not as both.
            ++answered;
        } catch (const FakerEngineError& e) {
            answer = fakerFailureAnswer(request, QString::fromUtf8(e.what()));
            ++failed;
        } catch (const FakerBudgetExceeded& e) {
            answer = fakerFailureAnswer(request, QString::fromUtf8(e.what()));
            ++failed;
        } catch (const HttpHeaderError& e) {
            answer = fakerFailureAnswer(request, QString::fromUtf8(e.what()));
            ++failed;
        } catch (const std::exception& e) {
            // The broad handler comes last so that the engine's own failures are caught above it.
            // Anything else ends the test at once, as FAIL returns from it.
            FAIL() << "round " << round << ": an unexpected failure: " << e.what();
        }
        // Failure answers are checked on the wire just like successful ones.
        checkAnswer(answer, request, round);
    }
    // The mutations leave most requests whole, so both kinds of outcome are exercised.
    EXPECT_GT(answered, 500);
    EXPECT_GT(failed, 50);
}

} // namespace
