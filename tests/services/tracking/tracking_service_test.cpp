#include "services/tracking/tracking_service.h"

#include "models/app_session.h"
#include "models/categorization_request.h"
#include "platform/prefs/preferences_store.h"
#include "services/tracking/aggregation_service.h"
#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"
#include "utils/uuid.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/scripted_window_probe.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("u1");

struct LogLines {
    QStringList lines; // "<level> [tag] message"
    LogLines() {
        AppLogger::setConsoleWriter([this](AppLogger::Level level, const QString& line) {
            lines << QString::number(int(level)) + QLatin1Char(' ') + line;
        });
    }
    ~LogLines() { AppLogger::resetConsoleWriter(); }
    qsizetype count(AppLogger::Level level, const QString& text) const {
        return lines.filter(QString::number(int(level)) + QLatin1Char(' ')).filter(text).size();
    }
};

// A tracker over a fresh store, a scripted foreground window and a manual clock at 09:00.
struct Tracker {
    QTemporaryDir dir;
    AppRepository repository{dir.path()};
    InMemoryPreferencesStore preferences;
    ManualClock clock{DateTime::local(2026, 3, 2, 9, 0)};
    AggregationService aggregation{repository, preferences, clock};
    ScriptedWindowProbe probe;
    std::optional<QString> user = kUser;
    TrackingService service{
        {repository, aggregation, preferences, probe, [this] { return user; }, clock, clock}};

    Category addCategory(qint64 id, const QString& name) {
        return repository.localStore().upsert(Category{.id = id, .displayName = name});
    }
    void addRule(const Category& category, const QString& app, std::optional<QString> userId = kUser) {
        repository.localStore().upsert(
            TrackingRule({.id = Uuid::v4(),
                          .userId = std::move(userId),
                          .appName = app,
                          .category = std::make_shared<const Category>(category)}));
    }
    void start() { awaitTask(service.start()); }
    void advance(std::int64_t seconds) {
        clock.advanceSeconds(seconds);
        processEvents();
    }
    std::vector<AppSession> sessions() {
        return repository.localStore().get<AppSession>(LocalQuery{.orderBy = QStringLiteral("startTime")});
    }
    static DateTime at(int h, int m, int s = 0) { return DateTime::local(2026, 3, 2, h, m, s); }
};

TEST(TrackingService, OneWindowIsOneSessionANewTitleRewritesItAnotherAppEndsIt) {
    Tracker t;
    const Category coding = t.addCategory(1, QStringLiteral("Coding"));
    t.addRule(coding, QStringLiteral("Code"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start(); // the first session is written at once, before the first tick
    ASSERT_EQ(t.sessions().size(), 1u);

    t.advance(3600);
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].endTime);
    EXPECT_EQ(rows[0].categoryId, 1);
    const QString id = *rows[0].id;

    t.probe.show(QStringLiteral("Code"), QStringLiteral("b.cpp"));
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].startTime, Tracker::at(9, 0));
    EXPECT_EQ(rows[0].windowTitle, QStringLiteral("b.cpp"));

    t.probe.show(QStringLiteral("Google Chrome"), QStringLiteral("Docs"),
                 QStringLiteral("https://www.example.com/x"));
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(10, 0, 10));
    EXPECT_EQ(rows[0].durationSeconds, 3610);
    EXPECT_EQ(rows[1].windowTitle, QStringLiteral("example.com | Docs"));
    EXPECT_EQ(rows[1].categoryId, 9); // no rule: the synthesized Miscellaneous
    EXPECT_FALSE(t.repository.localStore().get<HourlyCategoryAggregate>().empty()); // the day was rebuilt
}

