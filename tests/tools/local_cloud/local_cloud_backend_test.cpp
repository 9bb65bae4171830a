/*
 * Checks the local cloud backend by handing it requests and comparing status, body and stored
 * rows. Most tests build a Backend over a SQLite file in a temporary directory, sign a user up and
 * pass the access token on as the bearer of later calls. A second Backend over the same file
 * stands for a restart, because it can know only what the first one stored. The tests about write
 * cost put a SqliteWriteMeter on the file and reset it right before the writes they measure. One
 * test goes through a real socket server instead, since it depends on how the event loop groups
 * requests.
 */
#include "tools/local_cloud/local_cloud_backend.h"

#include "fakes/manual_clock.h"
#include "fakes/sqlite_write_meter.h"
#include "tools/local_cloud/ai_insights_function.h"
#include "tools/local_cloud/local_cloud_store.h"
#include "tools/local_cloud/local_http_server.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace local_cloud_backend_test {

namespace {

using Json = nlohmann::ordered_json;

// Given to each backend here as its key and sent by the helpers as the apikey header. It
// identifies the application, not a user: a call that carries nothing else counts as not signed
// in.
const QString kKey = QStringLiteral("sb_publishable_local-test");

// The local backend as the run command starts it, over a data file that outlives it.
struct Backend {
    // Shared with the backend, so a test that advances it moves the backend's time too. Expiry can
    // be tested this way without waiting.
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<LocalCloudBackend> backend;

    // The argument is moved into the member first, so the body has to use clock: time is null by
    // then. Row ownership is switched on here, and the tests of one user reaching for another's
    // rows depend on it.
    Backend(const QString& file, std::shared_ptr<ManualClock> time) : clock(std::move(time)) {
        backend = std::make_unique<LocalCloudBackend>(clock, kKey, std::make_shared<LocalCloudStore>(file));
        backend->tables().enforceRowOwnership(true);
        backend->onFunction(QStringLiteral("generate-ai-insights"), aiInsightsFunction(backend->tables()));
    }

    // A null body sends no body at all, and an empty bearer leaves the Authorization header out.
    // The request goes straight to handle(), without a socket, so the reply is there when the call
    // returns.
    CloudReply call(const QByteArray& method, const QByteArray& target, const Json& body = nullptr,
                    const std::string& bearer = {}) {
        CloudRequest request = CloudRequest::to(method, target);
        request.headers = {{"apikey", kKey.toUtf8()}, {"Content-Type", "application/json"}};
        if (!bearer.empty())
            request.headers.emplace_back("Authorization", QByteArray("Bearer ") + bearer.c_str());
        // Only null means no body. An empty array or object is still sent, as its JSON text.
        if (!body.is_null())
            request.body = QByteArray::fromStdString(body.dump());
        return backend->handle(request);
    }
    // Parsing throws on text that is not JSON, an empty body included, so use it on replies that
    // are expected to carry one.
    static Json json(const CloudReply& reply) { return Json::parse(reply.body.toStdString()); }

    // Signs up (or in) and gives the session.
    Json session(const std::string& email, const std::string& password = "Secret-123") {
        // A sign-up answered with anything but 200 falls through to a password sign-in. A test can
        // therefore ask for the same user's session again after the account exists, provided the
        // password is the same.
        CloudReply reply = call("POST", "/auth/v1/signup", {{"email", email}, {"password", password}});
        if (reply.status != 200)
            reply = call("POST", "/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
        // EXPECT records a failure but does not stop, so the reply is parsed below even then.
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        return json(reply);
    }
};

// 3,000 of ada's hourly blocks in a fresh file, metered from before the store opens it: a table that a
// one-row write must not rewrite.
struct ManyBlocks {
    // Big enough that rewriting the whole table stands out clearly from writing one row.
    static constexpr int kCount = 3000;
    static constexpr const char* kUpsert = "/rest/v1/hourly_category_aggregates?on_conflict=id";

