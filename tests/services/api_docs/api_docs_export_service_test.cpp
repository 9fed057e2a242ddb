// The OpenAPI and Postman exports: golden documents, the rules that matter and the mends that
// keep the documents valid.

#include "services/api_docs/api_docs_export_service.h"
#include "services/api_docs/api_docs_export_shared.h"

#include "exchange_test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// One project fixture and the two texts its exports have to equal.
struct GoldenCase {
    const char* project;
    const char* openapi;
    const char* postman;
};

// The whole text is compared, so key order, indentation and escaping count as much as the values
// do. A deliberate change of the output format means changing the golden files along with it.
TEST(ApiDocsExportGolden, DocumentsMatchByteForByte) {
    const GoldenCase cases[] = {
        {"api_docs/project_full.json", "exchange/project_full.openapi.json",
         "exchange/project_full.postman.json"},
        {"exchange/project_edges.json", "exchange/project_edges.openapi.json",
         "exchange/project_edges.postman.json"},
    };
    for (const auto& c : cases) {
        const auto project = projectFromFixture(QString::fromUtf8(c.project));
        EXPECT_EQ(ApiDocsExportService::buildOpenApiDocument(project).toStdString(),
                  readFixtureText(QString::fromUtf8(c.openapi)))
            << c.openapi;
        EXPECT_EQ(ApiDocsExportService::buildPostmanCollection(project).toStdString(),
                  readFixtureText(QString::fromUtf8(c.postman)))
            << c.postman;
    }
}

// The empty server entry stays even without a base URL, while "components" is left out when there
// is nothing to put in it.
TEST(OpenApiExport, EmptyProjectHasOnlyTheFixedMembers) {
    const auto project = projectFrom(R"({"name": "P"})");
    EXPECT_EQ(
        ApiDocsExportService::buildOpenApiDocument(project),
        QStringLiteral("{\n  \"openapi\": \"3.0.3\",\n  \"info\": {\n    \"title\": \"P\",\n    \"version\": "
                       "\"1.0.0\"\n  },\n  \"servers\": [\n    {\n      \"url\": \"\"\n    }\n  ],\n  "
                       "\"paths\": {}\n}"));
    // The project's own scheme is written although no request uses it. Comparing the whole
    // "components" object also shows that no empty "schemas" member comes with it.
    const Json withAuth = jsonOf(
        ApiDocsExportService::buildOpenApiDocument(projectFrom(R"({"authConfig": {"type": "basic"}})")));
    EXPECT_EQ(withAuth["components"],
              (Json{{"securitySchemes", Json{{"basicAuth", Json{{"type", "http"}, {"scheme", "basic"}}}}}}));
}

