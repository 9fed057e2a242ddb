// The documentation project JSON: byte-exact round trips and the tolerant reading rules.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json_utf8.h"
#include "platform/time/manual_clock.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The directory is a string literal supplied as a macro and joined to the subfolder at compile
// time. A file that won't open marks the test as failed but doesn't stop it, so the text returned
// is then empty.
std::string readFixture(const char* name) {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

Json parse(const char* text) {
    return parseJson(std::string_view(text));
}

// A fixed clock for the defaults that take "now".
class FixedClock {
public:
    explicit FixedClock(qint64 micros) : m_clock(micros) {}

private:
    // The order of these two members matters: the clock is built before the scope that refers to
    // it and destroyed after it. Swapped, the scope would be bound to a clock that doesn't exist
    // yet.
    const ManualClock m_clock;
    const ScopedApiDocsClock m_use{m_clock};
};

// The fixture has to be stored exactly as the writer lays it out, with its key order, indentation
// and ending, because it is compared as bytes. The encoder and the stream writer are both held to
// it, so neither can drift from the other.
TEST(ApiDocsGolden, FullProjectRoundTripsByteForByte) {
    const std::string golden = readFixture("project_full.json");
    const auto projects = decodeApiDocumentationProjects(std::string_view(golden));
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(encodeApiDocumentationProject(projects[0]).toStdString(), golden);
    std::string streamed;
    JsonStreamWriter out(streamed, JsonStyle::Indented);
    projects[0].writeJsonTo(out);
    EXPECT_EQ(streamed, golden);

    // The request and auth objects are what the cloud sync hashes: they must survive alone too.
    const Json root = parseJson(std::string_view(golden));
    // Each request is read and written on its own and compared as text, so a lost member, a new
    // order of keys or another form of a number fails here.
    for (const auto& request : root["requests"]) {
        EXPECT_EQ(writeJson(ApiRequestDefinition::fromJson(request).toJson()), writeJson(request));
    }
}

// Requests written ahead by helper threads give the same text, in the same order, into a string
// and in pieces to a sink, for counts around the size of the helpers' batches and well past what
// they may hold at once.
TEST(ApiDocsGolden, RequestsWrittenByHelpersGiveTheSameText) {
    // The first project is copied out of the temporary list, so it stays valid after this
    // statement.
    const auto golden = decodeApiDocumentationProjects(std::string_view(readFixture("project_full.json")))[0];
    // 31, 32 and 33 lie on both sides of a batch edge, 1 is the smallest run of work and 250 needs
    // many batches.
    for (const qsizetype count : {1, 31, 32, 33, 250}) {
        const ApiDocumentationProject project = golden.copyWith([&](ApiDocumentationProject::Fields& f) {
            QList<ApiRequestDefinition> requests;
            for (qsizetype i = 0; i < count; ++i) {
                // The fixture's requests are used in turn until the count is reached. The index
                // added to each name makes every request different, so two requests written in the
                // wrong order would change the text.
                const ApiRequestDefinition& model = golden.requests()[i % golden.requests().size()];
                requests.push_back(model.copyWith([i](ApiRequestDefinition::Fields& r) {
                    r.name += QString::number(i); // each in its own place
                }));
            }
            f.requests = requests;
        });
        // The encoder's output is the reference for every number of helpers.
        const std::string expected = encodeApiDocumentationProject(project).toStdString();
        for (const int helpers : {1, 3}) {
            SCOPED_TRACE(std::to_string(count) + " requests, " + std::to_string(helpers) + " helpers");
            std::string direct;
            JsonStreamWriter intoString(direct, JsonStyle::Indented);
            project.writeJsonTo(intoString, helpers);
            EXPECT_EQ(direct, expected);
            std::string pieces;
            JsonStreamWriter toSink(
                [&](std::string_view piece) {
                    pieces += piece;
                    // Returning true tells the writer to go on sending pieces.
                    return true;
                },
                JsonStyle::Indented);
            project.writeJsonTo(toSink, helpers);
            // The pieces are compared only once finish() has reported success, so the text is
            // complete by then.
            EXPECT_TRUE(toSink.finish());
            EXPECT_EQ(pieces, expected);
        }
    }
}

// A round trip could pass even if a value were stored under the wrong member on both ways, so some
// values are checked against what the fixture says.
TEST(ApiDocsGolden, ReadValuesMatchTheFile) {
    const auto project =
        decodeApiDocumentationProjects(std::string_view(readFixture("project_full.json")))[0];
    EXPECT_EQ(project.name(), QStringLiteral("Магазин 🛒 API"));
    // A collection name keeps its outer blanks when it is read.
    EXPECT_EQ(project.collections().last(), QStringLiteral(" с пробелами "));
    // The fixture holds one local time and one UTC time, and the difference must survive reading,
    // as must the microseconds.
    EXPECT_FALSE(project.createdAt().isUtc());
    EXPECT_EQ(project.createdAt().microsecond(), 123456);
    EXPECT_TRUE(project.updatedAt().isUtc());
    const auto& order = project.requests()[1];
    // Four levels of body fields, which shows that children are read recursively.
    EXPECT_EQ(order.bodyFields()[0].children()[0].children()[0].children()[0].name(), QStringLiteral("lat"));
    EXPECT_EQ(order.responses()[0].statusCode(), 201);
    EXPECT_EQ(order.authConfig().apiKeyLocation(), QStringLiteral("query"));
    const auto& preset = project.requests()[0].payloadPresets()[0];
    EXPECT_EQ(preset.queryValues().entries().first().first, QStringLiteral("status"));
    EXPECT_FALSE(project.requests()[0].headers()[1].enabled());
}

// The clock is put in place before the read, because dates missing from the object are filled with
// the current time. That lets the test ask for one exact value in both dates.
TEST(ApiDocsRead, EmptyObjectGivesDefaults) {
    FixedClock clock(1'740'830'709'123'456);
    const auto project = ApiDocumentationProject::fromJson(Json::object());
    EXPECT_TRUE(project.id().isEmpty());
    EXPECT_TRUE(project.name().isEmpty());
    EXPECT_EQ(project.authConfig().type(), QStringLiteral("none"));
    EXPECT_EQ(project.authConfig().apiKeyName(), QStringLiteral("X-API-Key"));
    EXPECT_TRUE(project.collections().isEmpty());
    EXPECT_TRUE(project.requests().isEmpty());
    EXPECT_EQ(project.createdAt(), project.updatedAt());
    EXPECT_EQ(project.createdAt().toEpochMicros(), 1'740'830'709'123'456);
    EXPECT_FALSE(project.createdAt().isUtc());
    // Written: every key, in order, schemaVersion first.
    const Json written = project.toJson();
    std::vector<std::string> keys;
    // The keys are gathered into a list rather than looked up, so their order is checked together
    // with their presence.
    for (auto it = written.begin(); it != written.end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"schemaVersion", "id", "name", "description", "baseUrl", "authConfig",
                                        "collections", "requests", "createdAt", "updatedAt"}));
    EXPECT_EQ(written["schemaVersion"], 1);
}

// Items that aren't texts are kept in their JSON text form: 2.0 stays "2.0" and [1] becomes "[1]".
// Null and blank items are dropped, and a no-break space followed by a byte order mark counts as
// blank. Blankness only decides whether an item stays, so " B " keeps its blanks.
TEST(ApiDocsRead, CollectionsDropBlankItemsAndKeepOthersUntrimmed) {
    const auto project = ApiDocumentationProject::fromJson(
        parse(R"({"collections": ["A", " ", null, 5, 2.0, true, " B ", "\u00a0\ufeff", [1]]})"));
    EXPECT_EQ(project.collections(), (QStringList{"A", "5", "2.0", "true", " B ", "[1]"}));
    // A single text in place of the list isn't taken as a list of one.
    EXPECT_TRUE(ApiDocumentationProject::fromJson(parse(R"({"collections": "A"})")).collections().isEmpty());
}

struct StatusCase {
    const char* json;
    qint64 expected;
};

// Numbers lose their fraction towards zero, so -201.9 gives -201. Texts are trimmed and may carry
// a sign and a hexadecimal prefix in either case: "-0x1F" is -(16 + 15), or -31. What can't be
// read that way, or doesn't fit a signed 64-bit number, gives 200, as 9223372036854775808 does by
// being one too large.
TEST(ApiDocsRead, StatusCodeTable) {
    const StatusCase cases[] = {
        {R"({"statusCode": 201})", 201},
        {R"({"statusCode": 201.9})", 201},
        {R"({"statusCode": -201.9})", -201},
        {R"({"statusCode": " 404 "})", 404},
        {R"({"statusCode": "+7"})", 7},
        {R"({"statusCode": "-0x1F"})", -31},
        {R"({"statusCode": "0X1f"})", 31},
        {R"({"statusCode": "9223372036854775807"})", 9223372036854775807LL},
        {R"({"statusCode": "9223372036854775808"})", 200},
        {R"({"statusCode": 18446744073709551615})", 200},
        {R"({"statusCode": 1e30})", 200},
        {R"({"statusCode": "abc"})", 200},
        {R"({"statusCode": "12a"})", 200},
        {R"({"statusCode": "0x"})", 200},
        {R"({"statusCode": ""})", 200},
        {R"({"statusCode": true})", 200},
        {R"({"statusCode": null})", 200},
        {R"({})", 200},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApiResponseDefinition::fromJson(parse(c.json)).statusCode(), c.expected) << c.json;
    }
}