    // The members below initialise one another in this order: the directory gives the path, the
    // path opens the meter and the backend, and the backend's session gives token and id. Moving
    // one up would read a member that is not constructed yet. Destruction runs backwards, so the
    // backend is gone before the directory is removed.
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("cloud.sqlite"));
    SqliteWriteMeter meter{file};
    Backend b{file, std::make_shared<ManualClock>()};
    Json ada = b.session("ada@example.com");
    std::string token = ada["access_token"];
    std::string id = ada["user"]["id"];

    // The id makes each block distinct, since all of them share one hour. Categories run from 1 to
    // 9: block 1500 gets 1 + 1500 % 9 = 7. The same i with other seconds is the same row with a
    // new duration, which is what upsertOne relies on.
    Json block(int i, int seconds) const {
        return Json{{"id", "a" + std::to_string(i)}, {"user_id", id},           {"category_id", 1 + i % 9},
                    {"hour", "2026-03-02T09:00:00.000Z"}, {"duration_seconds", seconds}, {"switch_count", 0}};
    }
    // Stores all of them, each of 300 s; the answer's status.
    int store() {
        // All rows go in one request, so filling the table is a single write from the caller's
        // side.
        Json rows = Json::array();
        for (int i = 0; i < kCount; ++i)
            rows.push_back(block(i, 300));
        return b.call("POST", kUpsert, rows, token).status;
    }
    // Block i upserted alone, as a hand-over sends it (merged, no rows answered); the answer's status.
    int upsertOne(int i, int seconds) {
        // Built by hand because Backend::call has no way to add the Prefer header. Without
        // merge-duplicates an id that is already stored would be refused as a conflict instead of
        // updated.
        CloudRequest request = CloudRequest::to("POST", kUpsert);
        request.headers = {{"apikey", kKey.toUtf8()},
                           {"Authorization", QByteArray("Bearer ") + token.c_str()},
                           {"Prefer", "resolution=merge-duplicates,return=minimal"}};
        // Wrapped in an array of one, the same form that store() sends.
        request.body = QByteArray::fromStdString(Json::array({block(i, seconds)}).dump());
        return b.backend->handle(request).status;
    }
};

// One account is created, then a table of refused requests is run against it. Nothing in the table
// may change the account, since the last check signs in to it with the first password.
TEST(LocalCloudBackend, AccountsAnswerAsTheHostedServiceDoes) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")), std::make_shared<ManualClock>());
    // Kept in a variable because the duplicate case below must repeat exactly this body.
    const Json signup = {{"email", "ada@example.com"}, {"password", "Secret-123"}};
    const CloudReply created = b.call("POST", "/auth/v1/signup", signup);
    ASSERT_EQ(created.status, 200);
    EXPECT_EQ(Backend::json(created)["user"]["email"], "ada@example.com");

    // Each case gives the request and the refusal expected for it. The wrong password and the
    // unknown account expect the same status and code, so a sign-in reply does not tell the two
    // apart.
    const struct {
        const char* name;
        QByteArray target;
        Json body;
        int status;
        const char* errorCode;
    } refused[] = {
        {"duplicate sign-up", "/auth/v1/signup", signup, 422, "user_already_exists"},
        {"weak password", "/auth/v1/signup", {{"email", "bob@example.com"}, {"password", "123"}}, 422, "weak_password"},
        {"wrong password", "/auth/v1/token?grant_type=password",
         {{"email", "ada@example.com"}, {"password", "Secret-124"}}, 400, "invalid_credentials"},
        {"unknown account", "/auth/v1/token?grant_type=password",
         {{"email", "eve@example.com"}, {"password", "Secret-123"}}, 400, "invalid_credentials"},
        {"unknown refresh token", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "nope"}}, 400,
         "refresh_token_not_found"},
    };
    for (const auto& c : refused) {
        // Names the case in a failure message, as the checks in the loop share the same lines for
        // all of them.
        SCOPED_TRACE(c.name);
        const CloudReply reply = b.call("POST", c.target, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(Backend::json(reply)["error_code"], c.errorCode);
    }
    // The address is matched without regard to letter case: the account was made in lower case and
    // is found by ADA. The password is the one from the sign-up.
    EXPECT_EQ(b.call("POST", "/auth/v1/token?grant_type=password", {{"email", "ADA@example.com"}, {"password", "Secret-123"}})
                  .status,
              200);
}