TEST(TrackingService, SessionEndsAtTheLastProbeAfterAGapOfMoreThan120Seconds) {
    EXPECT_EQ(resolveSessionEnd(Tracker::at(9, 2), Tracker::at(9, 0)), Tracker::at(9, 2));
    EXPECT_EQ(resolveSessionEnd(Tracker::at(9, 2).addMicroseconds(1), Tracker::at(9, 0)), Tracker::at(9, 0));

    for (const int gap : {120, 121}) {
        Tracker t;
        t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
        t.start();
        // The host hangs on the next probe; ticks meanwhile are dropped, not queued.
        t.probe.hold();
        t.advance(gap);
        EXPECT_EQ(t.probe.calls(), 2);
        t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
        t.probe.release();
        const auto rows = t.sessions();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].endTime, gap == 120 ? Tracker::at(9, 2) : Tracker::at(9, 0)) << gap;
        EXPECT_EQ(rows[1].startTime, Tracker::at(9, 0).addSeconds(gap));
    }
}

TEST(TrackingService, LockScreenEndsTheSessionOnlyByItsExactName) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.show(QStringLiteral("LockApp"), QString());
    t.advance(5);
    t.advance(600); // polls during the lock change nothing
    auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 5));

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    t.probe.show(QStringLiteral("lockapp"), QString());
    t.advance(5);
    rows = t.sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].appName, QStringLiteral("lockapp"));
    EXPECT_FALSE(rows[2].endTime);
}

TEST(TrackingService, ExcludedWindowsAreNeverRecorded) {
    struct Case {
        const char* app;
        const char* title;
        const char* url;
        std::optional<QStringList> apps; // stored application blacklist; none: the defaults
        std::optional<QStringList> domains;
        bool recorded;
    };
    const Case cases[] = {
        {"Chrome", "Secret - inPRIVATE", nullptr, {}, {}, false},
        {"Firefox", "Private Browsing", nullptr, {}, {}, false},
        {"Chrome", "Private thoughts", nullptr, {}, {}, true},
        {"Bitwarden Desktop", "Vault", nullptr, {}, {}, false},
        {"1password", "Vault", nullptr, {}, {}, false},
        {"Bitwarden", "Vault", nullptr, QStringList{}, {}, true},  // a stored empty list stays empty
        {"Code", "x", nullptr, QStringList{QString()}, {}, false}, // an empty entry excludes everything
        {"Chrome", "Sign in", "https://www.PayPal.com/signin", {}, {}, false},
        {"Chrome", "Account", "https://secure.chase.com", {}, {}, false},
        {"Chrome", "Shop", "https://notchase.com", {}, {}, true},
        {"Notes", "paypal.com receipts", nullptr, {}, {}, true}, // not a browser: no domain
        {"Chrome", "bank", "https://my.bank.example", {}, QStringList{QStringLiteral("BANK.example")}, false},
    };
    for (const Case& c : cases) {
        Tracker t;
        if (c.apps)
            t.preferences.setStringList(TrackingService::kBlacklistAppsKey, *c.apps);
        if (c.domains)
            t.preferences.setStringList(TrackingService::kBlacklistDomainsKey, *c.domains);
        t.probe.show(QString::fromUtf8(c.app), QString::fromUtf8(c.title),
                     c.url ? std::optional(QString::fromUtf8(c.url)) : std::nullopt);
        t.start();
        EXPECT_EQ(t.sessions().size(), c.recorded ? 1u : 0u) << c.app << " / " << c.title;
    }
}

TEST(TrackingService, DoNotTrackIsNeverRecordedAndRecalculationDeletesWhatNowResolvesToIt) {
    Tracker t;
    const Category coding = t.addCategory(1, QStringLiteral("Coding"));
    const Category doNotTrack = t.addCategory(10, QStringLiteral("Do Not Track"));
    const Category hidden = t.addCategory(12, QStringLiteral("do not TRACK"));
    t.probe.show(QStringLiteral("Banking"), QStringLiteral("x"));
    t.start();
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    t.probe.show(QStringLiteral("Diary"), QStringLiteral("x"));
    t.advance(600);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.advance(5);
    ASSERT_EQ(t.sessions().size(), 4u);

    // Without a user the sessions are read and nothing changes.
    t.addRule(doNotTrack, QStringLiteral("Banking"));
    t.addRule(hidden, QStringLiteral("Diary"));
    t.addRule(coding, QStringLiteral("Code"));
    awaitTask(t.service.initEngine());
    t.user.reset();
    awaitTask(t.service.recalculateCategories());
    EXPECT_EQ(t.sessions().size(), 4u);

    t.user = kUser;
    awaitTask(t.service.recalculateCategories());
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
    EXPECT_EQ(rows[0].categoryId, 1);
    // The day was rebuilt without the deleted Diary session: only Code's 5 s remain of 09:00.
    qint64 total = 0;
    for (const auto& a : t.repository.localStore().get<HourlyCategoryAggregate>())
        total += a.durationSeconds;
    EXPECT_EQ(total, 5);

    // A window that resolves to Do Not Track is never recorded.
    t.probe.show(QStringLiteral("Banking"), QStringLiteral("y"));
    t.advance(5);
    t.probe.show(QStringLiteral("Diary"), QStringLiteral("y"));
    t.advance(5);
    EXPECT_EQ(t.sessions().size(), 2u);
}