struct FlagCase {
    const char* value; // JSON text of the member, or nullptr for a missing one
    bool strictTrue;   // required, isArray, isDictionary
    bool notFalse;     // enabled, useProjectAuth
};

// The two groups of flags differ in how they treat a doubtful value. Members of the first are on
// only for a literal true, and those of the second are off only for a literal false. So the text
// "false" leaves required off and enabled on.
TEST(ApiDocsRead, FlagTable) {
    const FlagCase cases[] = {
        {"true", true, true}, {"false", false, false}, {"\"true\"", false, true}, {"\"false\"", false, true},
        {"1", false, true},   {"0", false, true},      {"null", false, true},     {nullptr, false, true},
    };
    for (const auto& c : cases) {
        // Builds an object with this one member, or with none when the value is nullptr, so that a
        // missing member can be told from an explicit null.
        const auto with = [&](const char* key) {
            Json j = Json::object();
            if (c.value != nullptr) {
                j[key] = parseJson(std::string_view(c.value));
            }
            return j;
        };
        // A null char pointer must not be streamed into the failure message, so the missing case
        // gets a label of its own.
        const char* label = c.value ? c.value : "(missing)";
        EXPECT_EQ(ApiParameterDefinition::fromJson(with("required")).required(), c.strictTrue) << label;
        EXPECT_EQ(ApiBodyFieldDefinition::fromJson(with("isArray")).isArray(), c.strictTrue) << label;
        EXPECT_EQ(ApiParameterDefinition::fromJson(with("isDictionary")).isDictionary(), c.strictTrue)
            << label;
        EXPECT_EQ(ApiKeyValueEntry::fromJson(with("enabled")).enabled(), c.notFalse) << label;
        EXPECT_EQ(ApiRequestDefinition::fromJson(with("useProjectAuth")).useProjectAuth(), c.notFalse)
            << label;
    }
}

