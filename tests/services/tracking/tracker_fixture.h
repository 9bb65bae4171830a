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

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    // Runs what the last step set going until it has all ended: the loop comes to rest (a pass over it
    // finds nothing to do; a day's totals are written on turns of their own, one batch a turn) and the
    // offline queue's thread, which hands its work back at later turns, has nothing left either. A loop
    // that does not come to rest within the deadline fails the test.
    void settle() {
        QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance();
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        for (bool busy = true; busy;) {
            busy = false;
            while (loop->processEvents(QEventLoop::AllEvents) || deadline.hasExpired()) {
                busy = true;
                if (deadline.hasExpired()) {
                    ADD_FAILURE() << "the event loop did not come to rest";
                    return;
                }
            }
            if (repository.remote()) {
                repository.remote()->queue().client()->store().waitFor([] {});
                busy = loop->processEvents(QEventLoop::AllEvents) || busy;
            }
            // And the records' worker threads (a re-classification's reads and writes), whose results
            // come back at later turns.
            const long long asked = SqliteWorker::jobsAsked();
            while (SqliteWorker::jobsPending() > 0) {
                if (deadline.hasExpired()) {
                    ADD_FAILURE() << "the records' workers did not finish";
                    return;
                }
                std::this_thread::yield();
            }
            busy = loop->processEvents(QEventLoop::AllEvents) || busy || asked != SqliteWorker::jobsAsked();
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
