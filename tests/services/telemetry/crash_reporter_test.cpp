/*
 * Runs crash reporting end to end: errors and log lines go in through AppLogger or CrashReporter,
 * and the tests read back the envelopes that reached a local HTTP server. The fixture owns that
 * server, a manual clock and a temporary directory for the crash record, and its start helper
 * wires a client to them. Posting is asynchronous, so a test awaits flush() before it looks at the
 * requests. Tests of a leftover record write the file before they start the reporter, because the
 * start is what picks it up. The last test parses client key URLs and needs no fixture.
 */
#include "services/telemetry/crash_reporter.h"

#include "fakes/await_task.h"
#include "fakes/fake_http_server.h"
#include "fakes/manual_clock.h"
#include "platform/log/app_logger.h"
#include "services/telemetry/uncaught_error_handlers.h"

#include "quarn_build_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

namespace crash_reporter_test {

namespace {

using Json = nlohmann::ordered_json;

// Goes into the DSN as its user part and is expected back as sentry_key in the auth header.
const QString kPublicKey = QStringLiteral("4f9e2b7a0c5d8e1f3a6b9c2d5e8f0a1b");

// The first three lines of a posted body, each a JSON document of its own.
struct Envelope {
    Json header;
    Json itemHeader;
    Json event;
};

// A body with fewer than three lines does not read out of range: value() yields an empty array for
// a missing line, and parsing that throws, which fails the test.
Envelope parseEnvelope(const QByteArray& body) {
    const QList<QByteArray> lines = body.split('\n');
    EXPECT_GE(lines.size(), 3);
    Envelope out;
    out.header = Json::parse(lines.value(0).toStdString());
    out.itemHeader = Json::parse(lines.value(1).toStdString());
    out.event = Json::parse(lines.value(2).toStdString());
    // The length in the item header counts the bytes of the payload line, not its characters, so
    // text outside ASCII must be measured after its conversion to UTF-8.
    EXPECT_EQ(out.itemHeader["length"].get<size_t>(), static_cast<size_t>(lines.value(2).size()));
    return out;
}

class CrashReporterTest : public ::testing::Test {
protected:
    // The route answers 200 unless a test registers something else for it. The console writer is
    // process-wide state, so TearDown has to put it back.
    void SetUp() override {
        server.on("POST", "/api/42/envelope/", {200, {}, "{}", false});
        AppLogger::setConsoleWriter({});
    }
    // The reporter is reached through static functions, so a client left running would carry over
    // into the next test. This also runs after a failed ASSERT, and before the server and the
    // directory are destroyed.
    void TearDown() override {
        CrashReporter::shutdown();
        AppLogger::resetConsoleWriter();
    }
    // The project number 42 at the end becomes part of the post path, /api/42/envelope/, so it has
    // to match the route registered in SetUp.
    QString dsn() const { return QStringLiteral("http://%1@127.0.0.1:%2/42").arg(kPublicKey).arg(server.port()); }
    // Returns the client because the tests need it for flush(); the reporter is given the same
    // instance.
    std::shared_ptr<CrashReportClient> startWith(const QString& dsnText, int maxBreadcrumbs = 100) {
        auto client = std::make_shared<CrashReportClient>(
            CrashReportClient::Options{dsnText, QStringLiteral("prod"), QStringLiteral("quarn@test"), maxBreadcrumbs},
            std::make_shared<HttpClient>(), clock);
        CrashReporter::start(client, recordPath(), false);
        return client;
    }
    // The path stays the same within one test, so a second start finds what the first one left
    // there.
    QString recordPath() const { return dir.filePath(QStringLiteral("crash_pending.txt")); }
    // Parses what the server has recorded so far, so it belongs after flush(); a call before that
    // may miss reports.
    std::vector<Envelope> sentEnvelopes() const {
        std::vector<Envelope> out;
        for (const auto& request : server.requestsTo("POST", "/api/42/envelope/"))
            out.push_back(parseEnvelope(request.body));
        return out;
    }