// The first backend lives in an inner scope and is destroyed before the second opens the file, so
// whatever the second one knows was read from disk.
TEST(LocalCloudBackend, AccountsSessionsAndRowsSurviveARestartAndNoSecretIsKeptInTheClear) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cloud.sqlite"));
    // Both backends use the same clock, so no time passes between them and the access token cannot
    // run out on the way.
    auto clock = std::make_shared<ManualClock>();
    std::string access;
    std::string refresh;
    std::string userId;
    {
        Backend b(file, clock);
        const Json session = b.session("ada@example.com");
        access = session["access_token"];
        refresh = session["refresh_token"];
        userId = session["user"]["id"];
        // The row carries the user's own id, as row ownership refuses one that names somebody
        // else.
        ASSERT_EQ(b.call("POST", "/rest/v1/tasks", {{"id", "t1"}, {"user_id", userId}, {"title", "Plan"}}, access).status,
                  201);
    }
    Backend again(file, clock);
    const CloudReply user = again.call("GET", "/auth/v1/user", nullptr, access);
    ASSERT_EQ(user.status, 200) << "the access token still holds";
    EXPECT_EQ(Backend::json(user)["id"], userId);
    // Only two columns are asked for, so the answer can be compared whole without knowing the user
    // id.
    const CloudReply rows = again.call("GET", "/rest/v1/tasks?select=id,title", nullptr, access);
    EXPECT_EQ(Backend::json(rows), Json::parse(R"([{"id":"t1","title":"Plan"}])"));
    // The first use succeeds on a token issued before the restart. The second use of the same
    // token must fail, which shows that the new backend also records its being spent.
    const CloudReply refreshed =
        again.call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refresh}});
    EXPECT_EQ(refreshed.status, 200);
    EXPECT_EQ(again.call("POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", refresh}}).status, 400)
        << "a refresh token serves once";
    // The password can still be checked after the restart, although the search below must not find
    // its text in the files.
    EXPECT_EQ(again.call("POST", "/auth/v1/token?grant_type=password",
                         {{"email", "ada@example.com"}, {"password", "Secret-123"}})
                  .status,
              200);

    // Joins all the files of the directory, not just the database, because SQLite can keep recent
    // writes in a log file next to it. The second backend is still open here, so such a file may
    // well exist.
    QByteArray stored;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        QFile part(dir.filePath(name));
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        stored += part.readAll();
    }
    EXPECT_FALSE(stored.contains("Secret-123"));
    // The tokens are searched for as well as the password. Both worked after the restart, so the
    // file holds something to recognise them by, but not the tokens as issued.
    EXPECT_FALSE(stored.contains(QByteArray::fromStdString(access)));
    EXPECT_FALSE(stored.contains(QByteArray::fromStdString(refresh)));
}

// A write reads and writes only its own rows, whatever the table holds: one row upserted into a table of
// 3,000 logs a few pages of the data file, not the table.
TEST(LocalCloudBackend, AWriteStoresOnlyItsOwnRows) {
    ManyBlocks blocks;
    ASSERT_EQ(blocks.store(), 201);

    // Drops the figures of the 3,000-row store, so that only the single upsert is measured.
    blocks.meter.reset();
    ASSERT_EQ(blocks.upsertOne(1500, 60), 201);
    // One block is over 100 characters of JSON, so the table is more than 300,000, or over 70
    // pages at SQLite's default page size of 4,096 bytes. A limit of 8 leaves room for a few pages
    // besides the row's own and still catches a rewrite.
    EXPECT_LE(blocks.meter.figures().logFrames, 8) << blocks.meter.figures().logBytes << " bytes logged for one row";
    // Reads the changed row together with its neighbour: a1500 has the new 60 seconds and a1499
    // keeps its 300.
    const Json stored = Backend::json(blocks.b.call(
        "GET", "/rest/v1/hourly_category_aggregates?select=duration_seconds&id=in.(a1499,a1500)", nullptr, blocks.token));
    EXPECT_EQ(stored, Json::parse(R"([{"duration_seconds":300},{"duration_seconds":60}])"));
}

