#pragma once

// A tracker over a fresh store, shared by the tracker's tests and those of the units it works through.
#include "platform/sqlite/sqlite_worker.h"
#include "services/tracking/tracking_service.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/scripted_window_probe.h"
#include "models/category.h"
#include "platform/log/app_logger.h"
#include "platform/prefs/preferences_store.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/repository_remote.h"
#include "services/shell/app_config.h"
#include "services/tracking/aggregation_service.h"
#include "utils/uuid.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <thread>

namespace tracker_fixture {

inline const QString kUser = QStringLiteral("u1");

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

// Sessions routed to the cloud (the configuration keeps them local), for as long as it lives.
struct SessionsToTheCloud {
    AppConfig saved = AppConfig::instance();
    DataStoragePreference preference = DataPreferences::current();
    SessionsToTheCloud() {
        AppConfig config = saved;
        config.syncSessions = true;
        AppConfig::initialize(config);
        DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    }
    ~SessionsToTheCloud() {
        AppConfig::initialize(saved);
        DataPreferences::setCurrent(preference);
    }
};

// A tracker over a fresh store, a scripted foreground window and a manual clock at 09:00.
struct Tracker {
    explicit Tracker(std::unique_ptr<RepositoryRemote> remote = nullptr)
        : repository(dir.path(), std::move(remote)) {}

    static constexpr int kTurns = 12;

    QTemporaryDir dir;
    AppRepository repository;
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
    // A rule of every user for a web domain, and a title pattern when given.
    void addSiteRule(const Category& category, const QString& domain,
                     std::optional<QString> titleRegex = std::nullopt) {
        repository.localStore().upsert(
            TrackingRule({.id = Uuid::v4(),
                          .urlDomain = domain,
                          .windowTitleRegex = std::move(titleRegex),
                          .category = std::make_shared<const Category>(category)}));
    }
    void start() { awaitTask(service.start()); }
    void advance(std::int64_t seconds) {
        clock.advanceSeconds(seconds);
        settle();
    }
    // Lets queued events run (a day's totals are written on turns of their own, one batch a turn), and the
    // offline queue's work, which its own thread does and hands back at later turns.
    void settle() {
        processEvents(kTurns);
        for (int round = 0; round < 5 && repository.remote(); ++round) {
            repository.remote()->queue().client()->store().waitFor([] {});
            processEvents();
        }
        // And the work of the records' worker threads (a re-classification's reads and writes), each
        // job's result handed back at a later turn, until no new job comes.
        for (long long seen = -1; seen != SqliteWorker::jobsAsked();) {
            seen = SqliteWorker::jobsAsked();
            QElapsedTimer waited;
            waited.start();
            while (SqliteWorker::jobsPending() > 0 && waited.elapsed() < 10000)
                std::this_thread::yield();
            processEvents(kTurns);
        }
    }
    // The machine sleeps: time passes, no timer fires.
    void sleep(std::int64_t seconds) { clock.jump(std::chrono::seconds(seconds)); }
    std::vector<AppSession> sessions() {
        return repository.localStore().get<AppSession>(LocalQuery{.orderBy = QStringLiteral("startTime")});
    }
    qint64 aggregatedSeconds() {
        qint64 total = 0;
        for (const auto& a : repository.localStore().get<HourlyCategoryAggregate>())
            total += a.durationSeconds;
        return total;
    }
    static DateTime at(int h, int m, int s = 0) { return DateTime::local(2026, 3, 2, h, m, s); }
};

} // namespace tracker_fixture