// One project gathers the shapes that would break the document: a path without its leading slash,
// a lower-case method, a status below 100, methods with no place in a path item, and repeated body
// fields and parameters. The checks below take them in turn.
TEST(OpenApiExport, InvalidShapesAreMendedWithTheLeastChange) {
    const auto base = projectFrom(R"({"requests": [
        {"path": "users/{id}", "method": "get", "responses": [{"statusCode": 99}, {"statusCode": 204}]},
        {"path": "/x", "method": "PROPFIND", "name": "Dav"},
        {"path": "/y", "method": "", "name": "Blank"},
        {"path": "/b", "method": "POST", "bodyFields": [{"name": "a"}, {"name": "o", "type": "object", "required": true},
                                                        {"name": "o", "type": "object", "required": true}],
         "queryParams": [{"name": "q", "example": "1"}, {"name": "q", "example": "2"}],
         "pathParams": [{"name": "q"}]}]})");
    // A request whose responses were all deleted in the builder.
    auto requests = base.requests();
    // Same path as the first request but another method, so both have to end up side by side under
    // "/users/{id}".
    requests.push_back(requests[0].copyWith([](auto& f) {
        f.method = QStringLiteral("DELETE");
        f.responses = {};
    }));
    QStringList warnings;
    const Json doc = jsonOf(ApiDocsExportService::buildOpenApiDocument(
        base.copyWith([&](auto& f) { f.requests = requests; }), &warnings));

    const Json& users = doc["paths"]["/users/{id}"];
    // Status 99 moves to "default" and 204 keeps its own key, which makes two entries.
    EXPECT_EQ(users["get"]["responses"].size(), 2u);
    EXPECT_TRUE(users["get"]["responses"].contains("default")) << "a status outside 100-599";
    // OpenAPI requires at least one response in an operation, so an empty list is filled with a
    // default one.
    EXPECT_EQ(users["delete"]["responses"], (Json{{"default", Json{{"description", "Default response"}}}}));
    // A path whose only request was skipped gets no entry, not an empty one.
    EXPECT_FALSE(doc["paths"].contains("/x"));
    EXPECT_FALSE(doc["paths"].contains("/y"));
    // One warning for PROPFIND and one for the blank method. Status 99 causes none, since it was
    // moved to "default" and nothing was lost.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0],
              QStringLiteral("Метод «PROPFIND» запроса «Dav» не поддерживается OpenAPI 3.0 и пропущен"));

    // Field "o" is given twice, both times as required, and must be listed once. It has no
    // children, so its own component has no required names and leaves the member out.
    const Json& post = doc["paths"]["/b"]["post"];
    const Json& schema = post["requestBody"]["content"]["application/json"]["schema"];
    EXPECT_EQ(schema["required"], Json::array({"o"})) << "listed once";
    EXPECT_FALSE(doc["components"]["schemas"]["OObject"].contains("required")) << "no empty list";
    // One parameter per name and location, the later in the earlier's place.
    ASSERT_EQ(post["parameters"].size(), 2u);
    // Three parameters go in and two come out. The path "q" and the query "q" differ in location
    // and both stay; of the two query ones the later wins, hence the example "2". Path parameters
    // come first.
    EXPECT_EQ(post["parameters"][0]["in"], "path");
    EXPECT_EQ(post["parameters"][1]["example"], "2");
}

// The counts and the warnings are two views of the same losses: in this table the number of
// warnings equals the left-out requests plus the left-out responses.
TEST(OpenApiExport, WhatTheDocumentCannotHoldIsCounted) {
    struct Case {
        const char* name;
        const char* project;
        // Filled by position: left-out requests, their methods, left-out responses, their codes.
        // The two lists name a value once, in order of first appearance, while the counts include
        // the repeats.
        OpenApiLeftOut leftOut;
        qsizetype warnings;
    };
    // In the codes case, the GET's 0 takes "default", 42 displaces it and 1000 displaces 42, so 0
    // and 42 are lost. The POST loses 42 to -5, and the PUT's lone 700 keeps its slot. That gives
    // three lost responses but only two distinct codes, 0 and 42.
    const Case cases[] = {
        {"nothing left out",
         R"({"requests": [{"method": "GET", "path": "/a", "responses": [{"statusCode": 0}, {"statusCode": 200}]}]})",
         {},
         0},
        {"methods without a slot, each named once",
         R"({"requests": [{"method": "PURGE", "path": "/a"}, {"method": "COPY", "path": "/b"},
                          {"method": "PURGE", "path": "/c"}, {"method": "GET", "path": "/d"}]})",
         {3, {QStringLiteral("PURGE"), QStringLiteral("COPY")}, 0, {}},
         3},
        {"codes outside 100-599 of one request: the last keeps default",
         R"({"requests": [{"method": "GET", "path": "/a", "responses": [
               {"statusCode": 0}, {"statusCode": 42}, {"statusCode": 204}, {"statusCode": 1000}]},
             {"method": "POST", "path": "/a", "responses": [{"statusCode": 42}, {"statusCode": -5}]},
             {"method": "PUT", "path": "/a", "responses": [{"statusCode": 700}]}]})",
         {0, {}, 3, {0, 42}},
         3},
        {"a left-out request's responses are not counted again",
         R"({"requests": [{"method": "COPY", "path": "/a", "responses": [{"statusCode": 0}, {"statusCode": 1}]}]})",
         {1, {QStringLiteral("COPY")}, 0, {}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList warnings;
        OpenApiLeftOut leftOut;
        const Json doc =
            jsonOf(ApiDocsExportService::buildOpenApiDocument(projectFrom(c.project), &warnings, &leftOut));
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(warnings.size(), c.warnings);
        // Whatever was dropped, an operation that did get written still has at least one response.
        for (const auto& path : doc["paths"].items()) {
            for (const auto& op : path.value().items()) {
                EXPECT_FALSE(op.value()["responses"].empty());
            }
        }
    }
    // The warning names the displaced code, 0, and not the code 1 that took its place.
    QStringList warnings;
    ApiDocsExportService::buildOpenApiDocument(
        projectFrom(R"({"requests": [{"name": "Заказ", "method": "GET", "path": "/a",
                                     "responses": [{"statusCode": 0}, {"statusCode": 1}]}]})"),
        &warnings);
    EXPECT_EQ(warnings, QStringList{QStringLiteral(
                            "Ответ с кодом 0 запроса «Заказ» вне диапазона 100-599 уступил место "
                            "следующему и пропущен")});
}