TEST(TrackingService, DisposeDuringAProbeWritesNothing) {
    Tracker t;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.hold();
    t.advance(5);
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.service.dispose();
    t.probe.release();
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].endTime); // left open in the store
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
    EXPECT_FALSE(t.service.isRunning());
    awaitTask(t.service.start());
    EXPECT_FALSE(t.service.isRunning());
}

TEST(TrackingService, StartTwiceGivesOneTimerAndStopStoresTheOpenSession) {
    Tracker t;
    t.addRule(t.addCategory(1, QStringLiteral("Coding")), QStringLiteral("Code"));
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.probe.hold();
    auto first = t.service.start();
    awaitTask(t.service.start());
    t.probe.release();
    awaitTask(std::move(first));
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
    EXPECT_EQ(t.probe.calls(), 1);

    // A probe answer that arrives after stop opens nothing.
    t.advance(30);
    t.probe.hold();
    t.advance(5);
    awaitTask(t.service.stop());
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    t.probe.release();
    EXPECT_FALSE(t.service.isRunning());
    EXPECT_EQ(t.clock.activeTimerCount(), 0);
    const auto rows = t.sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].endTime, Tracker::at(9, 0, 35));
    EXPECT_EQ(rows[0].durationSeconds, 35);
    EXPECT_EQ(t.repository.localStore().get<HourlyCategoryAggregate>().size(), 1u);

    // Without a signed-in user nothing starts.
    t.user.reset();
    awaitTask(t.service.start());
    EXPECT_FALSE(t.service.isRunning());
}

TEST(TrackingService, StopWhileTheOldSessionIsBeingStoredOpensNoNewSession) {
    // The cloud write of a finished aggregate block waits until the test lets it through.
    class GatedPath final : public AggregateCloudPath {
      public:
        using AggregateCloudPath::AggregateCloudPath;
        bool held = false;
        std::vector<std::coroutine_handle<>> waiting;
        bool reachesCloud(const HourlyCategoryAggregate&) const override { return true; }
        QCoro::Task<void> upsert(HourlyCategoryAggregate a) override {
            co_await Gate{this};
            co_await AggregateCloudPath::upsert(std::move(a));
        }
        struct Gate {
            GatedPath* path;
            bool await_ready() const noexcept { return !path->held; }
            void await_suspend(std::coroutine_handle<> h) const { path->waiting.push_back(h); }
            void await_resume() const noexcept {}
        };
    };
    QTemporaryDir dir;
    AppRepository repository(dir.path());
    InMemoryPreferencesStore preferences;
    ManualClock clock(Tracker::at(9, 0));
    auto path = std::make_unique<GatedPath>(repository);
    GatedPath& gate = *path;
    AggregationService aggregation(repository, preferences, clock, std::move(path));
    ScriptedWindowProbe probe;
    TrackingService service(
        {repository, aggregation, preferences, probe, [] { return kUser; }, clock, clock});

    probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    awaitTask(service.start());
    clock.advanceSeconds(20 * 60);
    gate.held = true;
    probe.show(QStringLiteral("Slack"), QStringLiteral("general"));
    clock.advanceSeconds(5); // ends Code; its day's rebuild waits on the cloud
    ASSERT_EQ(gate.waiting.size(), 1u);
    awaitTask(service.stop());
    gate.held = false;
    for (auto h : std::exchange(gate.waiting, {}))
        h.resume();
    processEvents();
    const auto rows = repository.localStore().get<AppSession>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].appName, QStringLiteral("Code"));
    EXPECT_TRUE(rows[0].endTime);
}

