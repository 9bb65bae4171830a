#include "controllers/settings_controller.h"

#include "fakes/at_first_insert.h"
#include "fakes/held_cloud.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_analytics_client.h"
#include "models/category.h"
#include "models/task.h"
#include "platform/cloud/cloud_errors.h"
#include "providers/tray_providers.h"
#include "services/auth/account_change_handler.h"
#include "services/shell/product_website.h"
#include "services/telemetry/analytics_service.h"
#include "services/tracking/tracking_service.h"
#include "services/onboarding/new_database_setup.h"
#include "services/tracking/unsaved_sessions_file.h"
#include "services/repository/pending_clear.h"
#include "settings_screens_graph.h"
#include "tools/local_cloud/local_cloud_defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

namespace settings_controller_test {

namespace {

// A progress card that only records that it was closed.
struct RecordedProgress : SignOutProgress {
    QStringList* log;
    explicit RecordedProgress(QStringList* log) : log(log) {}
    void close() override { *log << QStringLiteral("progress closed"); }
};

struct SettingsScreen {
    std::unique_ptr<SettingsScreensGraph> graph;
    QStringList log;
    std::unique_ptr<SettingsController> controller;

    explicit SettingsScreen(
        std::unique_ptr<SettingsScreensGraph> g = std::make_unique<SettingsScreensGraph>(),
        SettingsController::Hooks hooks = {})
        : graph(std::move(g)) {
        hooks.toast = graph->toastRecorder();
        hooks.showSignOutProgress = [this](const QString& text) {
            log << QStringLiteral("progress: ") + text;
            return std::make_unique<RecordedProgress>(&log);
        };
        hooks.openUrl = [this](const QString& url) { log << QStringLiteral("open ") + url; };
        controller = std::make_unique<SettingsController>(*graph->container, std::move(hooks));
    }
};

TEST(SettingsController, TheAccountCardShowsTheUserOfTheMomentAndClaimsCloudSyncOnlyUnderIt) {
    SettingsScreen signedOut;
    EXPECT_EQ(signedOut.controller->initials(), "U");
    EXPECT_EQ(signedOut.controller->identityLine(), "Not logged in");

    auto graph = std::make_unique<SettingsScreensGraph>();
    graph->cloud.signIn(QStringLiteral("9lives@example.com"));
    SettingsScreen screen(std::move(graph));
    EXPECT_EQ(screen.controller->initials(), "9L");
    EXPECT_EQ(screen.controller->identityLine(), "9lives@example.com");

    EXPECT_TRUE(screen.controller->showsCloudSyncBadge());
    int changes = 0;
    QObject::connect(screen.controller.get(), &SettingsController::changed, [&] { ++changes; });
    awaitTask(screen.graph->container->read(dataPreferencesProvider.notifier())
                  ->setStoragePreference(DataStoragePreference::offlineWithBackup));
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(screen.controller->showsCloudSyncBadge());
}

TEST(SettingsController, SignedOutTheSignOutSkipsRebuildAndFlushAndClosesTheCardFirst) {
    SettingsScreen screen;
    LogCapture logs;
    awaitTask(screen.controller->signOut());
    EXPECT_EQ(screen.log, (QStringList{"progress: Sign Out...", "progress closed"}));
    EXPECT_FALSE(logs.contains(AppLogger::Level::warning, QStringLiteral("Error during logout sync")));
    EXPECT_FALSE(screen.controller->isSigningOut());
}

TEST(SettingsController, AQueueThatDoesNotDrainInFiveSecondsIsLeftBehindAndTheUserSignedOut) {
    auto graph = std::make_unique<SettingsScreensGraph>();
    graph->cloud.signIn();
    HeldCloud held;
    graph->repository =
        std::make_shared<AppRepository>(graph->dir.filePath(QStringLiteral("held")), held.remote());
    // One write the backend refused stays queued; the flush then waits for an answer that never comes.
    held.sender->autoStatus = [](const HttpRequest&) { return 503; };
    EXPECT_THROW(awaitTask(graph->repository->upsert(Task({.id = QStringLiteral("t-1"),
                                                           .title = QStringLiteral("Plan"),
                                                           .status = QStringLiteral("backlog")}))),
                 CloudRequestError);
    held.sender->autoStatus = {};
    held.queue->stop();            // only the flush sends
    held.clock->advanceSeconds(6); // old enough to be replayed
    SettingsScreen screen(std::move(graph));
    LogCapture logs;

    auto signingOut = screen.controller->signOut();
    EXPECT_TRUE(screen.controller->isSigningOut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.sender->pending() == 1u; }, 5000));
    EXPECT_EQ(screen.log, QStringList{"progress: Sign Out..."});
    screen.graph->clock->advance(std::chrono::milliseconds(5000));
    awaitTask(std::move(signingOut));
    EXPECT_TRUE(
        logs.contains(AppLogger::Level::warning, QStringLiteral("[SettingsView] Error during logout sync")));
    EXPECT_EQ(screen.log.last(), "progress closed");
    EXPECT_FALSE(screen.graph->supabase->currentUser());
    held.sender->answerAll(503);
}

