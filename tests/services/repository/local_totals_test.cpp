#include "services/repository/local_totals.h"

#include "fakes/await_task.h"
#include "fakes/seeded_history.h"
#include "fakes/time_zone_guard.h"
#include "platform/sqlite/sqlite_read_worker.h"
#include "services/reports/report_figures.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace local_totals_test {

namespace {

// Seconds per category id (-1 without one) and local hour of the day (-1 when not asked for).
using Seconds = std::map<std::pair<qint64, int>, qint64>;

Seconds secondsOf(const std::vector<HourlyCategoryAggregate>& rows, bool byLocalHour) {
    Seconds out;
    for (const HourlyCategoryAggregate& row : rows)
        if (row.durationSeconds > 0)
            out[{row.category ? row.category->id.value_or(-1) : -1,
                 byLocalHour ? row.hour.toLocal().hour() : -1}] += row.durationSeconds;
    return out;
}

// The two ways the rows are added up: on the event loop's thread over the repository's connection, and on
// a worker over a read-only connection of its own.
struct Walkers {
    std::shared_ptr<SqliteReadWorker> worker;
    std::vector<std::pair<const char*, LocalTotals::Walker>> all;

    explicit Walkers(AppRepository& repository)
        : worker(std::make_shared<SqliteReadWorker>(repository.database().path())),
          all{{"here", {}}, {"on the worker", {worker, worker->startBatch()}}} {}
};

// What reading every row and keeping the owner's (and nobody's) of [from, to) gives.
template <class T, class TimeOf>
std::vector<T> scan(std::vector<T> all, const std::optional<QString>& user, const DateTime& from,
                    const DateTime& to, TimeOf timeOf) {
    std::erase_if(all, [&](const T& r) {
        return (r.userId && r.userId != user) || timeOf(r) < from || !(timeOf(r) < to);
    });
    return all;
}

// Blocks every 15 minutes in the form tracking stores (UTC with milliseconds), from 1 February to 15 April
// 2025, in three categories, with a few rows of other forms and owners: across the changes of the clock
// in Europe (30 March), Newfoundland (9 March, at 2:00 local) and Lord Howe Island (6 April, by half an
// hour), and in India (+5:30, no change). The sums per local hour must be those of the rows in each.
TEST(LocalTotals, CategorySecondsPerLocalHourAreThoseOfTheRowsInZonesWithOddOffsetsAndChanges) {
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        TimeZoneGuard guard(zone);
        QTemporaryDir dir;
        const auto repository = std::make_shared<AppRepository>(dir.filePath(QStringLiteral("totals")));
        LocalStore& store = repository->localStore();
        std::vector<std::shared_ptr<const Category>> categories;
        for (qint64 id = 1; id <= 3; ++id)
            categories.push_back(std::make_shared<const Category>(
                store.upsert(Category{.id = id, .isFocusCategory = id == 1, .isWorkCategory = id == 2})));
        std::vector<HourlyCategoryAggregate> rows;
        int n = 0;
        const auto add = [&](std::optional<QString> user, const DateTime& hour, qint64 seconds,
                             std::shared_ptr<const Category> category) {
            rows.push_back(HourlyCategoryAggregate({.id = QStringLiteral("a%1").arg(++n),
                                                    .userId = std::move(user),
                                                    .category = std::move(category),
                                                    .hour = hour,
                                                    .durationSeconds = seconds}));
        };
        for (DateTime block = DateTime::utc(2025, 2, 1); block < DateTime::utc(2025, 4, 15);
             block = block.addSeconds(900)) {
            add(QStringLiteral("me"), block, 1 + n % 899, categories[std::size_t(n) % 3]);
            if (n % 97 == 0)
                add(std::nullopt, block, 300, n % 2 ? nullptr : categories[0]); // nobody's; no category
            if (n % 89 == 0)
                add(QStringLiteral("them"), block, 500, categories[1]);
            if (n % 101 == 0)
                add(QStringLiteral("me"), block.toLocal().addSeconds(60), 200, categories[2]); // local form
            if (n % 103 == 0)
                add(QStringLiteral("me"), block.addMicroseconds(250), 100, categories[0]); // microseconds
            if (n % 107 == 0)
                add(QStringLiteral("me"), block, 0, categories[1]); // no seconds
        }
        {
            SqliteTransaction transaction(repository->database());
            store.upsertAll(rows);
            transaction.commit();
        }
        const std::vector<HourlyCategoryAggregate> all = store.get<HourlyCategoryAggregate>();
        const auto hourOf = [](const HourlyCategoryAggregate& a) { return a.hour; };
        const DateTime from = DateTime::local(2025, 2, 2, 7, 15);
        const DateTime to = DateTime::local(2025, 4, 12, 21, 0).addMicroseconds(250);
        const DateTime keepDay = DateTime::local(2025, 3, 20, 13);
        const Walkers walkers(*repository);
        for (const auto& [where, walker] : walkers.all)
            for (const bool byLocalHour : {true, false}) {
                SCOPED_TRACE(where);
                const auto totals = awaitTask(
                    LocalTotals::categoriesBetween(repository, from, to, byLocalHour, keepDay,
                                                   RecordOwner::user(QStringLiteral("me")), walker));
                const auto scanned = scan(all, QStringLiteral("me"), from, to, hourOf);
                EXPECT_EQ(secondsOf(totals, byLocalHour), secondsOf(scanned, byLocalHour));
                EXPECT_LT(totals.size() * 4, scanned.size());
                // The kept day comes as stored, row by row.
                const DateTime dayStart = keepDay.startOfDay();
                QStringList kept, stored;
                for (const auto& row : totals)
                    if (row.hour >= dayStart && row.hour < dayStart.addDays(1) && row.id)
                        kept << *row.id;
                for (const auto& row : scan(all, QStringLiteral("me"), dayStart, dayStart.addDays(1), hourOf))
                    stored << *row.id;
                kept.sort();
                stored.sort();
                EXPECT_EQ(kept, stored);
            }
    }
}

