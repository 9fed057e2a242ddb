// The sync client against the local service over real HTTP.

#include "services/sync/sync_api.h"
#include "support/event_loop.h"
#include "sync_test_env.h"

#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// The service is shared by the suite, while each test signs in as a new user with its own client.
// That is why a test can expect an empty project list at its start.
class SyncApiTest : public ::testing::Test {
protected:
    static void TearDownTestSuite() { s_service.stop(); }
    void SetUp() override {
        // Checked before the service is used below. A fatal failure in SetUp also keeps the test
        // body from running.
        ASSERT_TRUE(s_service.ready());
        m_login = QStringLiteral("user-%1").arg(++s_users);
        m_token = mintSyncToken(*s_service, m_login);
        ASSERT_FALSE(m_token.isEmpty());
        m_api = makeSyncApi(m_network, *s_service, {QStringLiteral("sess-1"), m_token});
    }

    // Needs at least one request to have been made, as it takes the last element of the list.
    Json lastRequest() { return s_service->requests().back(); }
    // Gives the last recorded body as the raw text that was sent, so that a test can compare it
    // exactly; a record without a body gives an empty text.
    std::string lastBody() {
        return s_service->get(QStringLiteral("/__test/sync-bodies"))
            .json()["bodies"]
            .back()
            .value("body", "");
    }

    static inline SharedDevService s_service;
    static inline int s_users = 0;
    // Declared before the client, so it is destroyed after it: the client is built on this network
    // manager.
    QNetworkAccessManager m_network;
    QString m_login;
    QString m_token;
    std::unique_ptr<SyncApi> m_api;
};

TEST_F(SyncApiTest, StoresListsReadsAndDeletesAProject) {
    const QString id = QStringLiteral("p1");
    const QString hash(64, u'a');
    EXPECT_TRUE(runTask(m_api->listProjects()).isEmpty());
    // For a project that does not exist, the three readers give no value instead of throwing.
    EXPECT_FALSE(runTask(m_api->getProject(id)).has_value());
    EXPECT_FALSE(runTask(m_api->getManifest(id)).has_value());
    EXPECT_FALSE(runTask(m_api->getObject(id, hash)).has_value());

    runTask(m_api->putObject(id, hash, QStringLiteral("object-envelope")));
    // The base revision is the one the caller believes is stored, with 0 for a project that has no
    // manifest yet. The service answers with the next one, 1.
    const CloudProjectRef first =
        runTask(m_api->putManifest(id, 0, QStringLiteral("manifest-1"), QStringList{hash}));
    EXPECT_EQ(first, (CloudProjectRef{id, 1}));
    // Compares the text itself, so the names, their order and the absence of spaces are all fixed,
    // as is the number written without quotes.
    EXPECT_EQ(lastBody(), R"({"envelope":"manifest-1","baseRevision":0,"keepObjects":[")" +
                              hash.toStdString() + R"("]})");

    const auto list = runTask(m_api->listProjects());
    EXPECT_EQ(list, (QList<CloudProjectRef>{{id, 1}}));
    EXPECT_EQ(runTask(m_api->getProject(id)), (CloudProjectRef{id, 1}));
    const auto manifest = runTask(m_api->getManifest(id));
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->ref, (CloudProjectRef{id, 1}));
    EXPECT_EQ(manifest->envelope, QStringLiteral("manifest-1"));
    EXPECT_EQ(runTask(m_api->getObject(id, hash)), QStringLiteral("object-envelope"));

    try {
        // The project is at revision 1 by now, so base 0 is out of date. The exception carries the
        // service's revision, which the caller needs in order to catch up.
        runTask(m_api->putManifest(id, 0, QStringLiteral("stale"), {}));
        ADD_FAILURE() << "a stale base revision was accepted";
    } catch (const SyncConflictException& e) {
        EXPECT_EQ(e.revision(), 1);
        EXPECT_EQ(e.text(), QStringLiteral("На сервере более новая версия (ревизия 1)"));
    }
    // Base 1 matches, so the revision becomes 2. The empty list of objects to keep makes the
    // service drop the one stored above.
    EXPECT_EQ(runTask(m_api->putManifest(id, 1, QStringLiteral("manifest-2"), {})).revision, 2);
    EXPECT_FALSE(runTask(m_api->getObject(id, hash)).has_value()) << "objects not kept are dropped";

    runTask(m_api->deleteProject(id));
    EXPECT_FALSE(runTask(m_api->getProject(id)).has_value());
    EXPECT_TRUE(runTask(m_api->listProjects()).isEmpty());
}