// Checks how the builder's settings map to scheme objects. A bearer without a scheme name gets the
// JWT format, while "Token" is lower-cased and gets none. A key location of "body" falls back to
// the header, and a missing key name to X-API-Key. An oauth2 setting is written as a plain bearer.
TEST(OpenApiExport, SecuritySchemesStayWithinTheSchema) {
    struct Case {
        const char* auth;
        Json scheme;
    };
    const Case cases[] = {
        {R"({"type": "bearer"})", Json{{"type", "http"}, {"scheme", "bearer"}, {"bearerFormat", "JWT"}}},
        {R"({"type": "bearer", "scheme": "Token"})", Json{{"type", "http"}, {"scheme", "token"}}},
        {R"({"type": "apiKey", "apiKeyLocation": "query", "apiKeyName": "k"})",
         Json{{"type", "apiKey"}, {"name", "k"}, {"in", "query"}}},
        {R"({"type": "apiKey", "apiKeyLocation": "body"})",
         Json{{"type", "apiKey"}, {"name", "X-API-Key"}, {"in", "header"}}},
        {R"({"type": "oauth2"})", Json{{"type", "http"}, {"scheme", "bearer"}}},
    };
    // The request gives only a path, so the operation is looked up under "get", the method a
    // request has by default.
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"authConfig": )") + c.auth + R"(, "requests": [{"path": "/a"}]})";
        const Json doc = jsonOf(ApiDocsExportService::buildOpenApiDocument(projectFrom(text.c_str())));
        const Json& schemes = doc["components"]["securitySchemes"];
        ASSERT_EQ(schemes.size(), 1u) << c.auth;
        EXPECT_EQ(schemes.begin().value(), c.scheme) << c.auth;
        // The operation refers to the scheme by name, so its key must be one that exists under
        // securitySchemes.
        EXPECT_EQ(doc["paths"]["/a"]["get"]["security"][0].begin().key(), schemes.begin().key());
    }
}