// A row that a request updates keeps its place in the file: a burst of one-row updates (a hand-over of
// changed blocks) logs each one's page once, and neither moves the row to the table's end nor rewrites
// the last page at each request.
TEST(LocalCloudBackend, AnUpdatedRowKeepsItsPlaceInTheFile) {
    ManyBlocks blocks;
    ASSERT_EQ(blocks.store(), 201);

    blocks.meter.reset();
    constexpr int kUpdates = 30;
    // Updates blocks 0, 100, 200 and so on up to 2900. A hundred blocks take more than 10,000
    // bytes, so at the default page size no two of the updated rows share a page, and one page per
    // update is the least to expect.
    for (int i = 0; i < kUpdates; ++i)
        ASSERT_EQ(blocks.upsertOne(i * 100, 60), 201);
    // Each request commits by itself here, because gathering of changes is not turned on for this
    // store.
    EXPECT_EQ(blocks.meter.figures().logCommits, kUpdates);
    // Thirty updates may log 32 pages, one each and two to spare. A second page at each request,
    // such as the table's last one, would make it about 60.
    EXPECT_LE(blocks.meter.figures().logFrames, kUpdates + 2) << "pages logged for " << kUpdates << " one-row updates";
    // Opens the file a second time, so the rows are read from what was stored rather than from the
    // first backend's memory. The token issued by the first one is accepted because sessions are
    // stored there too.
    Backend again(blocks.file, std::make_shared<ManualClock>());
    const Json stored = Backend::json(again.call(
        "GET", "/rest/v1/hourly_category_aggregates?select=id,duration_seconds&id=in.(a0,a1,a100)", nullptr, blocks.token));
    EXPECT_EQ(stored, Json::parse(R"([{"id":"a0","duration_seconds":60},{"id":"a1","duration_seconds":300},)"
                                  R"({"id":"a100","duration_seconds":60}])"))
        << "the rows keep their order, updated";
}

// Requests read in the same turn of the server's event loop are kept in one commit, before any of them
// is answered: the one-row requests of a hand-over arrive many at once.
TEST(LocalCloudBackend, RequestsReadTogetherAreCommittedTogetherBeforeTheirAnswers) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cloud.sqlite"));
    // The meter is set on the path before the store opens the file, in the same order as in
    // ManyBlocks.
    SqliteWriteMeter meter(file);
    auto store = std::make_shared<LocalCloudStore>(file);
    // Built without the Backend helper, because the test needs the store itself in order to gather
    // and commit changes. The account and its session are made by direct calls, before there is a
    // server.
    LocalCloudBackend backend(std::make_shared<ManualClock>(), kKey, store);
    const Json ada = backend.issueSession(backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("Secret-123")));
    const std::string token = ada["access_token"];
    const std::string id = ada["user"]["id"];
    // Port 0 asks the system for a free port, and server.port() tells the clients which one it
    // was. The handler refers to backend, so backend has to be declared before the server and
    // outlive it.
    LocalHttpServer server(0, [&backend](const CloudRequest& request) { return backend.handle(request); });
    ASSERT_TRUE(server.isListening());
    // From here on a write waits in the store until commitGathered() is called, which the hook
    // below does.
    store->gatherChanges(true);
    // -1 means that the hook has not run yet. It keeps the count from its first run only, as the
    // hook may run again on later turns of the loop.
    int commitsBeforeAnswers = -1;
    server.setBeforeAnswers([&] {
        // The commit comes before the count is taken, so a first run that stored the gathered
        // writes records 1 and not 0.
        store->commitGathered();
        if (commitsBeforeAnswers < 0)
            commitsBeforeAnswers = int(meter.figures().logCommits);
        return true;
    });
    // Creating the user and the session also wrote to the file. The reset leaves those commits out
    // of the count.
    meter.reset();

    constexpr int kRequests = 8;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < kRequests; ++i) {
        // The body is built first because its size in bytes goes into the Content-Length header.
        const QByteArray body = QByteArray::fromStdString(
            Json::array({{{"id", "t" + std::to_string(i)}, {"user_id", id}, {"title", "Task"}}}).dump());
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, server.port());
        // Connecting works although the server has not run yet: the system completes connections
        // to a listening port and queues them until they are accepted.
        ASSERT_TRUE(client->waitForConnected(5000));
        client->write("POST /rest/v1/tasks HTTP/1.1\r\nHost: local\r\napikey: " + kKey.toUtf8() +
                      "\r\nAuthorization: Bearer " + QByteArray::fromStdString(token) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
        // Makes sure the request has left the client's buffer before the next client starts. A
        // request still held back could be read in a later turn and get a commit of its own.
        ASSERT_TRUE(client->waitForBytesWritten(5000));
        clients.push_back(std::move(client));
    }
    // Only now does the server's event loop run: every request is there to be read.
    QByteArray answers;
    // Ends as soon as all eight answers are in. The limit of 1,000 turns, each of at most about 50
    // ms, keeps a missing answer from hanging the test.
    for (int turn = 0; turn < 1000 && answers.count("HTTP/1.1 201") < kRequests; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The replies of all clients go into one buffer. Their order does not matter, since only
        // the status lines are counted.
        for (const auto& client : clients)
            answers += client->readAll();
    }
    EXPECT_EQ(answers.count("HTTP/1.1 201"), kRequests) << answers.toStdString();
    EXPECT_EQ(meter.figures().logCommits, 1) << "one commit for the requests read together";
    EXPECT_EQ(commitsBeforeAnswers, 1) << "committed before the answers went out";
    // One commit must not mean one row: all eight tasks have to be in the table.
    EXPECT_EQ(backend.tables().rows(QStringLiteral("tasks")).size(), std::size_t(kRequests));
}