TEST_F(SyncApiTest, SendsTheServiceHeadersOnlyWhenStored) {
    runTask(m_api->listProjects());
    Json headers = lastRequest()["headers"];
    EXPECT_EQ(headers.value("content-type", ""), "application/json");
    EXPECT_EQ(headers.value("accept", ""), "application/json");
    EXPECT_EQ(headers.value("cookie", ""), "sessionId=sess-1");
    EXPECT_EQ(headers.value("authorization", ""), "Bearer " + m_token.toStdString());

    // Empty credentials: the client must leave out the cookie and authorization headers
    // altogether, not send them with empty values.
    auto anonymous = makeSyncApi(m_network, *s_service, {});
    try {
        runTask(anonymous->listProjects());
        ADD_FAILURE() << "listed without a token";
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Сессия истекла"));
        EXPECT_EQ(e.statusCode(), 401);
    }
    // The refused request is recorded too, so its headers can be examined.
    headers = lastRequest()["headers"];
    EXPECT_EQ(headers.value("content-type", ""), "application/json");
    EXPECT_EQ(headers.value("accept", ""), "application/json");
    EXPECT_FALSE(headers.contains("cookie"));
    EXPECT_FALSE(headers.contains("authorization"));
}

TEST_F(SyncApiTest, ProjectIdsAreOnePathSegment) {
    const QString hash(64, u'b');
    // These ids hold characters with a meaning in URLs: separators, a percent sign that already
    // looks like an escape, dots, a space and non-Latin letters.
    const QString ids[] = {QStringLiteral("a/b?c#d %25 ../x"), QStringLiteral("проект 1"),
                           QStringLiteral("..."), QStringLiteral("a+b&c=d")};
    for (const QString& id : ids) {
        runTask(m_api->putObject(id, hash, QStringLiteral("o")));
        runTask(m_api->putManifest(id, 0, QStringLiteral("m"), {hash}));
        EXPECT_EQ(runTask(m_api->getObject(id, hash)), QStringLiteral("o")) << id.toStdString();
        const std::string path = lastRequest().value("path", "");
        EXPECT_TRUE(path.starts_with("/sync/projects/")) << path;
        // The path of an object has five slashes of its own. The first id contains two more, and
        // if they or its question mark were sent unescaped, the count would differ.
        EXPECT_EQ(std::count(path.begin(), path.end(), '/'), 5) << path;
    }
    QStringList listed;
    for (const auto& ref : runTask(m_api->listProjects())) {
        listed << ref.projectId;
    }
    // The ids must come back character for character and in the order they were stored, which
    // shows that they were escaped once and decoded once.
    EXPECT_EQ(listed, QStringList(std::begin(ids), std::end(ids)));
    for (const QString& id : ids) {
        runTask(m_api->deleteProject(id));
    }
    EXPECT_TRUE(runTask(m_api->listProjects()).isEmpty());

    const int before = static_cast<int>(s_service->requests().size());
    // An empty segment, "." and ".." cannot be protected by escaping, since URL handling may drop
    // or resolve dot segments and so lead to another address. Three dots have no such meaning and
    // are accepted above. The same rule holds for the object hash.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(runTask(m_api->deleteProject(bad)), SyncApiException) << bad.toStdString();
        EXPECT_THROW(runTask(m_api->getObject(QStringLiteral("p"), bad)), SyncApiException);
    }
    // An unchanged count shows that the client refused these values itself, before any request.
    EXPECT_EQ(static_cast<int>(s_service->requests().size()), before) << "nothing was sent";
}

enum class Op { List, GetProject, GetManifest, GetObject, PutManifest, PutObject, Delete };

// The result of one call in a form that can be compared, whether it returned or threw. Fields that
// do not apply to the kind keep their defaults.
struct Outcome {
    std::string kind; // value, none, api, conflict, format, network
    QString message = {};
    // Set only for the api kind; the other kinds carry no status.
    std::optional<int> status = {};
    // Stays -1 unless there was a conflict, so it cannot be mistaken for the revision 0 of a
    // conflict answer that names none.
    std::int64_t revision = -1;
};

// Runs one operation with fixed arguments and turns its return or its exception into an Outcome.
// Readers report "none" for an empty optional, and the other operations report "value" when they
// simply finish. An exception of another type is not caught and fails the test.
Outcome perform(SyncApi& api, Op op) {
    const QString id = QStringLiteral("p");
    const QString hash(64, u'c');
    try {
        switch (op) {
        case Op::List:
            runTask(api.listProjects());
            return {"value"};
        case Op::GetProject:
            return {runTask(api.getProject(id)) ? "value" : "none"};
        case Op::GetManifest:
            return {runTask(api.getManifest(id)) ? "value" : "none"};
        case Op::GetObject:
            return {runTask(api.getObject(id, hash)) ? "value" : "none"};
        case Op::PutManifest:
            runTask(api.putManifest(id, 0, QStringLiteral("e"), {}));
            return {"value"};
        case Op::PutObject:
            runTask(api.putObject(id, hash, QStringLiteral("e")));
            return {"value"};
        case Op::Delete:
            runTask(api.deleteProject(id));
            return {"value"};
        }
    } catch (const SyncConflictException& e) {
        return {"conflict", e.text(), std::nullopt, e.revision()};
    } catch (const SyncApiException& e) {
        return {"api", e.text(), e.statusCode()};
    } catch (const SyncFormatError& e) {
        return {"format", e.text()};
    } catch (const SyncNetworkError& e) {
        return {"network", e.text()};
    }
    // Reached only for a value outside the switch; no row expects "?", so it would show up as a
    // mismatch.
    return {"?"};
}