// Settings that write different scheme objects keep apart under numbered names; alike ones
// share a name, and every operation names the scheme it uses.
TEST(OpenApiExport, SecuritySchemesOfOneKindDoNotOverwriteEachOther) {
    // The key value "other" of "/same" is not part of a scheme object, so that request shares the
    // project's scheme. "/query" differs in location and needs its own. "/bearer2" spells out the
    // default scheme and matches "/bearer".
    const Json doc = jsonOf(ApiDocsExportService::buildOpenApiDocument(projectFrom(R"({
        "authConfig": {"type": "apiKey", "apiKeyName": "k"},
        "requests": [
        {"path": "/project"},
        {"path": "/query", "useProjectAuth": false, "authConfig": {"type": "apiKey", "apiKeyName": "k", "apiKeyLocation": "query"}},
        {"path": "/same", "useProjectAuth": false, "authConfig": {"type": "apiKey", "apiKeyName": "k", "apiKey": "other"}},
        {"path": "/bearer", "useProjectAuth": false, "authConfig": {"type": "bearer"}},
        {"path": "/token", "useProjectAuth": false, "authConfig": {"type": "bearer", "scheme": "Token"}},
        {"path": "/bearer2", "useProjectAuth": false, "authConfig": {"type": "bearer", "scheme": "bearer"}}]})")));
    // Compared as text so that the order counts as well: the project's scheme first, then the
    // others as the requests first use them.
    EXPECT_EQ(writeJson(doc["components"]["securitySchemes"]),
              R"({"apiKeyAuth":{"type":"apiKey","name":"k","in":"header"},)"
              R"("apiKeyAuth2":{"type":"apiKey","name":"k","in":"query"},)"
              R"("bearerAuth":{"type":"http","scheme":"bearer","bearerFormat":"JWT"},)"
              R"("bearerAuth2":{"type":"http","scheme":"token"}})");
    // The empty array in the expected value is the scope list, which has nothing to hold for these
    // kinds of scheme.
    const std::pair<const char*, const char*> uses[] = {
        {"/project", "apiKeyAuth"}, {"/query", "apiKeyAuth2"}, {"/same", "apiKeyAuth"},
        {"/bearer", "bearerAuth"},  {"/token", "bearerAuth2"}, {"/bearer2", "bearerAuth"}};
    for (const auto& [path, scheme] : uses) {
        EXPECT_EQ(doc["paths"][path]["get"]["security"], Json::array({Json{{scheme, Json::array()}}}))
            << path;
    }
}

// Four fields and one child become five components. The inner "user" of "/a" is named before the
// field that holds it, so it gets UserObject and the outer one UserObject2. The "user" of "/b"
// then becomes UserObject3, because numbering runs over the whole document and not per request.
TEST(OpenApiExport, ComponentsAreNamedInnermostFirstAndUniqueOverTheDocument) {
    const Json doc = jsonOf(ApiDocsExportService::buildOpenApiDocument(projectFrom(R"({"requests": [
        {"path": "/a", "method": "POST", "bodyFields": [{"name": "user", "type": "object", "children": [
            {"name": "user", "type": "object", "children": [{"name": "id"}]}]}]},
        {"path": "/b", "method": "POST", "bodyFields": [{"name": "user", "type": "object"},
            {"name": "список", "type": "object"}, {"name": "2fa code", "isArray": true, "arrayItemType": "object"}]}]})")));
    std::vector<std::string> names;
    // Keys are read in document order, which is the order of naming; sorted keys would put
    // 2faCodeObject first.
    for (auto it = doc["components"]["schemas"].begin(); it != doc["components"]["schemas"].end(); ++it) {
        names.push_back(it.key());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"UserObject", "UserObject2", "UserObject3", "Field",
                                               "2faCodeObject"}));
    // The outer component points to the inner one by the name it was given, which is why the inner
    // one has to be named first.
    EXPECT_EQ(doc["components"]["schemas"]["UserObject2"]["properties"]["user"]["$ref"],
              "#/components/schemas/UserObject");
}

struct CastCase {
    const char* text;
    const char* type;
    const char* json; // the cast value as compact JSON
};

// Text that cannot be read as the wanted type stays a string, so no example is lost: "1.5" is not
// cut to an integer, and "{x" is kept although it is not JSON. Numbers are trimmed of spaces but
// booleans are not, so " 7 " becomes 7 while " true" stays text. 9223372036854775808 is one above
// the largest signed 64-bit integer: as an integer it stays a string, as a number it becomes a
// rounded double.
TEST(ExportExamples, CastExampleTable) {
    const CastCase cases[] = {
        {"12", "number", "12"},
        {"12.50", "number", "12.5"},
        {"abc", "number", "\"abc\""},
        {"1.5", "integer", "\"1.5\""},
        {"0x1F", "integer", "31"},
        {"+5", "number", "5"},
        {" 7 ", "integer", "7"},
        {"9223372036854775808", "integer", "\"9223372036854775808\""},
        {"9223372036854775808", "number", "9223372036854776000.0"},
        {".5", "number", "0.5"},
        {"5.", "number", "5.0"},
        {"1e3", "number", "1000.0"},
        {".", "number", "\".\""},
        {"1e", "number", "\"1e\""},
        {"TRUE", "boolean", "true"},
        {"False", "boolean", "false"},
        {" true", "boolean", "\" true\""},
        {"[1, 2]", "array", "[1,2]"},
        {"{\"a\":1}", "object", "{\"a\":1}"},
        {"{x", "object", "\"{x\""},
        {"42", "string", "\"42\""},
        {"42", "file", "\"42\""},
    };
    for (const auto& c : cases) {
        // Compared in written form, which tells 5 from 5.0: "+5" gives the first and "5." the
        // second.
        EXPECT_EQ(writeJson(docsexport::castExample(QString::fromUtf8(c.text), QString::fromUtf8(c.type))),
                  c.json)
            << c.text << " as " << c.type;
    }
}