// Sign-out from this screen while a write of the user could not be sent, then another user signs
// in: that write is never sent under the new user's session, and it stays in the local store.
TEST(SettingsController, WritesLeftQueuedAtSignOutAreNeverSentForTheNextUser) {
    auto graph = std::make_unique<SettingsScreensGraph>();
    CloudStack& cloud = graph->cloud;
    cloud.signIn(QStringLiteral("ada@example.com"));
    graph->repository =
        std::make_shared<AppRepository>(graph->dir.filePath(QStringLiteral("synced")),
                                        std::make_unique<RepositoryRemote>(cloud.cloud, cloud.queue));
    const std::shared_ptr<AppRepository> repository = graph->repository;
    cloud.backend.dropPath("/rest/v1/tasks");
    try {
        awaitTask(repository->upsert(Task({.id = QStringLiteral("ada-task"),
                                           .userId = cloud.cloud->auth().currentUser()->id,
                                           .title = QStringLiteral("Ada's plan"),
                                           .status = QStringLiteral("backlog")})));
    } catch (const CloudRequestError&) {
    }
    ASSERT_EQ(cloud.jobs().all().size(), 1u);

    // The root view's account handler, as the application wires it.
    AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), graph->clock};
    AccountChangeHandler::Dependencies d;
    d.setCrashUser = [](const QString&) {};
    d.clearCrashUser = [] {};
    d.stopTracking = []() -> QCoro::Task<void> { co_return; };
    d.clearOfflineQueue = [repository] { return repository->clearOfflineQueue(); };
    d.configureRepository = []() -> QCoro::Task<void> { co_return; };
    d.invalidateRepository = [] {};
    d.triggerRefresh = [] {};
    d.deleteJobsForDifferentUser = [repository](const QString& id) {
        return repository->deleteOfflineQueueJobsForDifferentUser(id);
    };
    d.syncPreferences = []() -> QCoro::Task<void> { co_return; };
    d.analytics = [&analytics]() -> AnalyticsService& { return analytics; };
    d.languageCode = [] { return QStringLiteral("en"); };
    AccountChangeHandler handler(std::move(d));
    auto subscription = cloud.cloud->auth().authStateChanges().listen(
        [&handler](const AuthState& state) { handler.onAuthState(state); });
    processEvents();

    SettingsScreen screen(std::move(graph));
    awaitTask(screen.controller->signOut());
    processEvents();

    cloud.backend.clearFailures();
    cloud.backend.clearRequests();
    cloud.signIn(QStringLiteral("bo@example.com"));
    processEvents();
    cloud.queue->stop();
    cloud.clock->advanceSeconds(6);
    awaitTask(repository->flushOfflineQueue());
    EXPECT_TRUE(cloud.backend.requestsTo("POST", "/rest/v1/tasks").empty());
    EXPECT_TRUE(cloud.jobs().all().empty());
    const auto tasks = repository->localStore().get<Task>();
    ASSERT_EQ(tasks.size(), 1u); // the record itself is kept
    EXPECT_EQ(tasks[0].id, "ada-task");
}