// The rows keep their order across writes, deletes and restarts, also in a file of the older form,
// whose rows were numbered 0, 1, 2, … and rewritten whole at each change.
TEST(LocalCloudBackend, RowsKeepTheirOrderInAFileOfTheOlderFormToo) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cloud.sqlite"));
    std::string token;
    {
        // Run once just to create the file with its tables and an account whose token the later
        // backends accept.
        Backend b(file, std::make_shared<ManualClock>());
        token = b.session("ada@example.com")["access_token"];
    }
    {
        // Writes past the backend, straight into its table. The subquery counts the rows already
        // there, so the three get positions 0, 1 and 2. Their ids are out of order (t3, t1, t2),
        // so an answer sorted by id would be noticed. They have no user_id, and the signed-in user
        // can read and change them below.
        SqliteDatabase older(file);
        for (const char* body : {R"({"id":"t3","title":"Third"})", R"({"id":"t1","title":"First"})",
                                 R"({"id":"t2","title":"Second"})"})
            older.execute(QStringLiteral("INSERT INTO table_rows (table_name, position, body) VALUES ('tasks', "
                                         "(SELECT COUNT(*) FROM table_rows WHERE table_name = 'tasks'), ?)"),
                          {QString::fromUtf8(body)});
    }
    // Takes the backend as an argument, so the same question can be put before and after the
    // restart.
    const auto titles = [&](Backend& b) {
        return Backend::json(b.call("GET", "/rest/v1/tasks?select=title", nullptr, token));
    };
    {
        Backend b(file, std::make_shared<ManualClock>());
        EXPECT_EQ(titles(b), Json::parse(R"([{"title":"Third"},{"title":"First"},{"title":"Second"}])"));
        // Add, delete and rename in turn. The renamed t3 must stay first, removing t1 must not
        // disturb the others, and t4 goes to the end: t3, t2, t4.
        ASSERT_EQ(b.call("POST", "/rest/v1/tasks", {{"id", "t4"}, {"title", "Fourth"}}, token).status, 201);
        ASSERT_EQ(b.call("DELETE", "/rest/v1/tasks?id=eq.t1", nullptr, token).status, 204);
        ASSERT_EQ(b.call("PATCH", "/rest/v1/tasks?id=in.(t3)", {{"title", "Third, renamed"}}, token).status, 204);
    }
    Backend again(file, std::make_shared<ManualClock>());
    EXPECT_EQ(titles(again),
              Json::parse(R"([{"title":"Third, renamed"},{"title":"Second"},{"title":"Fourth"}])"));
    // After the delete three rows are left, although four were stored in all. A place worked out
    // from the number of rows could collide with the one Fourth has, so the new row is checked to
    // come last.
    ASSERT_EQ(again.call("POST", "/rest/v1/tasks", {{"id", "t5"}, {"title", "Fifth"}}, token).status, 201);
    EXPECT_EQ(titles(again).back(), Json::parse(R"({"title":"Fifth"})")) << "a new row goes last";
}

