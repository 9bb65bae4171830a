#pragma once

#include "fakes/cloud_stack.h"
#include "fakes/manual_clock.h"
#include "fakes/time_zone_guard.h"
#include "models/daily_summary.h"
#include "models/hourly_category_aggregate.h"
#include "models/user_category_setting.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "services/repository/app_repository.h"
#include "services/repository/supabase_service.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// Thirteen months of local history (2025-01-01 to 2026-01-31, Berlin time, both changes of the clock)
// of the signed-in user, another account and nobody: sessions across midnight, at midnight, open ones,
// ones stored in UTC whose own date differs from their local one, sessions in the hour the clock skips
// and the hour it repeats; aggregates on both sides of the new year; tasks of every status (and of no
// known one), spanning days, with one time only, stored in UTC; daily summaries. A read that leaves out
// a row it should show, or shows one it should not, differs from the full scan on one of these.
struct SeededHistory {
    TimeZoneGuard zone{"Europe/Berlin"};
    CloudStack cloud;
    QString me;
    const QString other = QStringLiteral("former-account");
    std::shared_ptr<SupabaseService> supabase;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    QTemporaryDir dir;
    std::shared_ptr<AppRepository> repository;

    SeededHistory() {
        me = cloud.signIn().user.id;
        supabase = std::make_shared<SupabaseService>(cloud.cloud, cloud.clock, cloud.clock);
        repository = std::make_shared<AppRepository>(dir.filePath(QStringLiteral("history")));
        SqliteTransaction transaction(repository->database());
        seed();
        transaction.commit();
    }