// Numbers and flags are taken as their JSON text, and an object becomes compact JSON. A null or
// missing member gives the default, but an empty text is a value and is kept, as headerName shows.
TEST(ApiDocsRead, TextMembersTakeTheTextFormOfOtherKinds) {
    const auto auth = ApiAuthConfig::fromJson(
        parse(R"({"type": "bearer", "headerName": "", "token": 12, "username": 5.0, "password": false,
                  "apiKey": {"a": [1, 2.5]}, "apiKeyLocation": null})"));
    EXPECT_EQ(auth.headerName(), QString()); // an empty text stays empty
    EXPECT_EQ(auth.scheme(), QStringLiteral("Bearer"));
    EXPECT_EQ(auth.token(), QStringLiteral("12"));
    EXPECT_EQ(auth.username(), QStringLiteral("5.0"));
    EXPECT_EQ(auth.password(), QStringLiteral("false"));
    EXPECT_EQ(auth.apiKey(), QStringLiteral(R"({"a":[1,2.5]})"));
    EXPECT_EQ(auth.apiKeyLocation(), QStringLiteral("header"));
    // A nested auth that is not an object gives the defaults.
    EXPECT_EQ(ApiRequestDefinition::fromJson(parse(R"({"authConfig": "bearer"})")).authConfig().type(),
              QStringLiteral("none"));
}