TEST(SettingsController, ReplaysClearTheFlagAndGoToTheSection) {
    SettingsScreen screen;
    ProviderContainer& c = *screen.graph->container;
    awaitTask(c.read(integrationsTourCompletedProvider.notifier())->completeTour());
    awaitTask(c.read(tourCompletedProvider.notifier())->completeTour());

    screen.controller->replaySectionTour(AppSection::integrations);
    EXPECT_FALSE(c.read(integrationsTourCompletedProvider));
    EXPECT_EQ(c.read(pendingNavigationProvider), AppSection::integrations);
    processEvents();
    EXPECT_FALSE(screen.graph->preferences->containsKey("has_completed_tour_integrations"));

    screen.controller->replayDashboardTour();
    processEvents();
    EXPECT_FALSE(c.read(tourCompletedProvider));
}

TEST(SettingsController, TheUpdateCheckSaysUpToDateAndTheLinksOpenTheSitesPages) {
    SettingsScreen screen;
    awaitTask(screen.controller->checkForUpdates());
    EXPECT_EQ(screen.graph->toastTexts(), QStringList{"You're on the latest version of Quarn."});
    screen.controller->openPrivacyPolicy();
    screen.controller->openTermsOfService();
    EXPECT_EQ(screen.log, (QStringList{"open " + ProductWebsite::pageUrl("/privacy"),
                                       "open " + ProductWebsite::pageUrl("/terms")}));
}

// The state folder (where the log lies) in a temporary folder while a test runs.
struct TemporaryStateHome {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_STATE_HOME");
    bool wasSet = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    TemporaryStateHome() { qputenv("XDG_STATE_HOME", dir.path().toUtf8()); }
    ~TemporaryStateHome() {
        if (wasSet)
            qputenv("XDG_STATE_HOME", saved);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    QString quarnFolder() const { return dir.filePath(QStringLiteral("quarn")); }
};

// Clearing the local data against the application's own configured repository.
class ClearLocalData : public ::testing::Test {
  protected:
    TemporaryStateHome state; // the clear forgets kept sessions there too
    std::function<QString()> savedFolder = AppRepository::applicationSupportDirectoryProvider;
    QTemporaryDir support;
    std::unique_ptr<SettingsScreensGraph> graph;
    QString key, url; // of the fake backend, which lives as long as the graph, wherever it is held