// Letters and digits of the Latin alphabet are kept, and other characters only separate words.
// Words start with a capital and inner capitals stay, so "camelCase" becomes CamelCaseObject. When
// nothing usable is left the name is a bare "Field", without the Object ending.
TEST(ExportExamples, ComponentBaseNameTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"user_profile", "UserProfileObject"},
        {"items", "ItemsObject"},
        {"2fa code", "2faCodeObject"},
        {"пользователь", "Field"},
        {"", "Field"},
        {"  a--b  ", "ABObject"},
        {"camelCase", "CamelCaseObject"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(docsexport::componentBaseName(QString::fromUtf8(name)), QString::fromUtf8(expected))
            << name;
    }
}

// Each document as it is streamed: nothing reaches the sink of a build that fails.
struct Streamed {
    std::string text;
    // Counts the sink's calls, which shows whether anything got out before a failure.
    int pieces = 0;
};

// Runs one of the export's write functions against a sink that collects the text. A failure is
// checked and then passed on, so callers can use this inside EXPECT_THROW.
template <typename Write> Streamed streamWith(const ApiDocumentationProject& project, Write write) {
    Streamed out;
    JsonStreamWriter writer(
        [&out](std::string_view piece) {
            out.text += piece;
            ++out.pieces;
            return true;
        },
        JsonStyle::Indented);
    try {
        write(project, writer);
        EXPECT_TRUE(writer.finish());
    } catch (...) {
        // Finishing comes before the check of the pieces, so that output held back until the end
        // would be counted too.
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(out.pieces, 0);
        // Without this the caller's EXPECT_THROW would see a normal return.
        throw;
    }
    return out;
}

Streamed streamOpenApi(const ApiDocumentationProject& project) {
    return streamWith(project, [](const auto& p, JsonStreamWriter& w) {
        ApiDocsExportService::writeOpenApiDocument(p, w);
    });
}

Streamed streamPostman(const ApiDocumentationProject& project) {
    return streamWith(project, [](const auto& p, JsonStreamWriter& w) {
        ApiDocsExportService::writePostmanCollection(p, w);
    });
}

// An example cast to a non-finite number fails the build before its first byte (the
// command-line tool streams the document), wherever the example is.
TEST(ExportFailures, NonFiniteExamplesFailTheBuild) {
    // JSON has no notation for NaN or infinity. 1e400 looks like an ordinary number but exceeds
    // the largest double, about 1.8e308, and so becomes infinite. The last case hides the value in
    // an array item inside an object.
    const char* cases[] = {
        R"({"bodyMode": "json", "bodyFields": [{"name": "n", "type": "number", "example": "NaN"}]})",
        R"({"bodyMode": "json", "bodyFields": [{"name": "n", "type": "number", "example": "-Infinity"}]})",
        R"({"bodyMode": "json", "bodyFields": [{"name": "n", "type": "number", "example": "1e400"}]})",
        R"({"bodyMode": "json", "bodyFields": [{"name": "o", "type": "object", "children": [
            {"name": "n", "isArray": true, "arrayItemType": "number", "arrayItemExample": "NaN"}]}]})",
    };
    for (const char* request : cases) {
        // Many requests before it, so that the document would have run to several pieces.
        std::string requests;
        // 400 descriptions of 300 characters put at least 120,000 characters ahead of the bad
        // example, which is the last request.
        for (int i = 0; i < 400; ++i) {
            requests += R"({"method": "POST", "path": "/fine/)" + std::to_string(i) +
                        R"(", "description": ")" + std::string(300, 'd') + R"("},)";
        }
        const std::string text = R"({"requests": [)" + requests + request + "]}";
        const auto project = projectFrom(text.c_str());
        // Both formats are tried in both ways, as a whole string and streamed, because they must
        // fail alike.
        EXPECT_THROW(ApiDocsExportService::buildPostmanCollection(project), JsonWriteError) << request;
        EXPECT_THROW(streamPostman(project), JsonWriteError) << request;
        EXPECT_THROW(ApiDocsExportService::buildOpenApiDocument(project), JsonWriteError) << request;
        EXPECT_THROW(streamOpenApi(project), JsonWriteError) << request;
    }
}