struct MethodModeCase {
    const char* json;
    const char* method;
    const char* bodyMode;
};

// The method is put in upper case, and an empty one stays empty while null gives GET. Modes are
// matched by exact case, so "JSON" is unknown, and an unknown or missing mode is worked out from
// the content: a request body or at least one body field means json, otherwise none. A body of one
// blank counts as content, but the list [1, "x"] doesn't, since neither item is an object and no
// field results.
TEST(ApiDocsRead, MethodAndBodyModeTable) {
    const MethodModeCase cases[] = {
        {R"({})", "GET", "none"},
        {R"({"method": "post"})", "POST", "none"},
        {R"({"method": ""})", "", "none"},
        {R"({"method": null})", "GET", "none"},
        {R"({"bodyMode": "JSON"})", "GET", "none"},
        {R"({"bodyMode": "JSON", "requestBody": " "})", "GET", "json"},
        {R"({"bodyMode": "JSON", "bodyFields": [{"name": "a"}]})", "GET", "json"},
        {R"({"bodyMode": "JSON", "bodyFields": [1, "x"]})", "GET", "none"},
        {R"({"bodyMode": "form-data"})", "GET", "form-data"},
        {R"({"bodyMode": "graphql"})", "GET", "graphql"},
        {R"({"bodyMode": 3, "requestBody": "{}"})", "GET", "json"},
    };
    for (const auto& c : cases) {
        const auto request = ApiRequestDefinition::fromJson(parse(c.json));
        EXPECT_EQ(request.method(), QString::fromUtf8(c.method)) << c.json;
        EXPECT_EQ(request.bodyMode(), QString::fromUtf8(c.bodyMode)) << c.json;
    }
}