    void SetUp() override {
        graph = std::make_unique<SettingsScreensGraph>(nullptr, std::vector<Override>{}, true);
        key = graph->cloud.backend.publishableKey();
        url = graph->cloud.backend.baseUrl();
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        AppRepository::setDependencies(RepositoryDependencies{.preferences = graph->preferences,
                                                              .credentials = graph->cloud.credentials,
                                                              .clock = graph->clock,
                                                              .timers = graph->clock,
                                                              .newHttpSender = {},
                                                              .checkRecords = {},
                                                              .onRecordsProblem = {}});
        AppRepository::applicationSupportDirectoryProvider = [this] { return support.path(); };
        awaitTask(configure());
        // Written here only: the cloud, which a clear reads again, never holds it.
        AppRepository::instance().localStore().upsert(
            Category{.id = 41, .displayName = QStringLiteral("Before")});
    }
    void TearDown() override {
        graph.reset();
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        AppRepository::setDependencies({});
        AppRepository::applicationSupportDirectoryProvider = savedFolder;
    }
    QCoro::Task<void> configure() { co_await AppRepository::configure(key, url); }
    std::vector<Category> categories() {
        return graph->container->read(appRepositoryProvider)->localStore().get<Category>();
    }
    // The app works: the graph gives the configured repository, which stores and reads.
    void expectWorking(const char* fault) {
        ASSERT_TRUE(AppRepository::isConfigured()) << fault;
        const auto repository = graph->container->read(appRepositoryProvider);
        EXPECT_EQ(repository, AppRepository::sharedInstance()) << fault;
        awaitTask(repository->upsert(Category{.id = 42, .displayName = QStringLiteral("After")}));
        bool found = false;
        for (const Category& category : repository->localStore().get<Category>())
            found = found || category.id == 42;
        EXPECT_TRUE(found) << fault;
    }
};

TEST_F(ClearLocalData, StartsAgainOnAnEmptyDatabaseAndSaysSo) {
    SettingsScreen screen(std::move(graph));
    graph = std::move(screen.graph);
    const auto before = graph->container->read(appRepositoryProvider);
    EXPECT_TRUE(awaitTask(screen.controller->clearLocalData()));
    EXPECT_NE(graph->container->read(appRepositoryProvider), before);
    EXPECT_TRUE(categories().empty() || categories().front().id != 41);
    EXPECT_EQ(graph->toastTexts(), QStringList{"Local database cache cleared successfully."});
    EXPECT_FALSE(screen.controller->isClearingLocalData());
    expectWorking("none");
    screen.controller.reset();
}

TEST_F(ClearLocalData, ARunningTrackerGoesOnOnTheNewDatabase) {
    graph->cloud.signIn();
    ProviderContainer& c = *graph->container;
    awaitTask(c.read(trackingStateProvider.notifier())->toggleTracking());
    const auto before = c.read(trackingServiceProvider);
    ASSERT_TRUE(before->isRunning());
    SettingsScreen screen(std::move(graph));
    EXPECT_TRUE(awaitTask(screen.controller->clearLocalData()));
    const auto after = c.read(trackingServiceProvider);
    EXPECT_NE(after, before);
    EXPECT_TRUE(after->isRunning());
    EXPECT_TRUE(c.read(trackingStateProvider));
    graph = std::move(screen.graph);
    screen.controller.reset();
}

// Offline with backups, tracking a terminal: the records exist nowhere else, so the open session is
// ended into them and they are kept aside; the sessions the disk once refused do not
// come back; the new database has the shared categories and default rules at once, so the terminal's
// next session is classified by them.
TEST_F(ClearLocalData, OfflineTheOnlyCopyIsKeptAsideAndTheNewDatabaseClassifiesAtOnce) {
    LocalCloudDefaults::builtIn()->installInto(graph->cloud.backend.tables());
    graph->cloud.signIn();
    ProviderContainer& c = *graph->container;
    awaitTask(c.read(dataPreferencesProvider.notifier())
                  ->setStoragePreference(DataStoragePreference::offlineWithBackup));
    graph->probe->show(QStringLiteral("XTerm"), QStringLiteral("ada@desk: ~/src"));
    awaitTask(c.read(trackingStateProvider.notifier())->toggleTracking());
    ASSERT_TRUE(c.read(trackingServiceProvider)->isRunning());
    const QString folder = AppRepository::instance().databaseFolder();
    // Kept sessions of an earlier outage, one in each place the tracker keeps them.
    QDir().mkpath(state.quarnFolder());
    const QStringList keptFolders = {folder, state.quarnFolder()};
    QStringList unsaved;
    for (const QString& keptFolder : keptFolders) {
        const DateTime start = graph->clock->now().addSeconds(-3600);
        const AppSession outage({.id = QStringLiteral("kept-%1").arg(unsaved.size()),
                                 .userId = graph->cloud.cloud->auth().currentUser()->id,
                                 .appName = QStringLiteral("XTerm"),
                                 .windowTitle = QStringLiteral("ada@desk: ~/old"),
                                 .startTime = start,
                                 .endTime = start.addSeconds(600),
                                 .durationSeconds = 600});
        const std::optional<QString> path = UnsavedSessionsFile(keptFolder, QString()).keep({outage});
        ASSERT_TRUE(path);
        unsaved << *path;
    }

    SettingsScreen screen(std::move(graph));
    graph = std::move(screen.graph);
    EXPECT_TRUE(awaitTask(screen.controller->clearLocalData()));

    // The terminal's session after the clear is classified by the default rules.
    const auto engine = c.read(trackingServiceProvider)->engine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->match(QStringLiteral("XTerm"), QStringLiteral("ada@desk: ~/src"), std::nullopt)
                  .category->displayName,
              QStringLiteral("Coding"));
    // The kept sessions of before do not come back: the new database holds only the terminal's new one.
    const std::vector<AppSession> sessions = c.read(appRepositoryProvider)->localStore().get<AppSession>();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions.front().id.value_or(QString()).startsWith(QStringLiteral("kept-")));
    ASSERT_TRUE(sessions.front().category);
    EXPECT_EQ(sessions.front().category->displayName, QStringLiteral("Coding"));
    EXPECT_FALSE(c.read(appRepositoryProvider)->localStore().get<TrackingRule>().empty());
    for (const QString& path : unsaved) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
        // Never stored anywhere: kept beside, under a name no start reads, with the session in it.
        const QFileInfo info(path);
        const QStringList aside = info.dir().entryList({info.completeBaseName() + QStringLiteral(".set-aside-*.json")});
        ASSERT_EQ(aside.size(), 1) << path.toStdString();
        QFile file(info.dir().filePath(aside.front()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("ada@desk: ~/old")) << path.toStdString();
    }
    // The records of before are kept aside, the open session ended in them.
    const QStringList aside = QDir(folder).entryList({QStringLiteral("quarn_repository-cleared-*.sqlite")});
    ASSERT_EQ(aside.size(), 1);
    const QString kept = QDir(folder).filePath(aside.front());
    {
        SqliteDatabase old(kept);
        EXPECT_EQ(old.query(QStringLiteral("SELECT id FROM AppSession WHERE end_time IS NOT NULL")).size(),
                  1u);
    }
    EXPECT_EQ(graph->toastTexts(),
              QStringList{QStringLiteral("Local database cleared. Your earlier records are kept in %1.")
                              .arg(QDir::toNativeSeparators(kept))});

    screen.controller.reset();
}