// Streamed in pieces, a document is the text the tree writer makes of it (what the export wrote
// when it built the whole tree first): here for the golden projects and for a path of 300,000
// segments, whose segments are listed one by one.
TEST(ExportStreaming, DocumentsInPiecesAreTheTreeWritersText) {
    QString path;
    for (int i = 0; i < 300000; ++i) {
        // Every thousandth segment, starting with index 7, is a placeholder: 300 of the 300,000.
        path += i % 1000 == 7 ? QStringLiteral("/{id}") : QStringLiteral("/x");
    }
    const std::string longPath = R"({"baseUrl": "https://h.test", "requests": [{"path": ")" +
                                 path.toStdString() +
                                 R"(", "pathParams": [{"name": "id"}], "queryParams": [{"name": "q"}]}]})";
    const ApiDocumentationProject projects[] = {
        projectFromFixture(QStringLiteral("api_docs/project_full.json")),
        projectFromFixture(QStringLiteral("exchange/project_edges.json")),
        projectFrom(longPath.c_str()),
    };
    for (const auto& project : projects) {
        const Streamed postman = streamPostman(project);
        // Two comparisons per format: the streamed text equals the one returned whole, and parsing
        // it and writing the tree again changes nothing.
        EXPECT_EQ(postman.text, ApiDocsExportService::postmanCollectionUtf8(project));
        EXPECT_EQ(postman.text, writeJson(parseJson(postman.text), JsonStyle::Indented));
        const Streamed openApi = streamOpenApi(project);
        EXPECT_EQ(openApi.text, ApiDocsExportService::openApiDocumentUtf8(project));
        EXPECT_EQ(openApi.text, writeJson(parseJson(openApi.text), JsonStyle::Indented));
    }
    // The first "item" is the folder, the second the request in it.
    const Json url = parseJson(streamPostman(projects[2]).text)["item"][0]["item"][0]["request"]["url"];
    ASSERT_EQ(url["path"].size(), 300000u);
    // The declared path parameter turns {id} into :id at index 7, and the segment after it is
    // untouched.
    EXPECT_EQ(url["path"][7], ":id");
    EXPECT_EQ(url["path"][8], "x");
    // The base URL variable has 11 characters, the 300 placeholders shrink by one each, and "?q="
    // adds 3. The path has 300 * 5 + 299,700 * 2 = 600,900 characters, so the result is 600,614.
    EXPECT_EQ(url["raw"].get<std::string>().size(), 11 + path.size() - 300 + 3);
}

// Unlike the OpenAPI document, the collection writes its empty members out: an empty description,
// a null "auth" and an empty item list.
TEST(PostmanExport, EmptyProject) {
    const Json doc =
        jsonOf(ApiDocsExportService::buildPostmanCollection(projectFrom(R"({"id": "p1", "name": "P"})")));
    EXPECT_EQ(writeJson(doc),
              R"({"info":{"name":"P","_postman_id":"p1","schema":")" +
                  ApiDocsExportService::kPostmanSchemaId.toStdString() +
                  R"(","description":""},"variable":[{"key":"baseUrl","value":"","type":"string"}],)"
                  R"("auth":null,"item":[]})");
}

