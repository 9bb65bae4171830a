#pragma once

#include "bench/bench_account.h"
#include "bench/gui_stall_probe.h"
#include "bench/made_once.h"
#include "bench/year_on_file.h"
#include "controllers/categories/categories_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/dashboard_shell_controller.h"
#include "i18n/locale_settings.h"
#include "models/tracking_rule.h"
#include "platform/offline/offline_queue.h"
#include "platform/sqlite/sqlite_worker.h"
#include "providers/locale_settings_source.h"
#include "providers/settings_providers.h"
#include "providers/tour_completed_notifier.h"
#include "providers/tracking_providers.h"
#include "services/repository/authenticated_http_client.h"
#include "services/repository/data_preferences.h"
#include "services/repository/repository_remote.h"
#include "services/theme/theme_service.h"
#include "services/tracking/tracking_service.h"
#include "tests/fakes/scripted_window_probe.h"
#include "ui/theme_applier.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "views/production_root_wiring.h"
#include "widgets/coach_mark_tour.h" // the window's tour pointer needs its type

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QPixmap>
#include <QProcess>
#include <QTcpServer>

#include <benchmark/benchmark.h>
#include <compare>

#include <memory>
#include <stdexcept>

#include <signal.h>
#include <sys/prctl.h>

// The window over a year of history as the application wires it: the records file on disk opened with
// the offline queue and the cloud client over it, the account signed in against the local backend (a
// process of its own, as the hosted service is), the services and screens taken from the provider graph.

// The local backend (`quarn_fake_cloud`) on a free loopback port, with one account, keeping its data in a
// file as the run command's does (its writes are part of what a change costs); ended by its pid.
struct LocalBackend {
    static inline const QString kKey = QStringLiteral("bench-publishable-key");
    static inline const QString kEmail = QStringLiteral("bench@example.com");
    static inline const QString kPassword = QStringLiteral("Secret-1");

    QTemporaryDir dataDir;
    QProcess process;
    QString baseUrl;

    QString dataFile() const { return dataDir.filePath(QStringLiteral("cloud.sqlite")); }

    explicit LocalBackend(int) {
        QTcpServer free;
        free.listen(QHostAddress::LocalHost, 0);
        const quint16 port = free.serverPort();
        free.close();
        process.setProgram(QStringLiteral(QUARN_FAKE_CLOUD));
        process.setArguments({QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), dataFile(),
                              QStringLiteral("--key"), kKey, QStringLiteral("--user"), kEmail + ':' + kPassword});
        // It ends with the benchmark, also one that crashed.
        process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start();
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains("Local cloud backend on") && waited.elapsed() < 30000) {
            process.waitForReadyRead(200);
            said += process.readAllStandardOutput();
        }
        if (!said.contains("Local cloud backend on"))
            throw std::runtime_error("the local backend did not start");
        baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    ~LocalBackend() {
        process.kill();
        process.waitForFinished();
    }
};

// The cloud client and offline queue of one start, as the repository's configuration stacks them.
struct AppCloud {
    QTemporaryDir queueDir;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<OfflineQueue> queue;
    std::shared_ptr<CloudClient> client;

    // Signed in with `session` (a kept sign-in) when there is one, else signed out.
    AppCloud(const LocalBackend& backend, const std::shared_ptr<Clock>& clock, const QString& session) {
        auto authenticated =
            std::make_shared<AuthenticatedHttpClient>(std::make_shared<HttpClientSender>(), LocalBackend::kKey);
        queue = OfflineQueue::create(queueDir.filePath(OfflineQueue::kDatabaseFileName), authenticated,
                                     LocalBackend::kKey, clock, QtTimerFactory::shared());
        client = std::make_shared<CloudClient>(backend.baseUrl, LocalBackend::kKey, queue->client(), credentials,
                                               clock);
        if (!session.isEmpty()) {
            credentials->seed(CloudAuthClient::kSessionKey, session);
            runToEnd(client->auth().restoreSession());
        }
    }
    QString signIn() {
        runToEnd(client->auth().signInWithPassword(LocalBackend::kEmail, LocalBackend::kPassword));
        return client->auth().currentUser()->id;
    }
    QString keptSession() { return runToEnd(credentials->read(CloudAuthClient::kSessionKey)).value_or(QString()); }
};