// The ids of the sessions kept in a set-aside copy of the kept sessions' file.
QSet<QString> keptIn(const QString& setAsideFile) {
    QTemporaryDir copy;
    QFile::copy(setAsideFile, QDir(copy.path()).filePath(UnsavedSessionsFile::kFileName));
    QSet<QString> ids;
    for (const AppSession& session : UnsavedSessionsFile(copy.path(), QString()).load())
        ids.insert(session.id.value_or(QString()));
    return ids;
}

QSet<QString> keptSessionIds(SqliteDatabase& db) {
    QSet<QString> ids;
    for (const SqlRow& row : db.query(QStringLiteral("SELECT id FROM AppSession WHERE id LIKE 'kept-%'")))
        ids.insert(std::get<QString>(row.columns().front().second));
    return ids;
}

// A start writes back the sessions an earlier run kept, a batch at a time, when the user clears the
// local data: the write-back ends first, none of those sessions reaches the new database and no kept
// file lies beside it; what was stored and what was not stay in the files moved aside.
TEST_F(ClearLocalData, AClearDuringTheWriteBackOfKeptSessionsBringsNoneOfThemBack) {
    graph->cloud.signIn();
    ProviderContainer& c = *graph->container;
    awaitTask(c.read(dataPreferencesProvider.notifier())->setStoragePreference(DataStoragePreference::offlineOnly));
    const QString userId = graph->cloud.cloud->auth().currentUser()->id;
    const QString folder = AppRepository::instance().databaseFolder();
    constexpr int kKept = 6000;
    std::vector<AppSession> kept;
    const DateTime start = graph->clock->now().addDays(-2);
    for (int i = 0; i < kKept; ++i)
        kept.push_back(AppSession({.id = QStringLiteral("kept-%1").arg(i),
                                   .userId = userId,
                                   .appName = QStringLiteral("Code"),
                                   .windowTitle = QStringLiteral("a.cpp"),
                                   .startTime = start.addSeconds(10 * i),
                                   .endTime = start.addSeconds(10 * i + 5),
                                   .durationSeconds = 5}));
    ASSERT_TRUE(UnsavedSessionsFile(folder, QString()).keep(kept));
    const std::shared_ptr<AppRepository> old = AppRepository::sharedInstance();
    SettingsScreen screen(std::move(graph));
    graph = std::move(screen.graph);
    // The clear is asked for from inside the write of the write-back's first batch: it comes before the
    // write-back's next batch however the threads are scheduled.
    std::optional<QCoro::Task<bool>> clearing;
    qsizetype storedAtTheClear = 0;
    const AtFirstInsert firstKept(old->database(), QStringLiteral("AppSession"), QStringLiteral("NEW.id LIKE 'kept-%'"),
                                  [&] {
                                      storedAtTheClear = keptSessionIds(old->database()).size();
                                      clearing.emplace(screen.controller->clearLocalData());
                                  });
    awaitTask(c.read(trackingStateProvider.notifier())->toggleTracking());
    ASSERT_TRUE(runUntil([&] { return clearing.has_value(); }));
    ASSERT_GT(storedAtTheClear, 0);
    ASSERT_LT(storedAtTheClear, kKept) << "the write-back ended before the clear";
    const bool cleared = awaitTask(std::move(*clearing));
    EXPECT_TRUE(cleared) << graph->toastTexts().join(QStringLiteral(" | ")).toStdString();
    awaitTask(c.read(trackingServiceProvider)->keptSessionsRestored());
    processEvents();

    EXPECT_TRUE(keptSessionIds(AppRepository::instance().database()).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(UnsavedSessionsFile::kFileName)));
    EXPECT_FALSE(QFile::exists(QDir(state.quarnFolder()).filePath(UnsavedSessionsFile::kFileName)));
    // Every kept session is in the former records or in the kept file set aside beside them.
    const QStringList asideRecords = QDir(folder).entryList({QStringLiteral("quarn_repository-cleared-*.sqlite")});
    const QStringList asideKept = QDir(folder).entryList(
        {QFileInfo(UnsavedSessionsFile::kFileName).completeBaseName() + QStringLiteral(".set-aside-*.json")});
    ASSERT_EQ(asideRecords.size(), 1);
    ASSERT_EQ(asideKept.size(), 1);
    SqliteDatabase former(QDir(folder).filePath(asideRecords.front()), SqliteDatabase::Access::readOnly);
    // On a busy machine the write-back's last batches may reach the former records before the clear closes
    // them; either way none is lost and none reaches the new records.
    QSet<QString> everywhere = keptSessionIds(former);
    everywhere.unite(keptIn(QDir(folder).filePath(asideKept.front())));
    EXPECT_EQ(everywhere.size(), kKept);
    // The memory release of the start-up may come after the clear closed the former records.
    EXPECT_NO_THROW(old->releaseMemory());
    screen.controller.reset();
}