TEST(ApiDocsRead, EveryRequestReadHasAResponse) {
    // The response made up for a request without one takes its id from the time, so the clock is
    // fixed here.
    FixedClock clock(4'000'000'000'000'000);
    struct Case {
        const char* json;
        const char* example;
    };
    // A missing list, an empty one, one without objects and a value that isn't a list are treated
    // alike: one response is made, with the successResponse text as its example. The number 7
    // becomes "7", and an absent text gives an empty example.
    const Case cases[] = {
        {R"({})", ""},
        {R"({"responses": []})", ""},
        {R"({"responses": [1, null], "successResponse": "{\"ok\":1}"})", "{\"ok\":1}"},
        {R"({"responses": {"a": 1}, "successResponse": 7})", "7"},
    };
    for (const auto& c : cases) {
        const auto responses = ApiRequestDefinition::fromJson(parse(c.json)).responses();
        ASSERT_EQ(responses.size(), 1) << c.json;
        EXPECT_EQ(responses[0].statusCode(), 200);
        EXPECT_EQ(responses[0].description(), QStringLiteral("Успешный ответ"));
        EXPECT_EQ(responses[0].bodyExample(), QString::fromUtf8(c.example));
        // Ids from the builder's id maker carry a prefix after an underscore, so the lack of one
        // tells the two kinds apart.
        EXPECT_FALSE(responses[0].id().contains(QLatin1Char('_'))) << "a bare microsecond id";
    }
    // Read responses win over the legacy text, which is never written back.
    const auto request = ApiRequestDefinition::fromJson(
        parse(R"({"responses": [{"statusCode": 500}], "successResponse": "x"})"));
    EXPECT_EQ(request.responses().size(), 1);
    EXPECT_EQ(request.responses()[0].statusCode(), 500);
    // A response that was read but has no description still gets the default one.
    EXPECT_EQ(request.responses()[0].description(), QStringLiteral("Успешный ответ"));
    EXPECT_FALSE(request.toJson().contains("successResponse"));
}

TEST(ApiDocsRead, ListsSkipItemsThatAreNotObjectsAndMapsTakeTexts) {
    const auto request = ApiRequestDefinition::fromJson(parse(R"({
        "headers": [{"key": "A"}, "B", 3, null, {"key": "C", "enabled": false}],
        "payloadPresets": [{"pathValues": {"id": 5, "x": null, "y": "t"}, "queryValues": [1]}]})"));
    // Five items, two of them objects. The skipped ones leave no gap, so "C" moves up to index 1.
    ASSERT_EQ(request.headers().size(), 2);
    EXPECT_EQ(request.headers()[1].key(), QStringLiteral("C"));
    const auto& preset = request.payloadPresets()[0];
    // Entries keep the order of the text. Here null becomes an empty text and its key stays,
    // unlike a null in the collections, which is dropped.
    EXPECT_EQ(preset.pathValues().entries(),
              (QList<OrderedStringMap::Entry>{{"id", "5"}, {"x", ""}, {"y", "t"}}));
    // A list where a map is expected gives an empty map.
    EXPECT_TRUE(preset.queryValues().isEmpty());
}

// Repeated short texts of a project are read once and shared; each still reads as exactly itself,
// a byte order mark and the case of a letter included, and an edit of one changes no other.
TEST(ApiDocsRead, RepeatedShortTextsReadAsThemselves) {
    const std::string longText(40, 'x');
    // The two requests differ just where sharing could go wrong: the method in "post" and "POST",
    // and the header key in a leading byte order mark or a lower-case first letter. The escape
    // inside the raw string is decoded by the JSON reader, not by the compiler.
    const std::string text = R"({"requests": [)"
                             R"({"id": "r", "method": "post", "headers": [{"key": "Accept", "value": "a"},)"
                             R"( {"key": "\ufeffAccept", "value": ")" +
                             longText +
                             R"("}]},)"
                             R"({"id": "r", "method": "POST", "headers": [{"key": "Accept", "value": "a"},)"
                             R"( {"key": "accept", "value": ")" +
                             longText + R"("}]}]})";
    const auto projects = decodeApiDocumentationProjects(std::string_view(text));
    ASSERT_EQ(projects.size(), 1);
    const auto requests = projects[0].requests();
    ASSERT_EQ(requests.size(), 2);
    struct Case {
        QString read;
        QString expected;
    };
    const QString bom = QString(QChar(0xFEFF)) + QStringLiteral("Accept");
    const QString x40 = QString::fromStdString(longText);
    // Both methods read as POST because of the upper-casing, while header keys must keep their
    // case and the byte order mark.
    const Case cases[] = {
        {requests[0].method(), QStringLiteral("POST")},
        {requests[1].method(), QStringLiteral("POST")},
        {requests[0].headers()[0].key(), QStringLiteral("Accept")},
        {requests[1].headers()[0].key(), QStringLiteral("Accept")},
        {requests[0].headers()[1].key(), bom},
        {requests[1].headers()[1].key(), QStringLiteral("accept")},
        {requests[0].headers()[1].value(), x40},
        {requests[1].headers()[1].value(), x40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read, c.expected);
    }
    // Equal addresses prove that both keys use one buffer, where equal texts alone wouldn't.
    // constData() is used because it doesn't detach the string.
    EXPECT_EQ(requests[0].headers()[0].key().constData(), requests[1].headers()[0].key().constData());
    QString edited = requests[0].headers()[0].key();
    // Writing through the index makes this copy detach from the shared buffer first, so both keys
    // in the project must still read "Accept".
    edited[0] = QLatin1Char('E');
    EXPECT_EQ(requests[1].headers()[0].key(), QStringLiteral("Accept"));
    EXPECT_EQ(requests[0].headers()[0].key(), QStringLiteral("Accept"));
}