// The provider graph of one start over those records: preferences in memory, no window to track.
inline std::unique_ptr<ProviderContainer> appGraph(const std::shared_ptr<Clock>& clock, const AppCloud& cloud,
                                                   std::shared_ptr<AppRepository> repository) {
    // The storage preference stored as the application stores it: a section that reads it back (the
    // settings) keeps the one in force.
    auto preferences = std::make_shared<InMemoryPreferencesStore>();
    preferences->setString(DataPreferences::kStoragePreferenceKey, DataPreferences::current().storageKey());
    return std::make_unique<ProviderContainer>(std::vector<Override>{
        clockProvider.overrideWithValue(clock),
        sharedPreferencesProvider.overrideWithValue(std::move(preferences)),
        credentialStoreProvider.overrideWithValue(std::shared_ptr<CredentialStore>(cloud.credentials)),
        supabaseServiceProvider.overrideWithValue(std::make_shared<SupabaseService>(cloud.client, clock)),
        appRepositoryProvider.overrideWithValue(std::move(repository)),
        // The preferences and integrations sections read the language.
        localeSourceProvider.overrideWithValue(std::static_pointer_cast<LocaleSource>(
            std::make_shared<LocaleSettingsSource>(LocaleSettings::instance()))),
        activeWindowProbeProvider.overrideWithValue(
            std::shared_ptr<ActiveWindowProbe>(std::make_shared<ScriptedWindowProbe>()))});
}

// A year of history (YearOnFile) owned by the local backend's account, classified by the user's rules
// (one per application and per browsed site) over the backend's default rules, every day's blocks
// rebuilt from its sessions: the state a year of tracking leaves. `moveApp` then moves one
// application between two categories, each time the other way.
// The days of a classified year, and the share of its sessions its moved application takes beyond its
// fortieth (YearOnFile's heavyPercent; 0: a fortieth, as every other application).
struct YearShape {
    int days = 365;
    int heavyPercent = 0;
    auto operator<=>(const YearShape&) const = default;
};

struct ClassifiedYear {
    static inline const QString kMovedApp = QStringLiteral("App 15");

    LocalBackend& backend = madeOnce<LocalBackend>(0);
    YearOnFile year;
    QString user;
    QString session; // the kept sign-in
    int movedTo = 6; // the category index the moved app is in now