    // A provider scope over the seeded repository whose clock reads `now`.
    std::unique_ptr<ProviderContainer> graphAt(const DateTime& now) const {
        auto clock = std::make_shared<ManualClock>(now);
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            clockProvider.overrideWithValue(clock), timerFactoryProvider.overrideWithValue(clock),
            sharedPreferencesProvider.overrideWithValue(preferences),
            credentialStoreProvider.overrideWithValue(credentials),
            supabaseServiceProvider.overrideWithValue(supabase),
            appRepositoryProvider.overrideWithValue(repository)});
    }

  private:
    int m_count = 0;
    std::vector<std::shared_ptr<const Category>> m_categories;

    QString nextId(const char* prefix) {
        return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(++m_count);
    }

    void session(std::optional<QString> user, const QString& app, std::optional<QString> title,
                 const DateTime& start, std::optional<qint64> seconds) {
        AppSession::Params p;
        p.id = nextId("s");
        p.userId = std::move(user);
        p.appName = app;
        p.windowTitle = std::move(title);
        p.category = m_categories[std::size_t(m_count) % m_categories.size()];
        p.startTime = start;
        if (seconds) {
            p.endTime = start.addSeconds(*seconds);
            p.durationSeconds = *seconds;
        }
        repository->localStore().upsert(AppSession(std::move(p)));
    }

    void block(std::optional<QString> user, const DateTime& hour, qint64 seconds) {
        repository->localStore().upsert(
            HourlyCategoryAggregate({.id = nextId("a"),
                                     .userId = std::move(user),
                                     .category = m_categories[std::size_t(m_count) % m_categories.size()],
                                     .hour = hour,
                                     .durationSeconds = seconds}));
    }

    void task(std::optional<QString> user, const QString& status, std::optional<DateTime> start,
              std::optional<DateTime> end, std::optional<QString> sourceTaskId = std::nullopt) {
        Task::Params p;
        p.id = nextId("t");
        p.userId = std::move(user);
        p.title = *p.id;
        p.status = status;
        p.scheduledStart = start;
        p.scheduledEnd = end;
        p.sourceTaskId = std::move(sourceTaskId);
        if (status == QStringLiteral("completed"))
            p.completedAt = end.value_or(DateTime::local(2025, 6, 1)).addSeconds(m_count % 7 * 60);
        repository->localStore().upsert(Task(std::move(p)));
    }

    void seed() {
        for (qint64 id = 1; id <= 3; ++id)
            m_categories.push_back(std::make_shared<const Category>(
                repository->localStore().upsert(Category{.id = id,
                                                         .displayName = QStringLiteral("C%1").arg(id),
                                                         .isFocusCategory = id == 1,
                                                         .isWorkCategory = id == 2})));
        repository->localStore().upsert(UserCategorySetting{
            .id = QStringLiteral("mine"), .userId = me, .categoryId = 3, .isFocusCategory = true});
        repository->localStore().upsert(UserCategorySetting{
            .id = QStringLiteral("theirs"), .userId = other, .categoryId = 2, .isFocusCategory = true});

        const QString browser = QStringLiteral("Google Chrome");
        // The first hour after the year's start, in UTC: a 2025 aggregate in Berlin.
        block(me, DateTime::utc(2024, 12, 31, 23, 30), 600);
        for (DateTime day = DateTime::local(2025, 1, 1); day < DateTime::local(2026, 2, 1);
             day = day.addDays(1)) {
            const int n = day.day() + day.month() * 31;
            const auto at = [&](int hour, int minute = 0, int second = 0) {
                return DateTime::local(day.year(), day.month(), day.day(), hour, minute, second);
            };
            const auto utcAt = [&](int hour, int minute) {
                return DateTime::utc(day.year(), day.month(), day.day(), hour, minute);
            };
            session(me, QStringLiteral("Code"), QStringLiteral("main.cpp"), at(8), 3600);
            session(me, browser, QStringLiteral("site%1.example.com | Page").arg(day.month()), at(12), 1800);
            session(me, QStringLiteral("Slack"), std::nullopt, at(23, 30), 3600);   // into the next day
            session(me, QStringLiteral("Mail"), std::nullopt, utcAt(22, 45), 1200); // locally the next day
            session(other, QStringLiteral("Their App"), std::nullopt, at(9), 600);
            if (n % 3 == 0)
                session(me, QStringLiteral("Terminal"), std::nullopt, at(0), 600);
            if (n % 4 == 0)
                session(me, QStringLiteral("Last Second"), std::nullopt,
                        at(23, 59, 59).addMicroseconds(999000), 1);
            if (n % 5 == 0)
                session(std::nullopt, QStringLiteral("Nobody's"), std::nullopt,
                        at(10).addMicroseconds(500000), 60);
            if (n % 9 == 0)
                session(me, QStringLiteral("Open"), std::nullopt, at(15), std::nullopt);
            if (day.day() == 1) { // names only the older history knows
                session(me, QStringLiteral("Legacy %1-%2").arg(day.year()).arg(day.month()), std::nullopt,
                        at(7), 300);
                session(me, browser, QStringLiteral("legacy%1.example.org | Old").arg(day.month()), at(7, 10),
                        300);
            }
            if (day.day() == 15)
                session(me, QStringLiteral("code"), std::nullopt, at(16), 60); // differs only in case

            block(me, at(10), 900);
            block(me, utcAt(23, 15), 600);
            block(other, at(11), 900);
            if (n % 6 == 0)
                block(std::nullopt, at(12), 300);

            task(me, QStringLiteral("scheduled"), at(14), at(15));
            task(me, QStringLiteral("completed"), utcAt(22, 30), utcAt(23, 30));
            task(me, QStringLiteral("scheduled"), at(23),
                 at(23).addSeconds(3600)); // ends at the next midnight
            task(other, QStringLiteral("scheduled"), at(9), at(10));
            if (n % 10 == 0)
                task(me, QStringLiteral("scheduled"), at(20), at(10).addDays(3));
            if (n % 7 == 0)
                task(me, QStringLiteral("backlog"), at(9), std::nullopt);
            if (n % 11 == 0)
                task(me, QStringLiteral("archived"), at(16), at(17)); // reads as backlog
            if (n % 13 == 0)
                task(me, QStringLiteral("scheduled"), at(18), at(19), QStringLiteral("t-1"));
            if (n % 17 == 0)
                task(std::nullopt, QStringLiteral("backlog"), std::nullopt, std::nullopt);

            repository->localStore().upsert(DailySummary{.id = nextId("d"), .userId = me, .date = day});
            if (n % 3 == 0)
                repository->localStore().upsert(
                    DailySummary{.id = nextId("d"), .userId = other, .date = day});
        }
        // The hour the clock skips (its own fields name it; its local reading moves on), and the hour it
        // repeats.
        session(me, QStringLiteral("Gap"), std::nullopt, DateTime::utc(2025, 3, 30, 2, 30), 600);
        session(me, QStringLiteral("Twice"), std::nullopt, DateTime::local(2025, 10, 26, 2, 30), 600);
        block(me, DateTime::utc(2025, 12, 31, 23, 30), 600); // 2026 in Berlin
    }
};