    FakeHttpServer server;
    // No test here advances it, so a report stamped by this clock reads exactly
    // 2026-03-02T08:00:00.000Z.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    QTemporaryDir dir;
};

TEST_F(CrashReporterTest, WithoutAReleaseGivenReportsCarryTheProgramsVersion) {
    CrashReportClient::Options options;
    // The release option keeps its default here, which is why this test does not use startWith():
    // that helper sets one.
    options.dsn = dsn();
    options.environment = QStringLiteral("prod");
    auto client = std::make_shared<CrashReportClient>(options, std::make_shared<HttpClient>(), clock);
    CrashReporter::start(client, recordPath(), false);
    AppLogger::error(QStringLiteral("Sync"), QStringLiteral("pull failed"),
                     ErrorInfo(QStringLiteral("ApiError"), QStringLiteral("HTTP 500")));
    awaitTask(client->flush());
    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event["release"], "quarn@" QUARN_APP_VERSION);
}

TEST_F(CrashReporterTest, LoggedErrorReachesTheServiceWithTheUserIdOnlyWhileOneIsSet) {
    auto client = startWith(dsn());
    CrashReporter::setUser(QStringLiteral("user-1"));
    AppLogger::error(QStringLiteral("Sync"), QStringLiteral("pull failed"),
                     ErrorInfo(QStringLiteral("ApiError"), QStringLiteral("HTTP 500")),
                     QStringLiteral("innermost()\nmiddle()\noutermost()"));
    // Settles the first report while the user is still set. It also fixes the order of the two
    // posts, which the indexes below rely on.
    awaitTask(client->flush());
    CrashReporter::clearUser();
    AppLogger::error(QStringLiteral("Sync"), QStringLiteral("pull failed again"),
                     ErrorInfo(QStringLiteral("ApiError"), QStringLiteral("HTTP 502")));
    awaitTask(client->flush());

    const auto requests = server.requestsTo("POST", "/api/42/envelope/");
    // An ASSERT, because the lines below index both requests and must not run with fewer.
    ASSERT_EQ(requests.size(), 2u);
    // header() gives an optional, so a missing header compares unequal and fails here instead of
    // being dereferenced.
    EXPECT_EQ(requests[0].header("content-type"), QByteArray("application/x-sentry-envelope"));
    const QByteArray auth = requests[0].header("x-sentry-auth").value_or(QByteArray());
    EXPECT_TRUE(auth.startsWith("Sentry sentry_version=7, ")) << auth.toStdString();
    EXPECT_TRUE(auth.endsWith(", sentry_key=" + kPublicKey.toUtf8())) << auth.toStdString();

    const auto sent = sentEnvelopes();
    const Json& first = sent[0].event;
    EXPECT_EQ(sent[0].header["event_id"], first["event_id"]);
    // 32 characters is the length of a UUID without its four dashes; with them it would be 36.
    EXPECT_EQ(first["event_id"].get<std::string>().size(), 32u);
    EXPECT_EQ(first["level"], "error");
    EXPECT_EQ(first["environment"], "prod");
    EXPECT_EQ(first["release"], "quarn@test");
    EXPECT_EQ(first["timestamp"], "2026-03-02T08:00:00.000Z");
    EXPECT_EQ(first["message"]["formatted"], "[Sync] pull failed");
    const Json& exception = first["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "ApiError");
    EXPECT_EQ(exception["value"], "HTTP 500");
    // The stack text lists the innermost call first, while the frames must run from the outermost
    // to the innermost, so the client has to reverse the lines. The dump can be compared as text
    // because ordered_json keeps the keys in the order they were sent.
    EXPECT_EQ(exception["stacktrace"]["frames"].dump(),
              R"j([{"function":"outermost()"},{"function":"middle()"},{"function":"innermost()"}])j");
    EXPECT_EQ(first["user"].dump(), R"({"id":"user-1"})");

    const Json& second = sent[1].event;
    // After clearUser() the key must be missing altogether; a null or empty user object would
    // fail.
    EXPECT_FALSE(second.contains("user"));
    EXPECT_EQ(second["message"]["formatted"], "[Sync] pull failed again");
    // The second error was logged without a stack, so there must be no stacktrace key, not one
    // with an empty frame list.
    EXPECT_FALSE(second["exception"]["values"][0].contains("stacktrace"));
    EXPECT_NE(second["event_id"], first["event_id"]);
}

TEST_F(CrashReporterTest, BreadcrumbsAreCappedAndCarryNoSecretsOrLongBodies) {
    auto client = startWith(dsn(), 100);
    // This line is pushed out by the cap, so the removal of its token is checked in the next test,
    // where the breadcrumb stays.
    AppLogger::info(QStringLiteral("Auth"), QStringLiteral("GET https://api.example.io/cb?token=SECRET1&page=2"));
    for (int i = 1; i <= 104; ++i)
        AppLogger::info(QStringLiteral("Main"), QStringLiteral("line %1").arg(i));
    AppLogger::debug(QStringLiteral("Main"), QStringLiteral("debug lines are no breadcrumbs"));
    // The secret stands ahead of the 5000 filler characters, here and in the two texts below, so
    // shortening the text at its end could not be what removes it.
    AppLogger::warning(QStringLiteral("Sync"), QStringLiteral("GET https://api.example.io/x?access_token=SECRET2 -> ") +
                                                   QString(5000, QLatin1Char('b')));
    AppLogger::error(QStringLiteral("Sync"),
                     QStringLiteral("push failed: Bearer SECRET3 ") + QString(5000, QLatin1Char('c')),
                     ErrorInfo(QStringLiteral("ApiError"), QStringLiteral("{\"refresh_token\":\"SECRET4\"} ") +
                                                               QString(5000, QLatin1Char('d'))));
    awaitTask(client->flush());

    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    const Json& crumbs = sent[0].event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 100u);
    // The oldest fell out first: the token line and lines 1 to 5.
    EXPECT_EQ(crumbs[0]["message"], "[Main] line 6");
    EXPECT_EQ(crumbs[98]["message"], "[Main] line 104");
    const std::string last = crumbs[99]["message"].get<std::string>();
    // The limit is compared in QString units, so the UTF-8 text is converted back first; a byte
    // count would count a character outside ASCII more than once.
    EXPECT_LE(QString::fromStdString(last).size(), CrashReportClient::kMaxTextLength);

    // Searches the raw body, so a secret is found in whichever field of the envelope it ended up.
    const std::string body = server.requests().back().body.toStdString();
    for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4"})
        EXPECT_EQ(body.find(secret), std::string::npos) << secret;
    const std::string message = sent[0].event["message"]["formatted"].get<std::string>();
    const std::string value = sent[0].event["exception"]["values"][0]["value"].get<std::string>();
    EXPECT_LE(QString::fromStdString(message).size(), CrashReportClient::kMaxTextLength);
    EXPECT_LE(QString::fromStdString(value).size(), CrashReportClient::kMaxTextLength);
}

TEST_F(CrashReporterTest, TokenInAUrlIsRemovedButTheRestOfTheUrlStays) {
    auto client = startWith(dsn());
    AppLogger::info(QStringLiteral("Auth"), QStringLiteral("GET https://api.example.io/cb?token=SECRET1&page=2"));
    // Reports directly and not through the logger, so the info line above is the breadcrumb at
    // index 0.
    CrashReporter::recordError(ErrorInfo(QStringLiteral("E"), QStringLiteral("x")), QString(), QStringLiteral("m"));
    awaitTask(client->flush());
    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    // Only the text between "token=" and the next "&" is replaced, so page=2 survives.
    EXPECT_EQ(sent[0].event["breadcrumbs"]["values"][0]["message"],
              "[Auth] GET https://api.example.io/cb?token=[redacted]&page=2");
}

TEST_F(CrashReporterTest, FailedDeliveryStaysInsideAndLaterReportsStillGo) {
    // One dropped connection, one 500, then a 200. A repeat of the dropped post uses up the next
    // answer, so the answers need not line up with e0, e1 and e2; the test therefore compares
    // distinct messages and not the number of posts.
    server.onSequence("POST", "/api/42/envelope/", {ScriptedResponse::dropped(), {500, {}, "boom", false}, {200, {}, "{}", false}});
    auto client = startWith(dsn());
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(AppLogger::error(QStringLiteral("T"), QStringLiteral("e%1").arg(i),
                                         ErrorInfo(QStringLiteral("E"), QStringLiteral("x"))));
    awaitTask(client->flush());
    // Each report was posted (the network layer may repeat a dropped post on its own), and a
    // failed post is not itself reported.
    QStringList messages;
    for (const auto& envelope : sentEnvelopes())
        messages << QString::fromStdString(envelope.event["message"]["formatted"].get<std::string>());
    // Keeps the first occurrence of each message and so the order of sending. A report about a
    // failed post would appear as a fourth entry.
    messages.removeDuplicates();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("[T] e0"), QStringLiteral("[T] e1"), QStringLiteral("[T] e2")}));
}