// The backend cannot be reached when the local data is cleared: no rule of the user is stored for a
// category that is missing; offline, the user's own rules and category settings are the former ones;
// the shared categories and default rules are read in as soon as the backend answers, and under cloud
// sync the user's own rules with them (the cloud holds them).
TEST_F(ClearLocalData, WithoutTheBackendTheUsersRulesStayRightAndTheSharedListsComeOnceItAnswers) {
    LocalCloudDefaults::builtIn()->installInto(graph->cloud.backend.tables());
    graph->cloud.signIn();
    const QString userId = graph->cloud.cloud->auth().currentUser()->id;
    ProviderContainer& c = *graph->container;
    struct Mode {
        const char* name;
        DataStoragePreference preference;
    };
    const Mode modes[] = {{"offline only", DataStoragePreference::offlineOnly},
                          {"offline with backup", DataStoragePreference::offlineWithBackup},
                          {"cloud sync", DataStoragePreference::cloudSync}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        awaitTask(c.read(dataPreferencesProvider.notifier())->setStoragePreference(mode.preference));
        const std::shared_ptr<AppRepository> before = AppRepository::sharedInstance();
        std::shared_ptr<const Category> coding;
        // Read from the cloud (the fixture's own category is the only one stored so far).
        for (const Category& category :
             awaitTask(before->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist,
                                             LocalQuery::whereEquals(QStringLiteral("displayName"), QStringLiteral("Coding")))))
            coding = std::make_shared<const Category>(category);
        ASSERT_TRUE(coding);
        awaitTask(before->pullDefaultRules());
        awaitTask(before->upsert(TrackingRule({.id = QStringLiteral("own-xterm"),
                                               .userId = userId,
                                               .appName = QStringLiteral("XTerm"),
                                               .category = coding})));
        awaitTask(before->upsert(UserCategorySetting{.id = QStringLiteral("own-setting"),
                                                     .userId = userId,
                                                     .categoryId = *coding->id,
                                                     .isFocusCategory = true}));
        for (const char* path : {"/rest/v1/categories", "/rest/v1/tracking_rules", "/rest/v1/user_category_settings"})
            graph->cloud.backend.dropPath(path);

        SettingsScreen screen(std::move(graph));
        graph = std::move(screen.graph);
        EXPECT_TRUE(awaitTask(screen.controller->clearLocalData()));
        screen.controller.reset();
        const std::shared_ptr<AppRepository> after = AppRepository::sharedInstance();
        const auto ownRules = [&] {
            return after->localStore().get<TrackingRule>(LocalQuery::whereEquals(QStringLiteral("userId"), userId));
        };
        for (const TrackingRule& rule : ownRules())
            EXPECT_NE(derivedCategoryId(rule.categoryId, rule.category), 9) << rule.appName->toStdString();
        if (mode.preference != DataStoragePreference::cloudSync) {
            const std::vector<TrackingRule> own = ownRules();
            ASSERT_EQ(own.size(), 1u);
            EXPECT_EQ(own.front().appName, QStringLiteral("XTerm"));
            EXPECT_EQ(own.front().category->displayName, QStringLiteral("Coding"));
            const std::vector<UserCategorySetting> settings = after->localStore().get<UserCategorySetting>();
            ASSERT_EQ(settings.size(), 1u);
            EXPECT_TRUE(settings.front().isFocusCategory);
        }

        graph->cloud.backend.clearFailures();
        graph->clock->advance(NewDatabaseSetup::kRetryPeriod);
        const auto sharedListsIn = [&] {
            LocalQuery defaults = LocalQuery::whereEquals(QStringLiteral("userId"), SqlValue());
            return !after->localStore().get<Category>().empty() &&
                   !after->localStore().get<TrackingRule>(defaults).empty() && !ownRules().empty();
        };
        EXPECT_TRUE(QTest::qWaitFor(sharedListsIn, 10000));
        for (const TrackingRule& rule : ownRules())
            EXPECT_EQ(rule.category->displayName, QStringLiteral("Coding")) << rule.appName->toStdString();
        graph->toasts.clear();
    }
}