TEST(ApiDocsDecode, AcceptsObjectsAndArraysOnly) {
    // Items of a list that aren't objects are skipped, so four items give two projects. An empty
    // object still counts as one.
    EXPECT_EQ(decodeApiDocumentationProjects(QStringLiteral(R"([1, {}, "x", {"name": "B"}])")).size(), 2);
    EXPECT_EQ(decodeApiDocumentationProjects(QStringLiteral("[]")).size(), 0);
    EXPECT_EQ(decodeApiDocumentationProjects(QStringLiteral(R"({"name": "A"})"))[0].name(),
              QStringLiteral("A"));
    // These texts are valid JSON, but their root is neither an object nor a list, so they get the
    // message about the expected form.
    for (const char* text : {"42", "\"text\"", "null", "true"}) {
        try {
            decodeApiDocumentationProjects(QString::fromUtf8(text));
            // Reached only if the call above didn't throw.
            ADD_FAILURE() << text;
        } catch (const ApiDocsFormatError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Ожидался JSON-объект проекта или список.")) << text;
        }
    }
    // Cut-off text and empty text fail while being parsed, and callers still see the same
    // exception type.
    EXPECT_THROW(decodeApiDocumentationProjects(QStringLiteral("{\"a\":")), ApiDocsFormatError);
    EXPECT_THROW(decodeApiDocumentationProjects(QString()), ApiDocsFormatError);
}

// A file's requests are read one by one as the text goes, the tree never held whole; what it
// gives is what the whole tree gives, also where a name comes twice.
TEST(ApiDocsDecode, RequestsReadAsTheTextGoesGiveWhatTheWholeTreeGives) {
    // Dates are given because missing ones would be filled from the running clock, and the two
    // readings could then differ. The responses are there for the same reason, as a made-up one
    // would get an id from the time.
    const std::string dates =
        R"("createdAt": "2024-01-02T03:04:05.000", "updatedAt": "2024-01-02T03:04:05.000")";
    const std::string r1 = R"({"id": "r1", "name": "one", "responses": [{"id": "s", "statusCode": 201}]})";
    const std::string r2 = R"({"id": "r2", "path": "/two", "responses": [{"id": "t"}]})";
    // The order varies on purpose: requests before and after the other members, and the name
    // "requests" twice, where the second may be a list, an empty list or a number. One case puts a
    // "requests" list inside another member, which must not be taken for the project's own, and
    // another holds two projects, the second with no requests.
    const std::string cases[] = {
        "{" + dates + R"(, "name": "A", "requests": [)" + r1 + "," + r2 + "]}",
        R"({"requests": [)" + r1 + "], " + dates + R"(, "requests": [)" + r2 + "]}",
        R"({"requests": [)" + r1 + "], " + dates + R"(, "requests": 3})",
        R"({"requests": [)" + r1 + "], " + dates + R"(, "requests": []})",
        "{" + dates + R"(, "requests": [1, )" + r1 + R"(, "x", null]})",
        "{" + dates + R"(, "x": {"requests": [)" + r1 + R"(]}, "requests": [)" + r2 + "]}",
        "[{" + dates + R"(, "requests": [)" + r1 + "]}, {" + dates + "}]",
        "{" + dates + "}",
    };
    for (const std::string& text : cases) {
        const auto streamed = decodeApiDocumentationProjects(std::string_view(text));
        // The reference result: the whole text is parsed into a tree before the conversion starts.
        const auto whole = decodeApiDocumentationProjects(parseJson(std::string_view(text)));
        // The sizes must agree first, since the loop uses one index for both lists.
        ASSERT_EQ(streamed.size(), whole.size()) << text;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(streamed[i].toJson(), whole[i].toJson()) << text;
        }
    }
}

TEST(ApiDocsDecode, HostileNestingIsRefusedNotACrash) {
    // Body fields nested far beyond any real file: the reader's depth limit refuses the text
    // before the recursive conversion could run out of stack.
    std::string text = R"({"requests": [{"bodyFields": [)";
    // Each level opens an object and a list, and the second loop closes them all, so the text is
    // well formed and its depth is the only ground for refusing it.
    const int depth = 100'000;
    for (int i = 0; i < depth; ++i) {
        text += R"({"children": [)";
    }
    for (int i = 0; i < depth; ++i) {
        text += "]}";
    }
    text += "]}]}";
    EXPECT_THROW(decodeApiDocumentationProjects(std::string_view(text)), ApiDocsFormatError);
}