TEST_F(CrashReporterTest, WithoutDsnNothingIsKeptSentOrHookedAndAnOldRecordIsLeftInPlace) {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::signal;
    record.signalNumber = 11;
    ASSERT_TRUE(record.writeToFile(recordPath()));

    // An empty DSN turns reporting off; the calls below must then be harmless no-ops.
    auto client = startWith(QString());
    EXPECT_FALSE(client->isEnabled());
    AppLogger::info(QStringLiteral("Main"), QStringLiteral("--- Launching Quarn ---"));
    CrashReporter::setUser(QStringLiteral("user-1"));
    AppLogger::error(QStringLiteral("T"), QStringLiteral("e"), ErrorInfo(QStringLiteral("E"), QStringLiteral("x")));
    awaitTask(client->flush());
    // Gives work that is still queued a chance to run, so that a stray post would show up before
    // the checks.
    processEvents();

    EXPECT_TRUE(client->breadcrumbs().empty());
    // Looks at requests to any path, not just the envelope route.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(UncaughtErrorHandlers::isInstalled());
    // The record must outlast a start without a DSN, since nothing has been delivered; a later
    // start with one can still send it.
    EXPECT_TRUE(QFile::exists(recordPath()));
}

TEST_F(CrashReporterTest, RecordLeftByACrashedRunIsSentAsFatalAtStartAndRemoved) {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::exception;
    record.type = QStringLiteral("std::runtime_error");
    record.message = QStringLiteral("boom");
    record.stackTrace = QStringLiteral("thrower()\nmain()");
    record.unixTime = 1772438400; // 2026-03-02T08:00:00Z
    ASSERT_TRUE(record.writeToFile(recordPath()));

    auto client = startWith(dsn());
    // Nothing was logged in this run, so the one report awaited here comes from the record.
    awaitTask(client->flush());

    EXPECT_FALSE(QFile::exists(recordPath()));
    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    const Json& event = sent[0].event;
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["timestamp"], "2026-03-02T08:00:00.000Z");
    const Json& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "std::runtime_error");
    EXPECT_EQ(exception["value"], "boom");
    // An exception record maps to the mechanism "terminate", and handled is false because the
    // program did not survive it.
    EXPECT_EQ(exception["mechanism"].dump(), R"({"type":"terminate","handled":false})");
    EXPECT_EQ(exception["stacktrace"]["frames"].size(), 2u);
}

