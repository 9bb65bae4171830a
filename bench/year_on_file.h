#pragma once

#include "bench/bench_scale.h"
#include "bench/bench_account.h"
#include "bench/offscreen_application.h"
#include "models/daily_summary.h"
#include "models/hourly_app_aggregate.h"
#include "models/hourly_category_aggregate.h"
#include "utils/uuid.h"

#include <QFile>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <random>
#include <vector>

// A year of history on a SQLite file, in the shape tracking writes it: per day 280 sessions from 8:00
// (local start times, browser titles led by their domain, documents changing weekly), 200 category
// blocks and 240 application blocks of 15 minutes (UTC block starts), a daily summary and four tasks
// (three done and one left in the backlog on every past day, so the backlog holds a task a day). The
// days end on the present day of `now`. Seeded once; the seeding connection is closed and its freed heap
// given back, so each `open` is a start: a new connection with an empty cache, in a process that holds
// nothing else of the year.
struct YearOnFile : BenchAccount {
    class FixedClock final : public Clock {
      public:
        explicit FixedClock(DateTime now) : m_now(now) {}
        DateTime now() const override { return m_now; }

      private:
        DateTime m_now;
    };

    static inline const DateTime kNow = DateTime::local(2026, 12, 15, 15, 0);

    DateTime now;
    qint64 sessions = 0;
    qint64 categoryBlocks = 0;
    qint64 appBlocks = 0;
    qint64 tasks = 0;
    qint64 backlog = 0;

    // With `heavyPercent`, one application ("App 15") takes that share of the sessions more than the
    // fortieth it has anyway, as a user's main application does (bench/seed_cloud_year.cpp: 6 %).
    explicit YearOnFile(int wantedDays, DateTime presentTime = kNow, int heavyPercent = 0)
        : BenchAccount((offscreenApplication(), std::make_shared<FixedClock>(presentTime))), now(presentTime),
          m_heavyPercent(heavyPercent) {
        const int days = benchDays(wantedDays);
        std::mt19937 random(17);
        const DateTime today = now.startOfDay();
        for (int d = days - 1; d >= 0; --d) {
            SqliteTransaction transaction(repository->database());
            addDay(random, today.addDays(-d), d);
            transaction.commit();
        }
        repository.reset();
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    std::shared_ptr<AppRepository> open() const { return std::make_shared<AppRepository>(dir.path()); }

    static double residentMegabytes() {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
    }

  private:
    int m_heavyPercent = 0;

    void addDay(std::mt19937& random, const DateTime& day, int daysBack) {
        LocalStore& store = repository->localStore();
        const bool isToday = daysBack == 0;
        std::vector<AppSession> daySessions;
        DateTime t = day.addSeconds(8 * 3600);
        for (int i = 0; i < 280 && (!isToday || t < now); ++i) {
            const qint64 length = 20 + qint64(random() % 300);
            const int app = m_heavyPercent > 0 && int(random() % 100) < m_heavyPercent ? 15 : int(random() % 40);
            const bool browser = app < 10;
            daySessions.push_back(AppSession(
                {.id = Uuid::v4(),
                 .userId = user,
                 .appName = browser ? QStringLiteral("Google Chrome") : QStringLiteral("App %1").arg(app),
                 .windowTitle = browser ? QStringLiteral("site%1.example.com | Page %2").arg(app).arg(random() % 20)
                                        : QStringLiteral("Document %1-%2").arg(daysBack / 7).arg(random() % 6),
                 .category = categories[std::size_t(app) % categories.size()],
                 .startTime = t,
                 .endTime = t.addSeconds(length),
                 .durationSeconds = length}));
            t = t.addSeconds(length + 15);
        }
        sessions += qint64(daySessions.size());
        store.upsertAll(daySessions);
        std::vector<HourlyCategoryAggregate> blocks;
        std::vector<HourlyAppAggregate> apps;
        for (int b = 0; b < 50; ++b) {
            const DateTime block = day.addSeconds(8 * 3600 + b * 900).toUtc();
            if (isToday && block >= now)
                break;
            for (int c = 0; c < 4; ++c)
                blocks.push_back(HourlyCategoryAggregate({.id = Uuid::v4(),
                                                          .userId = user,
                                                          .category = categories[std::size_t(b + 3 * c) % 10],
                                                          .hour = block,
                                                          .durationSeconds = 60 + qint64(random() % 180),
                                                          .switchCount = qint64(random() % 4)}));
            for (int a = 0; a < 5 && b < 48; ++a)
                apps.push_back(HourlyAppAggregate({.id = Uuid::v4(),
                                                   .userId = user,
                                                   .appName = QStringLiteral("App %1").arg(a),
                                                   .category = categories[std::size_t(a) % 10],
                                                   .hour = block,
                                                   .durationSeconds = 120}));
        }
        categoryBlocks += qint64(blocks.size());
        appBlocks += qint64(apps.size());
        store.upsertAll(blocks);
        store.upsertAll(apps);
        for (int k = 0; k < 4; ++k) {
            Task::Params task;
            task.id = Uuid::v4();
            task.userId = user;
            task.title = QStringLiteral("Task %1 of %2").arg(k).arg(day.isoDate());
            if (!isToday && k == 3) {
                task.status = QStringLiteral("backlog");
                ++backlog;
            } else {
                task.status = !isToday ? QStringLiteral("completed") : QStringLiteral("scheduled");
                task.scheduledStart = day.addSeconds(9 * 3600 + k * 7200);
                task.scheduledEnd = task.scheduledStart->addSeconds(3600);
                if (!isToday)
                    task.completedAt = task.scheduledEnd;
            }
            store.upsert(Task(std::move(task)));
            ++tasks;
        }
        if (!isToday)
            store.upsert(DailySummary{.id = Uuid::v4(),
                                      .userId = user,
                                      .date = day,
                                      .efficiencyScore = double(40 + random() % 60),
                                      .focusSeconds = qint64(random() % 20000),
                                      .switchCount = qint64(random() % 80)});
    }
};