// The process ends at each step after the confirm (its work stops where it stands, nothing of it
// runs on): the next start finishes the clear before the records open. Right after the pause of
// tracking, before the clear itself began, is the step an end must not slip through.
TEST_F(ClearLocalData, AnEndAtAnyStepAfterTheConfirmIsTakenUpAtTheNextStart) {
    struct Step {
        const char* name;
        bool insideTheClear; // the clear began and waits for a long job; else it never begins
    };
    const Step steps[] = {{"after the pause of tracking", false}, {"inside the clear", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QString folder = AppRepository::instance().databaseFolder();
        // Held for good, as is `never` (it never fires): the step's work stands still, as in a process
        // that ended there.
        auto running = std::make_shared<std::optional<RecordsGeneration::Job>>();
        if (step.insideTheClear)
            *running = AppRepository::instance().longJobs().begin();
        auto never = std::make_shared<QTimer>();
        SettingsController::Hooks hooks;
        hooks.clearAllLocalData = [step, never, running](std::shared_ptr<AppRepository> repository) -> QCoro::Task<void> {
            if (step.insideTheClear)
                co_await repository->clearAllLocalData();
            else
                co_await qCoro(never.get(), &QTimer::timeout);
        };
        // A cut clear that the end of its held job lets on (a later test's teardown) goes no further: the
        // graph it would rebuild is gone by then.
        hooks.configureRepository = [never]() -> QCoro::Task<void> { co_await qCoro(never.get(), &QTimer::timeout); };
        SettingsScreen screen(std::move(graph), std::move(hooks));
        QCoro::Task<bool> clearing = screen.controller->clearLocalData();
        ASSERT_FALSE(clearing.isReady());

        // The next start.
        AppRepository::setInstance(nullptr);
        CloudClient::setShared(nullptr);
        awaitTask(configure());
        bool before = false;
        for (const Category& category : AppRepository::instance().localStore().get<Category>())
            before = before || category.id == 41;
        EXPECT_FALSE(before);
        EXPECT_FALSE(PendingClear::isPending(folder));
        EXPECT_TRUE(PendingClear::finishedInThisRun());

        // The cut clear is left where it stands (its controller with it); the next step starts from
        // records with the row again.
        graph = std::move(screen.graph);
        (void)screen.controller.release();
        AppRepository::instance().localStore().upsert(Category{.id = 41, .displayName = QStringLiteral("Before")});
        (void)clearing;
    }
}

TEST_F(ClearLocalData, WhicheverStepFailsTheAppKeepsWorkingAndTheToastNamesTheFailure) {
    struct Fault {
        const char* name;
        bool closedNotDeleted; // as when the file cannot be deleted: closed, still published
        bool afterClear;
        bool configureOnce;
        const char* message;
    };
    const Fault faults[] = {
        {"deleting the database", true, false, false, "could not delete quarn_repository.sqlite"},
        {"after the deletion", false, true, false, "could not delete the queue file"},
        {"while configuring", false, false, true, "migration failed"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        auto failConfigure = std::make_shared<bool>(fault.configureOnce);
        SettingsController::Hooks hooks;
        hooks.clearAllLocalData = [fault](std::shared_ptr<AppRepository> repository) -> QCoro::Task<void> {
            if (fault.closedNotDeleted) {
                repository->database().close();
                throw std::runtime_error(fault.message);
            }
            co_await repository->clearAllLocalData();
            if (fault.afterClear)
                throw std::runtime_error(fault.message);
        };
        hooks.configureRepository = [this, failConfigure]() -> QCoro::Task<void> {
            if (std::exchange(*failConfigure, false))
                throw std::runtime_error("migration failed");
            co_await configure();
        };
        SettingsScreen screen(std::move(graph), std::move(hooks));
        EXPECT_FALSE(awaitTask(screen.controller->clearLocalData()));
        EXPECT_EQ(screen.graph->toastTexts(), QStringList{QStringLiteral("Failed to clear database: ") +
                                                          QString::fromUtf8(fault.message)});
        graph = std::move(screen.graph);
        screen.controller.reset();
        expectWorking(fault.name);
        graph->toasts.clear();
    }
}

} // namespace

} // namespace settings_controller_test