TEST(TrackingService, NoForegroundWindowEndsTheSessionAFailedProbeIsAnError) {
    Tracker t;
    LogLines log;
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    t.probe.showNothing();
    t.advance(5);
    EXPECT_EQ(t.sessions()[0].endTime, Tracker::at(9, 0, 5));
    EXPECT_EQ(log.count(AppLogger::Level::error, QString()), 0);

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5);
    t.probe.failWith(QStringLiteral("SqliteError: database_closed"));
    t.advance(5);
    EXPECT_FALSE(t.sessions()[1].endTime); // a closed database ends nothing
    EXPECT_EQ(log.count(AppLogger::Level::debug,
                        QStringLiteral("Database closed or service disposed during poll.")),
              1);

    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.advance(5); // seen again: a new session, the old one stays open
    t.probe.failWith(QStringLiteral("malformed"));
    t.advance(5);
    EXPECT_EQ(t.sessions()[2].endTime, Tracker::at(9, 0, 25));
    EXPECT_EQ(log.count(AppLogger::Level::error, QStringLiteral("Error in _pollActiveWindow")), 1);

    // Signed out: the poll is skipped and nothing changes.
    t.probe.show(QStringLiteral("Slack"), QStringLiteral("x"));
    t.user.reset();
    t.advance(60);
    EXPECT_EQ(t.sessions().size(), 3u);
}

TEST(TrackingService, RulePollFindsTheRuleOnItsLastAttempt) {
    Tracker t;
    LogLines log;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Figma"), QStringLiteral("Board"));
    t.start();
    // No rule here or in the cloud: a request was filed, holding the application name only.
    const auto requests = t.repository.localStore().get<CategorizationRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, Uuid::v5(QStringLiteral("quarn:categorization_request:figma::")));
    EXPECT_FALSE(requests[0].urlDomain);
    EXPECT_FALSE(requests[0].windowTitle);

    t.advance(22 * 5);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("(attempt 22)")), 1);
    t.addRule(t.addCategory(5, QStringLiteral("Design")), QStringLiteral("Figma"));
    t.advance(5);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(t.sessions()[0].categoryId, 5); // re-classified
    t.advance(300);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("Polling for new rule")), 23);
    EXPECT_EQ(t.clock.activeTimerCount(), 1); // the window poll only
}

TEST(TrackingService, RulePollGivesUpAfter23Attempts) {
    Tracker t;
    LogLines log;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Google Chrome"), QStringLiteral("Repo"),
                 QStringLiteral("https://GitHub.com/a"));
    t.start();
    const auto requests = t.repository.localStore().get<CategorizationRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id,
              Uuid::v5(QStringLiteral("quarn:categorization_request:google chrome:github.com:repo")));
    EXPECT_EQ(requests[0].windowTitle, QStringLiteral("Repo"));

    t.advance(24 * 5);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("Polling for new rule")), 23);
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
    // A rule that arrives later is not looked for again for this window.
    t.addRule(t.addCategory(6, QStringLiteral("Code hosting")), QStringLiteral("Google Chrome"));
    t.advance(60);
    EXPECT_EQ(updates, 0);
}

TEST(TrackingService, RuleFoundByTheFirstLookUpRebuildsTheEngineWithoutARefresh) {
    Tracker t;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    // A rule that reached the store after the engine was built.
    t.addRule(t.addCategory(5, QStringLiteral("Design")), QStringLiteral("Figma"));
    t.probe.show(QStringLiteral("Figma"), QStringLiteral("Board"));
    t.advance(5);
    EXPECT_EQ(t.sessions()[1].categoryId, 5);
    EXPECT_TRUE(t.service.engine()->hasMatchingRule(QStringLiteral("Figma"), QString(), std::nullopt));
    EXPECT_EQ(updates, 0);
}

} // namespace