// Two users share one backend. Ada owns a task, a shared category has no owner, and Bob tries to
// read, add, take over, change and delete.
TEST(LocalCloudBackend, AUserReachesOnlyTheirOwnRows) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")), std::make_shared<ManualClock>());
    const Json ada = b.session("ada@example.com");
    const Json bob = b.session("bob@example.com");
    const std::string adaToken = ada["access_token"];
    const std::string bobToken = bob["access_token"];
    const std::string adaId = ada["user"]["id"];
    ASSERT_EQ(b.call("POST", "/rest/v1/tasks", {{"id", "t1"}, {"user_id", adaId}, {"title", "Ada's"}}, adaToken).status,
              201);
    // Put directly into the table, past the checks on requests. A null user_id marks a row as
    // shared.
    b.backend->tables().rows(QStringLiteral("categories")).push_back({{"id", 1}, {"user_id", nullptr}, {"name", "Shared"}});

    // Rows of another user are left out of the answer, so Bob gets 200-style JSON with an empty
    // list and not an error.
    EXPECT_EQ(Backend::json(b.call("GET", "/rest/v1/tasks", nullptr, bobToken)), Json::array());
    EXPECT_EQ(Backend::json(b.call("GET", "/rest/v1/categories?select=name", nullptr, bobToken)),
              Json::parse(R"([{"name":"Shared"}])"));
    // Bob's own token with Ada's user id in the row: the owner in the body has to match the
    // caller. The code 42501 is the SQLSTATE for insufficient privilege.
    const CloudReply forged =
        b.call("POST", "/rest/v1/tasks", {{"id", "t2"}, {"user_id", adaId}, {"title", "Forged"}}, bobToken);
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(Backend::json(forged)["code"], "42501");
    // Here the row names Bob correctly, so ownership is not the reason for the refusal. The id t1
    // is already Ada's, and call() sends no Prefer header that asks for a merge.
    EXPECT_EQ(b.call("POST", "/rest/v1/tasks?on_conflict=id",
                     {{"id", "t1"}, {"user_id", std::string(bob["user"]["id"])}, {"title", "Taken"}}, bobToken)
                  .status,
              409)
        << "without merge the key is taken";
    // The replies are not looked at, because a change that matches no visible row need not be an
    // error. What counts is the state read back below with Ada's token.
    b.call("PATCH", "/rest/v1/tasks?id=eq.t1", {{"title", "Renamed"}}, bobToken);
    b.call("DELETE", "/rest/v1/tasks?id=eq.t1", nullptr, bobToken);
    b.call("DELETE", "/rest/v1/categories?id=eq.1", nullptr, kKey.toStdString()); // the publishable key alone
    EXPECT_EQ(Backend::json(b.call("GET", "/rest/v1/tasks?select=title", nullptr, adaToken)),
              Json::parse(R"([{"title":"Ada's"}])"));
    EXPECT_EQ(b.backend->tables().rows(QStringLiteral("categories")).size(), 1u)
        << "shared rows are changed by signed-in users only";
    // A bearer that is neither the key nor a known token is refused outright, not treated as a
    // visitor without an account.
    EXPECT_EQ(b.call("GET", "/rest/v1/tasks", nullptr, "forged-token").status, 401);
}

// Fills one day with known blocks, has the insights made twice, and checks the figures in the
// text. A day without blocks follows.
TEST(LocalCloudBackend, GeneratingAiInsightsWritesTheCallersRowOfTheDay) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")), std::make_shared<ManualClock>());
    const Json ada = b.session("ada@example.com");
    const std::string token = ada["access_token"];
    const std::string id = ada["user"]["id"];
    b.call("POST", "/rest/v1/categories",
           Json::array({{{"id", 1}, {"user_id", nullptr}, {"display_name", "Coding"}, {"is_focus_category", true}},
                        {{"id", 2}, {"user_id", nullptr}, {"display_name", "Email"}, {"is_work_category", true}}}),
           token);
    // On 2 March there are 900 + 900 seconds of Coding and 600 of Email: 2,400 seconds or 40
    // minutes, with 1,800 / 2,400 = 75% in the focus category. Block a4 is on the next day.
    // Counting it would give 50 minutes and 60%, so the text would no longer match.
    b.call("POST", "/rest/v1/hourly_category_aggregates",
           Json::array({{{"id", "a1"}, {"user_id", id}, {"category_id", 1}, {"hour", "2026-03-02T09:00:00.000Z"},
                         {"duration_seconds", 900}, {"switch_count", 1}},
                        {{"id", "a2"}, {"user_id", id}, {"category_id", 1}, {"hour", "2026-03-02T09:15:00.000Z"},
                         {"duration_seconds", 900}, {"switch_count", 0}},
                        {{"id", "a3"}, {"user_id", id}, {"category_id", 2}, {"hour", "2026-03-02T11:00:00.000Z"},
                         {"duration_seconds", 600}, {"switch_count", 2}},
                        {{"id", "a4"}, {"user_id", id}, {"category_id", 2}, {"hour", "2026-03-03T11:00:00.000Z"},
                         {"duration_seconds", 600}, {"switch_count", 2}}}),
           token);
    b.call("POST", "/rest/v1/hourly_app_aggregates",
           Json::array({{{"id", "p1"}, {"user_id", id}, {"app_name", "Editor"}, {"hour", "2026-03-02T09:00:00.000Z"},
                         {"duration_seconds", 1800}}}),
           token);
    // No bearer is passed, only the apikey header, so there is no user whose blocks could be read.
    EXPECT_EQ(b.call("POST", "/functions/v1/generate-ai-insights", {{"date", "2026-03-02"}}).status, 401)
        << "the publishable key alone is nobody";
    // The date has to be in the year-month-day form. Other text is refused with 400 before a row
    // is looked for below.
    EXPECT_EQ(b.call("POST", "/functions/v1/generate-ai-insights", {{"date", "March 2"}}, token).status, 400);
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(b.call("POST", "/functions/v1/generate-ai-insights", {{"date", "2026-03-02"}}, token).status, 200);
    const Json rows = Backend::json(b.call(
        "GET", "/rest/v1/ai_insights?select=eod_summary,productivity_insights&date=eq.2026-03-02", nullptr, token));
    ASSERT_EQ(rows.size(), 1u) << "a second run replaces the day's row";
    // 40 minutes on the day, 30 of them in the focus category; the next day's block is not counted.
    const std::string summary = rows[0]["eod_summary"].get<std::string>();
    EXPECT_NE(summary.find("40 min"), std::string::npos) << summary;
    EXPECT_NE(summary.find("75% of it deep work"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Coding"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Editor"), std::string::npos) << summary;
    // The number of insights may vary between two and three, so a change of wording does not break
    // the test.
    EXPECT_GE(rows[0]["productivity_insights"].size(), 2u);
    EXPECT_LE(rows[0]["productivity_insights"].size(), 3u);

    // A day without blocks still succeeds and stores a row, with a fixed sentence and an empty
    // list. A caller can tell it from a day that was never generated.
    ASSERT_EQ(b.call("POST", "/functions/v1/generate-ai-insights", {{"date", "2026-03-09"}}, token).status, 200);
    const Json empty = Backend::json(b.call(
        "GET", "/rest/v1/ai_insights?select=eod_summary,productivity_insights&date=eq.2026-03-09", nullptr, token));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]["eod_summary"], "No activity was synced for 2026-03-09.");
    EXPECT_TRUE(empty[0]["productivity_insights"].empty());
}