constexpr Op kAllOps[] = {Op::List,        Op::GetProject, Op::GetManifest, Op::GetObject,
                          Op::PutManifest, Op::PutObject,  Op::Delete};
// Split by how a 404 is understood: for these three it means that there is no such record, for the
// others below it is an error.
constexpr Op kReaders[] = {Op::GetProject, Op::GetManifest, Op::GetObject};
constexpr Op kOthers[] = {Op::List, Op::PutManifest, Op::PutObject, Op::Delete};

TEST_F(SyncApiTest, MapsStatusesBeforeLookingAtTheBody) {
    // The three bytes before the closing tag are not valid UTF-8. With an error status this must
    // not turn into a format error, because the status decides first.
    const QByteArray latin1Page = "<html>Fehler: \xe4\xf6\xfc</html>";
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        // The row is run once for each of these operations, and all of them must give the same
        // outcome.
        std::vector<Op> ops;
        Outcome expected;
    };
    const QString sessionOver = QStringLiteral("Сессия истекла");
    // For errors the message comes from "msg" if it has visible text, and otherwise from the
    // status: 503 with two spaces gives the general text with 503 in it. A 401 ignores the body. A
    // conflict takes its revision from the body, cut to a whole number, so 7.9 gives 7 and an
    // empty body gives 0. An empty 200 is enough for most operations, but putManifest has to
    // return a revision and reports a format error.
    const std::vector<Row> rows = {
        {"401 with a message",
         401,
         R"({"msg":"Нет доступа"})",
         {std::begin(kAllOps), std::end(kAllOps)},
         {"api", sessionOver, 401}},
        {"401 with a non-UTF-8 page",
         401,
         latin1Page,
         {std::begin(kAllOps), std::end(kAllOps)},
         {"api", sessionOver, 401}},
        {"404 to a reader", 404, R"({"msg":"Нет"})", {std::begin(kReaders), std::end(kReaders)}, {"none"}},
        {"404 to the others",
         404,
         R"({"msg":"Нет"})",
         {std::begin(kOthers), std::end(kOthers)},
         {"api", QStringLiteral("Нет"), 404}},
        {"404 without a body",
         404,
         "",
         {Op::List, Op::Delete},
         {"api", QStringLiteral("Ошибка синхронизации (404)"), 404}},
        {"409 without a body",
         409,
         "",
         {Op::PutManifest},
         {"conflict", QStringLiteral("На сервере более новая версия (ревизия 0)"), std::nullopt, 0}},
        {"409 with a revision",
         409,
         R"({"revision":7})",
         {Op::PutManifest},
         {"conflict", QStringLiteral("На сервере более новая версия (ревизия 7)"), std::nullopt, 7}},
        {"409 with a fraction",
         409,
         R"({"revision":7.9})",
         {Op::PutManifest},
         {"conflict", QStringLiteral("На сервере более новая версия (ревизия 7)"), std::nullopt, 7}},
        {"500 with a message",
         500,
         R"({"msg":"Хранилище недоступно"})",
         {Op::List, Op::GetObject},
         {"api", QStringLiteral("Хранилище недоступно"), 500}},
        {"502 with an HTML page",
         502,
         "<html><body>Bad gateway</body></html>",
         {Op::List, Op::GetProject},
         {"api", QStringLiteral("Ошибка синхронизации (502)"), 502}},
        {"502 with a non-UTF-8 page",
         502,
         latin1Page,
         {Op::GetManifest},
         {"api", QStringLiteral("Ошибка синхронизации (502)"), 502}},
        {"503 with a blank message",
         503,
         R"({"msg":"  "})",
         {Op::PutObject},
         {"api", QStringLiteral("Ошибка синхронизации (503)"), 503}},
        {"403 is an ordinary failure",
         403,
         R"({"msg":"Запрещено"})",
         {Op::Delete},
         {"api", QStringLiteral("Запрещено"), 403}},
        {"200 with an empty body", 200, "", {Op::List, Op::PutObject, Op::Delete}, {"value"}},
        {"200 with an empty body to a reader", 200, "", {std::begin(kReaders), std::end(kReaders)}, {"none"}},
        {"200 with an empty body to putManifest",
         200,
         "",
         {Op::PutManifest},
         {"format", QStringLiteral("Некорректный ответ сервера синхронизации")}},
        {"200 with a non-UTF-8 body",
         200,
         "{\"projects\":[\"\xff\"]}",
         {Op::List},
         {"format", QStringLiteral("Некорректный ответ сервера синхронизации")}},
        {"200 with an array", 200, "[1,2]", {Op::GetProject}, {"none"}},
    };
    for (const Row& row : rows) {
        for (const Op op : row.ops) {
            // The answer is set again before each operation, so no operation depends on what the
            // one before it left behind.
            cannedSyncAnswer(*s_service, row.status, row.body);
            const Outcome got = perform(*m_api, op);
            // Rows and operations share the checks below, so the text names both; the operation
            // appears as its position in Op, counted from 0.
            const auto where = std::string(row.name) + ", operation " + std::to_string(static_cast<int>(op));
            EXPECT_EQ(got.kind, row.expected.kind) << where << ": " << got.message.toStdString();
            EXPECT_EQ(got.message, row.expected.message) << where;
            EXPECT_EQ(got.status, row.expected.status) << where;
            if (row.expected.kind == "conflict") {
                EXPECT_EQ(got.revision, row.expected.revision) << where;
            }
        }
    }
}