TEST_F(CrashReporterTest, ASignalRecordCarriesTheSectionAndTheLastActionIntoTheReport) {
    // As the signal handler writes it: no type or message, the breadcrumbs as lines of their own.
    QFile file(recordPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One "key: value" pair per line. The two literals join into a single action line, and the
    // reader has to accept a record without a type, a message or a stack.
    file.write("kind: signal\nsignal: 11\ntime: 1772438400\nsection: Preferences\naction: Space on QComboBox "
               "themeMode\n");
    file.close();

    auto client = startWith(dsn());
    awaitTask(client->flush());

    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    // With no message in the record, the text is made from the signal number, here 11 for SIGSEGV,
    // followed by the section and action in parentheses.
    EXPECT_EQ(sent[0].event["message"]["formatted"],
              "SIGSEGV: Fatal signal 11 (section: Preferences; last action: Space on QComboBox themeMode)");
}

// A damaged record whose time lies beyond any instant is still sent, with the time of the start.
TEST_F(CrashReporterTest, ARecordWithATimeOutOfRangeIsSentWithTheTimeOfTheStart) {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::signal;
    record.signalNumber = 11;
    // About 9.2e17 seconds. That fits a 64-bit integer, but as milliseconds it would be about
    // 9.2e20, far beyond the limit of about 9.2e18, so a plain conversion would overflow.
    record.unixTime = std::numeric_limits<std::int64_t>::max() / 10;
    ASSERT_TRUE(record.writeToFile(recordPath()));

    // Declared outside the macro because the client is still needed after the checked statement.
    std::shared_ptr<CrashReportClient> client;
    ASSERT_NO_THROW(client = startWith(dsn()));
    awaitTask(client->flush());
    const auto sent = sentEnvelopes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event["level"], "fatal");
    EXPECT_EQ(sent[0].event["timestamp"], "2026-03-02T08:00:00.000Z");
}