    explicit ClassifiedYear(int days) : ClassifiedYear(YearShape{days, 0}) {}
    explicit ClassifiedYear(YearShape shape) : year(shape.days, YearOnFile::kNow, shape.heavyPercent) {
        {
            AppCloud cloud(backend, year.clock, {});
            user = cloud.signIn();
            session = cloud.keptSession();
        }
        ownBy(user);
        DataPreferences::setCurrent(DataStoragePreference::offlineOnly);
        AppCloud cloud(backend, year.clock, session);
        auto repository = std::make_shared<AppRepository>(
            year.dir.path(), std::make_unique<RepositoryRemote>(cloud.client, cloud.queue));
        runToEnd(repository->pullDefaultRules());
        // Every application and site moves to the next category: every session and every day changes once.
        std::vector<TrackingRule> rules;
        for (int app = 0; app < 40; ++app)
            rules.push_back(TrackingRule(
                {.id = Uuid::v4(),
                 .userId = user,
                 .appName = app < 10 ? std::nullopt : std::optional(QStringLiteral("App %1").arg(app)),
                 .urlDomain = app < 10 ? std::optional(QStringLiteral("site%1.example.com").arg(app)) : std::nullopt,
                 .category = year.categories[std::size_t(app + 1) % year.categories.size()]}));
        repository->localStore().upsertAll(rules);
        {
            auto graph = appGraph(year.clock, cloud, repository);
            auto tracking = graph->read(trackingServiceProvider);
            runToEnd(tracking->initEngine());
            runToEnd(tracking->recalculateCategories());
        }
        // The set-up's stopped workers may still end a write: they end first. The copy is the database's
        // own (a file copy of a log that is being checkpointed would mix two states of the records).
        SqliteWorker::awaitStoppedThreads();
        repository->database().executeScript(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        repository->database().execute(QStringLiteral("VACUUM INTO ?"),
                                       {m_pristine.filePath(QStringLiteral("records"))});
        repository.reset();
        cloud.queue->stop();
    }

    QString recordsFile() const { return year.dir.filePath(AppRepository::kDatabaseFileName); }
    // The records as the set-up left them, before a start: every run begins from the same file (a run
    // under cloud sync leaves a backlog for the cloud that would weigh on the next), and moves the app
    // the same way.
    void restore() {
        // The workers the last start stopped end first: none of them writes to the file replaced here.
        SqliteWorker::awaitStoppedThreads();
        for (const char* suffix : {"-wal", "-shm", ""})
            QFile::remove(recordsFile() + QLatin1String(suffix));
        QFile::copy(m_pristine.filePath(QStringLiteral("records")), recordsFile());
        movedTo = 6;
    }
    const Category& category(int index) const { return *year.categories[std::size_t(index)]; }
    // The category the next move takes the app to (and notes it).
    Category nextMove() {
        movedTo = movedTo == 6 ? 2 : 6;
        return category(movedTo);
    }

  private:
    QTemporaryDir m_pristine;

    void ownBy(const QString& owner) {
        sqlite3* db = nullptr;
        sqlite3_open(recordsFile().toUtf8().constData(), &db);
        std::vector<std::string> tables;
        sqlite3_exec(
            db,
            "SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
            "WHERE m.type = 'table' AND p.name = 'user_id'",
            [](void* into, int, char** values, char**) {
                static_cast<std::vector<std::string>*>(into)->push_back(values[0]);
                return 0;
            },
            &tables, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string& table : tables)
            sqlite3_exec(db,
                         ("UPDATE \"" + table + "\" SET user_id = '" + owner.toStdString() + "' WHERE user_id = 'u1'")
                             .c_str(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

// One start of the application over the classified year (as the set-up left it): its cloud client and queue, the records opened
// over them, the provider graph, and the dashboard the production wiring builds (tracking on, with no
// window to track). The storage preference is set before the records open.
struct WiredApp {
    ClassifiedYear& year;
    AppCloud cloud;
    std::shared_ptr<AppRepository> repository;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> view;
    int refreshes = 0;
    ProviderSubscription refreshed;

    WiredApp(ClassifiedYear& classified, DataStoragePreference storage, bool signedIn = true)
        : year((classified.restore(), classified)),
          cloud(classified.backend, classified.year.clock, signedIn ? classified.session : QString()) {
        DataPreferences::setCurrent(storage);
        // The shell reads the signed-in user from the process-wide cloud client.
        CloudClient::setShared(cloud.client);
        repository = std::make_shared<AppRepository>(year.year.dir.path(),
                                                     std::make_unique<RepositoryRemote>(cloud.client, cloud.queue));
        container = appGraph(year.year.clock, cloud, repository);
        runToEnd(container->read(tourCompletedProvider.notifier())->completeTour());
        for (auto* tour : {&categoriesTourCompletedProvider, &calendarTourCompletedProvider,
                           &reportsTourCompletedProvider, &integrationsTourCompletedProvider,
                           &preferencesTourCompletedProvider})
            runToEnd(container->read(tour->notifier())->completeTour());
        ThemeApplier::applyToApplication(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
        refreshed = container->listen(dashboardRefreshProvider, [this](const auto&, const auto&) { ++refreshes; });
    }
    ~WiredApp() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        refreshed = {};
        container.reset();
        repository.reset();
        cloud.queue->stop();
        CloudClient::setShared(nullptr);
    }

    DashboardView* dashboard() const { return qobject_cast<DashboardView*>(view.get()); }
    CategoriesView* categories() const { return qobject_cast<CategoriesView*>(dashboard()->currentPage()); }

    // The dashboard built, as the root view does for a signed-in account; `show` shows it.
    void build() {
        view.reset(productionRootWiring().dashboard(*container));
        view->resize(1280, 720);
    }
    void show() {
        build();
        view->show();
    }
    // Shown, until the start's sync and today's rebuild have each refreshed the screens and the window
    // stayed idle a second.
    void showStarted() {
        const int before = refreshes;
        show();
        GuiStallProbe probe;
        probe.start();
        probe.turnUntil([&] { return refreshes >= before + 2 || probe.elapsed() > 30000; });
        probe.turnFor(1000);
        probe.stop();
    }
    // A section chosen on the rail, until it stayed idle for `idleMs`.
    void visit(int section, double idleMs = 300) {
        dashboard()->controller()->selectNav(section);
        GuiStallProbe probe;
        probe.start();
        probe.turnFor(idleMs);
        benchmark::DoNotOptimize(view->grab());
        probe.stop();
    }
    // The categories section open with its apps read: where the user maps an app to a category.
    void openCategories() {
        dashboard()->controller()->selectNav(DashboardShellController::kCategories);
        GuiStallProbe probe;
        probe.start();
        const auto ready = [](const TabLoadState& s) { return s.kind == TabLoadState::Kind::ready; };
        probe.turnUntil([&] { return categories() && ready(categories()->controller()->apps()->loadState()); });
        probe.turnFor(200);
        probe.stop();
    }
    // The moved app mapped to its next category on the apps tab (the rule written, every session
    // classified again, the changed days rebuilt, the screens refreshed).
    QCoro::Task<void> moveApp() {
        return categories()->controller()->apps()->mapItem(ClassifiedYear::kMovedApp, year.nextMove());
    }
};