TEST_F(SyncApiTest, ReadsRecordsTolerantly) {
    // A numeric id is turned into text and 3.0 is taken as 3; fields the client does not use, such
    // as size, do no harm.
    cannedSyncAnswer(*s_service, 200,
                     R"({"project":{"projectId":42,"revision":3.0,"size":9,"updatedAt":"x"}})");
    EXPECT_EQ(runTask(m_api->getProject(QStringLiteral("42"))), (CloudProjectRef{QStringLiteral("42"), 3}));
    cannedSyncAnswer(
        *s_service, 200,
        R"({"projects":[{"projectId":"a","revision":"7"},5,{"revision":2},{"projectId":null}]})");
    // Four entries go in and three come out: the 5 is no object and is skipped. A revision given
    // as the text "7" is not converted and counts as 0, and a missing or null id becomes an empty
    // one.
    EXPECT_EQ(runTask(m_api->listProjects()),
              (QList<CloudProjectRef>{{QStringLiteral("a"), 0}, {QString(), 2}, {QString(), 0}}));
    cannedSyncAnswer(*s_service, 200, R"({"project":{"projectId":"m","revision":1}})");
    const auto manifest = runTask(m_api->getManifest(QStringLiteral("m")));
    ASSERT_TRUE(manifest.has_value());
    // A manifest without an envelope is still a manifest, with an empty text. An object without
    // one, below, counts as absent.
    EXPECT_EQ(manifest->envelope, QString());
    cannedSyncAnswer(*s_service, 200, R"({"object":{"hash":"h"}})");
    EXPECT_FALSE(runTask(m_api->getObject(QStringLiteral("m"), QStringLiteral("h"))).has_value());
}

TEST_F(SyncApiTest, LimitsTheWaitForTheHeadButNotForTheBody) {
    auto quick = makeSyncApi(m_network, *s_service, {QString(), m_token}, 400ms);
    // The head comes after 3000 ms, far beyond the client's limit of 400 ms.
    cannedSyncAnswer(*s_service, 200, R"({"projects":[]})", {{"headDelayMs", 3000}});
    QElapsedTimer timer;
    timer.start();
    const Outcome late = perform(*quick, Op::List);
    EXPECT_EQ(late.kind, "network");
    // Less than the delay of 3000 ms, so the call ended because of the limit and not because the
    // answer arrived. The margin above 400 ms allows for a slow machine.
    EXPECT_LT(timer.elapsed(), 2500);

    cannedSyncAnswer(*s_service, 200, R"({"projects":[{"projectId":"slow","revision":4}]})",
                     {{"bodyDelayMs", 1200}});
    timer.restart();
    // The body takes 1200 ms, three times the limit, and the answer is still read in full: once
    // the head is there, the limit no longer applies.
    EXPECT_EQ(runTask(quick->listProjects()), (QList<CloudProjectRef>{{QStringLiteral("slow"), 4}}));
    // Makes sure that the body really was delayed; without the wait, the check above would prove
    // nothing.
    EXPECT_GE(timer.elapsed(), 1000);
}

TEST_F(SyncApiTest, ConnectionFailuresAreNetworkErrors) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening for a moment yields a port that was free. After the close nothing accepts
    // connections there, so the request fails without an HTTP status and has to be reported as a
    // network error.
    const quint16 port = closed.serverPort();
    closed.close();
    SyncApi api(m_network, QStringLiteral("http://127.0.0.1:%1").arg(port), fixedCredentials({}), 2000ms);
    EXPECT_EQ(perform(api, Op::List).kind, "network");
}

} // namespace