// The seeded history keeps its times in both forms, at midnight, in the hours the clock skips and
// repeats, with microseconds: sums and top lists over its spans are those of the rows.
TEST(LocalTotals, SumsOverSpansOfASeededYearAreThoseOfItsRows) {
    SeededHistory h;
    LocalStore& store = h.repository->localStore();
    const auto allSessions = store.get<AppSession>();
    const auto allBlocks = store.get<HourlyCategoryAggregate>();
    const struct {
        const char* what;
        DateTime from, to;
    } spans[] = {
        {"a day", DateTime::local(2025, 3, 30), DateTime::local(2025, 3, 31)},
        {"a week across new year", DateTime::local(2025, 12, 29), DateTime::local(2026, 1, 5)},
        {"a month with a change of the clock", DateTime::local(2025, 10, 1), DateTime::local(2025, 11, 1)},
        {"a UTC span", DateTime::utc(2025, 2, 1, 22, 45), DateTime::utc(2025, 5, 3, 23, 15)},
        {"a year", DateTime::local(2025, 1, 1), DateTime::local(2026, 1, 1)},
        {"thirteen months", DateTime::local(2024, 12, 31, 12), DateTime::local(2026, 2, 1)},
    };
    const RecordOwner me = RecordOwner::user(h.me);
    const Walkers walkers(*h.repository);
    for (const auto& [where, walker] : walkers.all)
        for (const auto& span : spans) {
            SCOPED_TRACE(where);
            SCOPED_TRACE(span.what);
            const auto blocks = scan(allBlocks, h.me, span.from, span.to,
                                     [](const HourlyCategoryAggregate& a) { return a.hour; });
            for (const bool byLocalHour : {true, false})
                EXPECT_EQ(
                    secondsOf(awaitTask(LocalTotals::categoriesBetween(
                                  h.repository, span.from, span.to, byLocalHour, std::nullopt, me, walker)),
                              byLocalHour),
                    secondsOf(blocks, byLocalHour));

            const auto totals =
                awaitTask(LocalTotals::sessionsBetween(h.repository, span.from, span.to, me, {}, walker));
            const auto sessions =
                scan(allSessions, h.me, span.from, span.to, [](const AppSession& s) { return s.startTime; });
            for (const AppSession& total : totals) {
                EXPECT_FALSE(total.startTime < span.from) << total.appName.toStdString();
                EXPECT_TRUE(total.startTime < span.to) << total.appName.toStdString();
            }
            const ReportFigures::TopUsage expected = ReportFigures::topUsage(sessions);
            const ReportFigures::TopUsage read = ReportFigures::topUsage(totals);
            EXPECT_EQ(read.apps.entries, expected.apps.entries);
            EXPECT_EQ(read.domains.entries, expected.domains.entries);
            for (const auto* pair : {&read.apps, &read.domains}) {
                const auto& wanted = pair == &read.apps ? expected.apps : expected.domains;
                ASSERT_EQ(pair->categories.size(), wanted.categories.size());
                for (const auto& [name, category] : wanted.categories) {
                    const auto& got = pair->categories.at(name);
                    EXPECT_EQ(got ? got->id : std::nullopt, category ? category->id : std::nullopt)
                        << name.toStdString();
                }
            }
            if (std::string(span.what) == "a year") {
                EXPECT_LT(totals.size() * 4, sessions.size());
            }
        }
}