TEST_F(CrashReporterTest, ARecordStaysUntilTheServiceTakesItAndIsGivenUpAfterItsLastTry) {
    FatalErrorRecord record;
    record.kind = FatalErrorRecord::Kind::signal;
    record.signalNumber = 11;
    record.unixTime = 1772438400;
    ASSERT_TRUE(record.writeToFile(recordPath()));
    // Stands for one run of the program. The shutdown at the end makes the next call a fresh start
    // that has to learn about the record from the file.
    const auto startAndFlush = [&] {
        auto client = startWith(dsn());
        awaitTask(client->flush());
        CrashReporter::shutdown();
    };

    // Not taken: kept for the next start.
    server.on("POST", "/api/42/envelope/", {503, {}, "busy", false});
    startAndFlush();
    ASSERT_TRUE(QFile::exists(recordPath()));
    // The count of tries is kept in the file itself, so it survives from run to run.
    // readFromFile() leaves the file in place, which the next start depends on.
    EXPECT_EQ(FatalErrorRecord::readFromFile(recordPath())->attempts, 1);
    // Taken: removed.
    server.on("POST", "/api/42/envelope/", {200, {}, "{}", false});
    startAndFlush();
    EXPECT_FALSE(QFile::exists(recordPath()));
    // One post per start: the 503 and then the 200.
    EXPECT_EQ(server.requestsTo("POST", "/api/42/envelope/").size(), 2u);

    // A service that never takes it: tried at the allowed number of starts, then dropped.
    server.clearRequests();
    // The object in memory was never changed by the starts above, so this writes a record with no
    // tries used.
    ASSERT_TRUE(record.writeToFile(recordPath()));
    server.on("POST", "/api/42/envelope/", {500, {}, "down", false});
    // The loop makes one start more than the limit. With a limit of 3 there would be 4 starts but
    // only 3 posts, so the extra start must send nothing.
    for (int start = 0; start <= CrashReporter::kMaxFatalAttempts; ++start)
        startAndFlush();
    EXPECT_EQ(server.requestsTo("POST", "/api/42/envelope/").size(),
              std::size_t(CrashReporter::kMaxFatalAttempts));
    EXPECT_FALSE(QFile::exists(recordPath()));
}

TEST(CrashReportDsn, ParsesTheClientKeyUrlAndRefusesAnythingElse) {
    struct Row {
        const char* dsn;
        const char* envelopeUrl; // nullptr: refused
    };
    // The last path segment is the project number, and whatever precedes it stays in front of
    // /api/. So /prefix/7 turns into /prefix/api/7/envelope/. The refused rows lack a key or a
    // numeric project, use another scheme or carry a query.
    const Row rows[] = {
        {"https://4f9e2b7a0c5d8e1f3a6b9c2d5e8f0a1b@o1.ingest.example.io/4509", "https://o1.ingest.example.io/api/4509/envelope/"},
        {"http://k@127.0.0.1:9000/prefix/7", "http://127.0.0.1:9000/prefix/api/7/envelope/"},
        {"https://k@host.example/12/", "https://host.example/api/12/envelope/"},
        {"not a dsn", nullptr},
        {"https://host.example/12", nullptr},
        {"https://k@host.example/", nullptr},
        {"https://k@host.example/abc", nullptr},
        {"ftp://k@host.example/1", nullptr},
        {"https://k@host.example/1?x=1", nullptr},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message, since all rows share the same checks.
        SCOPED_TRACE(row.dsn);
        if (!row.envelopeUrl) {
            EXPECT_THROW(CrashReportDsn::parse(QString::fromLatin1(row.dsn)), std::invalid_argument);
            continue;
        }
        const auto dsn = CrashReportDsn::parse(QString::fromLatin1(row.dsn));
        ASSERT_TRUE(dsn);
        EXPECT_EQ(dsn->envelopeUrl.toString().toStdString(), row.envelopeUrl);
    }
    // Blank text is not an error: it gives an empty result, meaning no DSN is set, while malformed
    // text throws.
    EXPECT_FALSE(CrashReportDsn::parse(QString()));
    EXPECT_FALSE(CrashReportDsn::parse(QStringLiteral("  ")));
}

} // namespace

} // namespace crash_reporter_test