// The mails' links: the 303 leads back to the redirect address with the session, or the error once
// the link was used or ran out; a reset mail goes only to an address with an account.
TEST(LocalCloudBackend, MailLinksServeOnceUntilTheyExpire) {
    QTemporaryDir dir;
    Backend b(dir.filePath(QStringLiteral("cloud.sqlite")), std::make_shared<ManualClock>());
    // Sign-up now creates an account that waits for its mail link, so it answers without a
    // session. The lifetime set next is in seconds, and the 601 below goes one past it.
    b.backend->setAutoConfirm(false);
    b.backend->setMailLinkLifetime(600);
    // Follows a mail link as far as its redirect and gives the Location header. Without that
    // header it gives an empty string, which fails the checks made on the result.
    const auto location = [&](const QString& link) {
        const QUrl url(link);
        // Only path and query are used, since no server is listening. The query stays encoded,
        // because the redirect address inside it contains characters that are special in a URL.
        CloudRequest request = CloudRequest::to("GET", url.path().toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8());
        const CloudReply reply = b.backend->handle(request); // a browser sends no key
        EXPECT_EQ(reply.status, 303) << reply.body.toStdString();
        for (const auto& [name, value] : reply.headers)
            if (name == "Location")
                return QString::fromUtf8(value);
        return QString();
    };
    const CloudReply created = b.call("POST", "/auth/v1/signup?redirect_to=ioquarndev%3A%2F%2Flogin-callback",
                                      {{"email", "ada@example.com"}, {"password", "Secret-123"}});
    ASSERT_EQ(created.status, 200);
    EXPECT_FALSE(Backend::json(created).contains("access_token"));
    ASSERT_EQ(b.backend->sentMails().size(), 1u);
    // A copy, because the list of sent mails grows further down while this link is still in use.
    const LocalCloudBackend::Mail mail = b.backend->sentMails().back();
    EXPECT_EQ(mail.to, QStringLiteral("ada@example.com"));
    EXPECT_EQ(b.call("POST", "/auth/v1/token?grant_type=password", {{"email", "ada@example.com"}, {"password", "Secret-123"}})
                  .status,
              400); // not confirmed yet

    // Opening the link both confirms the account and signs in: the session comes back after the #
    // of the redirect address. The password sign-in that was refused just before now works.
    const QString first = location(mail.link);
    ASSERT_TRUE(first.startsWith(QStringLiteral("ioquarndev://login-callback#access_token="))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("&type=signup")));
    EXPECT_EQ(b.call("POST", "/auth/v1/token?grant_type=password", {{"email", "ada@example.com"}, {"password", "Secret-123"}})
                  .status,
              200); // confirmed
    // The second visit leads back to the same address but with an error. A used link gets the same
    // code as one that ran out.
    EXPECT_TRUE(location(mail.link).contains(QStringLiteral("#error=access_denied&error_code=otp_expired")));

    // A reset link a second past its lifetime is refused; only an address with an account gets one.
    ASSERT_EQ(b.call("POST", "/auth/v1/recover?redirect_to=ioquarn%3A%2F%2Flogin-callback",
                     {{"email", "nobody@example.com"}})
                  .status,
              200);
    // The unknown address was answered with 200 like a known one. Only the number of mails, still
    // 1, shows that nothing was sent.
    EXPECT_EQ(b.backend->sentMails().size(), 1u);
    b.call("POST", "/auth/v1/recover?redirect_to=ioquarn%3A%2F%2Flogin-callback", {{"email", "ada@example.com"}});
    ASSERT_EQ(b.backend->sentMails().size(), 2u);
    const QString reset = b.backend->sentMails().back().link;
    // One second more than the lifetime of 600 set above.
    b.clock->advanceSeconds(601);
    EXPECT_TRUE(location(reset).contains(QStringLiteral("error_code=otp_expired")));

    // A link never leads a session to another host.
    QString elsewhere = reset;
    // Swaps the redirect address in its encoded form. If the text were not found, the link would
    // stay as it was and answer 303, and the check below would fail.
    elsewhere.replace(QStringLiteral("ioquarn%3A%2F%2Flogin-callback"), QStringLiteral("https%3A%2F%2Fevil.example%2F"));
    const QUrl url(elsewhere);
    // The link has already run out, which alone would give a 303 with an error. The 400 shows that
    // a redirect address that is not accepted is never followed, not even to report that.
    EXPECT_EQ(b.backend->handle(CloudRequest::to("GET", url.path().toUtf8() + '?' + url.query(QUrl::FullyEncoded).toUtf8()))
                  .status,
              400);
}

} // namespace

} // namespace local_cloud_backend_test