// With titles told apart only for browsers, each other application's windows come as one sum per
// category, carrying the title of its first session, and the top lists stay those of the rows.
TEST(LocalTotals, TitlesKeptApartOnlyWhereAskedGiveTheSameTopLists) {
    TimeZoneGuard guard("Europe/Berlin");
    QTemporaryDir dir;
    const auto repository = std::make_shared<AppRepository>(dir.filePath(QStringLiteral("titles")));
    LocalStore& store = repository->localStore();
    std::vector<std::shared_ptr<const Category>> categories;
    for (qint64 id = 1; id <= 2; ++id)
        categories.push_back(std::make_shared<const Category>(store.upsert(Category{.id = id})));
    std::vector<AppSession> rows;
    const auto add = [&](const QString& app, std::optional<QString> title, const DateTime& start,
                         qint64 seconds, std::size_t category) {
        rows.push_back(AppSession({.id = QStringLiteral("s%1").arg(rows.size()),
                                   .userId = QStringLiteral("me"),
                                   .appName = app,
                                   .windowTitle = std::move(title),
                                   .category = categories[category],
                                   .startTime = start,
                                   .endTime = start.addSeconds(seconds),
                                   .durationSeconds = seconds}));
    };
    // 200 days: more than three parts of a long read. The editor's titles name domains, which count
    // only for a browser; "Firefox" shows three sites, one page without a title.
    for (int d = 0; d < 200; ++d) {
        const DateTime day = DateTime::local(2025, 1, 1).addDays(d);
        add(QStringLiteral("Editor"), QStringLiteral("github.com notes %1.txt").arg(d % 7),
            day.addSeconds(9 * 3600), 600 + d, std::size_t(d % 5 == 0));
        add(QStringLiteral("Firefox"), QStringLiteral("site%1.example.com | Page").arg(d % 3),
            day.addSeconds(10 * 3600), 300 + d % 11, 0);
        if (d % 4 == 0)
            add(QStringLiteral("Firefox"), std::nullopt, day.addSeconds(11 * 3600), 120, 1);
        add(QStringLiteral("Terminal"), std::nullopt, day.addSeconds(12 * 3600), 60, 1);
    }
    {
        SqliteTransaction transaction(repository->database());
        store.upsertAll(rows);
        transaction.commit();
    }
    const DateTime from = DateTime::local(2025, 1, 3);
    const DateTime to = DateTime::local(2025, 7, 15, 10, 30);
    const auto scanned = scan(store.get<AppSession>(), QStringLiteral("me"), from, to,
                              [](const AppSession& s) { return s.startTime; });
    const Walkers walkers(*repository);
    for (const auto& [where, walker] : walkers.all) {
        SCOPED_TRACE(where);
        const auto totals = awaitTask(LocalTotals::sessionsBetween(
            repository, from, to, RecordOwner::user(QStringLiteral("me")),
            [](const QString& app) { return app == QStringLiteral("Firefox"); }, walker));
        const ReportFigures::TopUsage expected = ReportFigures::topUsage(scanned);
        const ReportFigures::TopUsage read = ReportFigures::topUsage(totals);
        EXPECT_EQ(read.apps.entries, expected.apps.entries);
        EXPECT_EQ(read.domains.entries, expected.domains.entries);
        ASSERT_EQ(read.domains.entries.size(), 3u);
        for (const auto& [name, category] : expected.apps.categories)
            EXPECT_EQ(read.apps.categories.at(name)->id, category->id) << name.toStdString();

        // The editor's seven titles are not told apart: one sum per category, beside the few sessions near
        // the span's ends that come as stored; the browser's are.
        const auto entriesOf = [&totals](const QString& app) {
            return std::count_if(totals.begin(), totals.end(),
                                 [&](const AppSession& s) { return s.appName == app; });
        };
        EXPECT_LT(entriesOf(QStringLiteral("Editor")), 6);
        EXPECT_GE(entriesOf(QStringLiteral("Firefox")), 4);
    }
}

} // namespace

} // namespace local_totals_test