TEST(ApiDocsRoundTrip, ReadWriteNormalisesOnlyWhatTheRulesSay) {
    // The clock is fixed so that nothing taken from the current time can make the two texts
    // compared below differ.
    FixedClock clock(1'000'000);
    const auto project = ApiDocumentationProject::fromJson(parse(R"({
        "collections": ["A", " "], "createdAt": "2025-03-01T14:05:09.123000", "updatedAt": "bad",
        "requests": [{"id": "r", "bodyMode": "RAW", "requestBody": "{}", "method": "delete"}]})"));
    // The first read may change the text, but reading back what was written must change nothing
    // more. This is what keeps a project stable when it is saved again and again.
    const Json again = ApiDocumentationProject::fromJson(project.toJson()).toJson();
    EXPECT_EQ(writeJson(again), writeJson(project.toJson()));
    EXPECT_EQ(again["collections"], Json::array({"A"}));
    // The zero microseconds are left out when written, so ".123000" comes back as ".123".
    EXPECT_EQ(again["createdAt"], "2025-03-01T14:05:09.123");
    // "RAW" is no known mode, and since there is a request body it becomes json.
    EXPECT_EQ(again["requests"][0]["bodyMode"], "json");
    EXPECT_EQ(again["requests"][0]["method"], "DELETE");
    // The text had no responses, so the one made on reading is written out and from then on read
    // like any other.
    EXPECT_EQ(again["requests"][0]["responses"].size(), 1u);
}

TEST(ApiDocsCopyWith, ReplacesOnlyWhatIsGivenAndSharesTheRest) {
    const auto project =
        decodeApiDocumentationProjects(std::string_view(readFixture("project_full.json")))[0];
    const auto renamed = project.copyWith([](auto& f) { f.name = QStringLiteral("Другое"); });
    EXPECT_EQ(renamed.name(), QStringLiteral("Другое"));
    EXPECT_EQ(renamed.id(), project.id());
    // An untouched list must still be the same shared data, not an equal copy, so a small edit of
    // a large project stays cheap.
    EXPECT_TRUE(renamed.requests().isSharedWith(project.requests()));
    // The edit works on a copy of the fields, and the project it started from keeps its name.
    EXPECT_EQ(project.name(), QStringLiteral("Магазин 🛒 API"));

    // The given type wins over one the edit sets.
    const auto auth = project.authConfig().copyWith(QStringLiteral("basic"), [](auto& f) {
        f.type = QStringLiteral("bearer");
        f.username = QStringLiteral("u");
    });
    EXPECT_EQ(auth.type(), QStringLiteral("basic"));
    EXPECT_EQ(auth.username(), QStringLiteral("u"));
    EXPECT_EQ(auth.token(), project.authConfig().token());

    // A response keeps its id whatever the edit sets.
    const auto response = project.requests()[0].responses()[0].copyWith([](auto& f) {
        f.id = QStringLiteral("other");
        f.statusCode = 500;
    });
    EXPECT_EQ(response.id(), project.requests()[0].responses()[0].id());
    EXPECT_EQ(response.statusCode(), 500);
    EXPECT_EQ(ApiAuthConfig::defaults().type(), QStringLiteral("none"));
}

TEST(ApiDocsCreateEmpty, NewProjectHasABareIdAndOneTimeForBothDates) {
    FixedClock clock(1'740'830'709'123'456);
    const auto project = ApiDocumentationProject::createEmpty();
    EXPECT_EQ(project.name(), QStringLiteral("Новый проект"));
    EXPECT_FALSE(project.id().contains(QLatin1Char('_')));
    // Both dates come from one instant, so a new project doesn't look as if it had been edited.
    EXPECT_EQ(project.createdAt(), project.updatedAt());
    EXPECT_FALSE(project.createdAt().isUtc());
    // The id must be a plain number no smaller than the fixed time; it isn't required to equal it.
    // A text that isn't a number would convert to 0 and fail here too.
    EXPECT_GE(project.id().toLongLong(), 1'740'830'709'123'456);
}

} // namespace