// In a collection a request without "auth" inherits from its parent. A request with its own "none"
// must therefore say noauth when the project has auth, or it would silently get the project's. The
// same goes for a type that has no counterpart here, such as digest. With useProjectAuth set, the
// request's own settings are ignored and the member is absent.
TEST(PostmanExport, OwnNoAuthIsExplicitWhereTheCollectionHasAuth) {
    struct Case {
        const char* projectAuth;
        const char* requestAuth;
        bool useProjectAuth;
        const char* expected; // compact "auth" of the request, or nullptr when absent
    };
    const Case cases[] = {
        {"bearer", "none", false, R"({"type":"noauth"})"},
        {"bearer", "digest", false, R"({"type":"noauth"})"},
        {"none", "none", false, nullptr},
        {"none", "digest", false, "null"},
        {"bearer", "basic", true, nullptr},
        {"none", "basic", false,
         R"({"type":"basic","basic":[{"key":"username","value":"","type":"string"},{"key":"password","value":"","type":"string"}]})"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"authConfig": {"type": ")") + c.projectAuth +
                                 R"("}, "requests": [{"useProjectAuth": )" +
                                 (c.useProjectAuth ? "true" : "false") + R"(, "authConfig": {"type": ")" +
                                 c.requestAuth + R"("}}]})";
        const Json doc = jsonOf(ApiDocsExportService::buildPostmanCollection(projectFrom(text.c_str())));
        const Json& request = doc["item"][0]["item"][0]["request"];
        // An absent member and a null one are different results: nullptr in the table means
        // absent, the text "null" means written as null.
        if (c.expected == nullptr) {
            EXPECT_FALSE(request.contains("auth")) << text;
        } else {
            EXPECT_EQ(writeJson(request["auth"]), c.expected) << text;
        }
    }
}

// Only a whole segment whose name is a declared path parameter becomes a variable: {id} turns into
// :id, while x{id} stays, and so does an undeclared {id}.
TEST(PostmanExport, UrlsUsePostmanPathVariables) {
    struct Case {
        const char* request;
        const char* raw;
        Json path;
    };
    // The raw URL keeps doubled and trailing slashes, but the segment list drops the empty parts:
    // "users//{id}/" lists two segments. A query parameter without an example still shows up, as
    // "page=".
    const Case cases[] = {
        {R"({"path": ""})", "{{baseUrl}}/", Json::array()},
        {R"({"path": "users//{id}/"})", "{{baseUrl}}/users//{id}/", Json::array({"users", "{id}"})},
        {R"({"path": "/users/{id}/x{id}", "pathParams": [{"name": "id"}]})", "{{baseUrl}}/users/:id/x{id}",
         Json::array({"users", ":id", "x{id}"})},
        {R"({"path": "/a", "queryParams": [{"name": "page"}, {"name": "size", "example": "10"}]})",
         "{{baseUrl}}/a?page=&size=10", Json::array({"a"})},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"requests": [)") + c.request + "]}";
        const Json url = jsonOf(ApiDocsExportService::buildPostmanCollection(
            projectFrom(text.c_str())))["item"][0]["item"][0]["request"]["url"];
        EXPECT_EQ(url["raw"], c.raw) << c.request;
        EXPECT_EQ(url["path"], c.path) << c.request;
    }
}

// "B" appears first and gathers requests 1 and 3. The empty group gets a folder of its own, and "
// B " is not trimmed, so it stays apart from "B". The collection "Z" has no requests and gets no
// folder.
TEST(PostmanExport, FoldersFollowFirstAppearanceAndKeepNamesAsStored) {
    const Json doc = jsonOf(ApiDocsExportService::buildPostmanCollection(projectFrom(R"({
        "collections": ["Z"], "requests": [{"group": "B", "name": "1"}, {"group": "", "name": "2"},
        {"group": "B", "name": "3"}, {"group": " B ", "name": "4"}]})")));
    std::vector<std::pair<std::string, size_t>> folders;
    for (const auto& folder : doc["item"]) {
        folders.emplace_back(folder["name"].get<std::string>(), folder["item"].size());
    }
    EXPECT_EQ(folders, (std::vector<std::pair<std::string, size_t>>{{"B", 2}, {"", 1}, {" B ", 1}}));
}

} // namespace
