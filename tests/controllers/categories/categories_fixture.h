/*
 * Sets up the world that the categories tests run in: a container of providers over a temporary
 * database, filled with categories, a default rule and sessions before the tracking engine starts.
 * A test hands context() to the controllers, which read through the container and report into the
 * shared list of toasts. Further helpers read the database directly, so they show what is stored
 * even while the screen has not caught up. The context points back into the fixture, so the
 * fixture must be declared before the controllers and outlive them.
 */
#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "fakes/await_task.h"
#include "fakes/scripted_window_probe.h"
#include "models/app_session.h"
#include "models/hourly_category_aggregate.h"
#include "providers/activity_read_models.h"
#include "providers/provider_graph_fixture.h"
#include "providers/tracking_providers.h"
#include "services/repository/app_repository.h"
#include "services/repository/repository_remote.h"

#include <QStringList>

#include <gtest/gtest.h>

// How the cloud refuses a rule's write, and the toast that says so of a change applied here.
struct RuleWriteRefusal {
    // Used twice: as the answer the fake backend is told to give, and to name the case in a
    // failing test.
    int status;
    const char* reason;

    // Builds the entry as the fixture records it, the variant's number first, so it can be
    // compared with an element of toasts. The reason has to match the controller's wording to the
    // letter.
    QString toast() const {
        return QStringLiteral("%1 Your change is applied here, but %2. It is kept and sent later.")
            .arg(int(AppToastVariant::error))
            .arg(QLatin1String(reason));
    }
};
// Two kinds of refusal, a server error and a rejected sign-in, since each is put in other words.
inline constexpr RuleWriteRefusal kRuleWriteRefusals[] = {{500, "the cloud answered with an error (500)"},
                                                          {401, "the cloud did not accept the sign-in"}};

// The categories screen over a temporary local database: a signed-in user, four categories, one default
// rule ("Code" is Development) and two sessions of this morning.
struct CategoriesFixture : ProviderGraphFixture {
    std::shared_ptr<ScriptedWindowProbe> probe = std::make_shared<ScriptedWindowProbe>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRepository> repository;
    QString userId;
    // Filled by the callback from context() in the order shown. Tests clear it to leave out what
    // their preparation said.
    QStringList toasts; // "<variant> <text>"

    // The ids have gaps on purpose of telling them from list positions: Social has id 5 but stands
    // second, at position 1.
    std::shared_ptr<const Category> development = category(1, "Development", "#3498db");
    std::shared_ptr<const Category> social = category(5, "Social", "#e74c3c", false, true);
    std::shared_ptr<const Category> miscellaneous = category(9, "Miscellaneous", "#8395a7");
    std::shared_ptr<const Category> doNotTrack = category(10, "Do Not Track", "#000");

    // `throughCloud`: the repository also writes to the fake backend through the offline queue.
    explicit CategoriesFixture(std::vector<Override> extra = {}, bool throughCloud = false) {
        // The base's overrides come first, then the probe, then the test's extras. The
        // repository's override is reached by its place at the end of the list, so it has to be
        // replaced before anything is appended.
        auto overrides = baseOverrides();
        if (throughCloud) // in place of the base's repository, its last override
            overrides.back() = appRepositoryProvider.overrideWith([this](Ref&) {
                // The replacement keeps up the base's count of repositories made, as the factory
                // it replaces no longer runs.
                ++repositories;
                return std::make_shared<AppRepository>(dir.filePath(QStringLiteral("cloud-db")),
                                                       std::make_unique<RepositoryRemote>(cloud.cloud, cloud.queue));
            });
        overrides.push_back(activeWindowProbeProvider.overrideWithValue(probe));
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // Signing in comes before the sessions are stored because each of them is saved under this
        // user id.
        userId = cloud.signIn().user.id;
        repository = container->read(appRepositoryProvider);
        for (const auto& c : {development, social, miscellaneous, doNotTrack})
            repository->localStore().upsert(*c);
        // It carries no user id, which is what makes it a default rule: ownRules() leaves it out.
        repository->localStore().upsert(TrackingRule({.id = QStringLiteral("default-code"),
                                                      .appName = QStringLiteral("Code"),
                                                      .category = development}));
        // Code runs from 7:00 to 8:00 and Slack from 8:00 to 8:30, so each lies within one hour
        // and they do not overlap. The totals expected from them are 3600 and 1800 seconds.
        session("s-code", "Code", "main.cpp", development, 7 * 60, 60);
        session("s-slack", "Slack", "general", miscellaneous, 8 * 60, 30);
        // Comes last, so that the engine starts with the categories and the default rule already
        // in the database.
        awaitTask(container->read(trackingServiceProvider)->initEngine());
    }

    static std::shared_ptr<const Category> category(qint64 id, const char* name, const char* color,
                                                    bool focus = false, bool distraction = false) {
        // One argument sets both the focus and the work flag, so a category made here cannot have
        // one without the other.
        return std::make_shared<const Category>(Category{.id = id,
                                                         .displayName = QString::fromUtf8(name),
                                                         .colorHex = QString::fromUtf8(color),
                                                         .isFocusCategory = focus,
                                                         .isWorkCategory = focus,
                                                         .isDistractionCategory = distraction});
    }

    // A finished session of today, starting `startMinute` minutes after midnight.
    void session(const char* id, const char* app, const char* title, std::shared_ptr<const Category> c,
                 int startMinute, int minutes) {
        // Counted from midnight of the test clock, not the machine's, so the session falls on the
        // day that the code under test takes for today.
        const DateTime start = clock->now().localMidnight().addMinutes(startMinute);
        repository->localStore().upsert(AppSession({.id = QString::fromUtf8(id),
                                                    .userId = userId,
                                                    .appName = QString::fromUtf8(app),
                                                    .windowTitle = QString::fromUtf8(title),
                                                    .category = std::move(c),
                                                    .startTime = start,
                                                    .endTime = start.addMinutes(minutes),
                                                    .durationSeconds = minutes * 60}));
    }

    CategoriesScreenContext context() {
        // The container is passed as a plain pointer and the callback captures the fixture. The
        // display time of a toast is ignored, so tests cannot check it.
        return {.container = container.get(),
                .toast = [this](AppToastVariant variant, const QString& text,
                                std::optional<std::chrono::milliseconds>) {
                    toasts << QStringLiteral("%1 %2").arg(int(variant)).arg(text);
                }};
    }

    // Waits until every read model the screen shows has its value after the last refresh.
    void settle() {
        // Each provider is awaited in turn, which covers those still loading after a refresh. The
        // events processed at the end then let the controllers lay out their rows from the new
        // values.
        auto& c = *container;
        awaitTask(c.readFuture(uniqueAppsProvider));
        awaitTask(c.readFuture(uniqueDomainsProvider));
        awaitTask(c.readFuture(categoriesProvider));
        awaitTask(c.readFuture(trackingRulesProvider));
        awaitTask(c.readFuture(userCategorySettingsProvider));
        processEvents();
    }

    template <class T> std::vector<T> stored() { return repository->localStore().get<T>(); }

    std::vector<TrackingRule> ownRules() {
        // Moving the rules out is fine because the loop runs over a temporary list of its own,
        // which lives until the loop ends.
        std::vector<TrackingRule> own;
        for (TrackingRule& rule : stored<TrackingRule>())
            if (rule.userId == userId)
                own.push_back(std::move(rule));
        return own;
    }

    // Reads the stored sessions at the moment of the call, so it can be used inside a signal
    // handler to see how far a re-classification has come. An unknown id gives an empty result.
    std::optional<qint64> sessionCategory(const QString& id) {
        for (const AppSession& s : stored<AppSession>())
            if (s.id == id)
                return s.categoryId;
        return std::nullopt;
    }

    // `perDay` sessions of Slack, ten minutes each from 8:00 an hour apart, on each of the `days` days
    // before today, in Miscellaneous.
    void earlierSlackDays(int days, int perDay) {
        // Counting starts at 1, so today is left as the constructor filled it. The ids run from
        // slack-1-0 upwards and are unique per day and index.
        for (int day = 1; day <= days; ++day)
            for (int i = 0; i < perDay; ++i) {
                // With i = 0 the start is 3600 * 8 = 28800 seconds after midnight, 8:00, and with
                // i = 3 it is 11:00. A perDay above 16 would run into the next day.
                const DateTime start = clock->now().localMidnight().addDays(-day).addSeconds(3600 * (i + 8));
                repository->localStore().upsert(AppSession({.id = QStringLiteral("slack-%1-%2").arg(day).arg(i),
                                                            .userId = userId,
                                                            .appName = QStringLiteral("Slack"),
                                                            .windowTitle = QStringLiteral("general"),
                                                            .category = miscellaneous,
                                                            .startTime = start,
                                                            .endTime = start.addSeconds(600),
                                                            .durationSeconds = 600}));
            }
    }

    // The stored Slack sessions, each expected in `categoryId`.
    int slackSessionsIn(qint64 categoryId) {
        // The result counts the Slack sessions whatever their category. One in the wrong category
        // fails the test here, with its id, and does not lower the count.
        int slack = 0;
        for (const AppSession& s : stored<AppSession>())
            if (s.appName == QLatin1String("Slack")) {
                ++slack;
                EXPECT_EQ(s.categoryId, categoryId) << s.id.value_or(QString()).toStdString();
            }
        return slack;
    }

    // The writes to the rules the offline queue still holds.
    int queuedRuleWrites() {
        int owed = 0;
        // The comparison adds 1 for a job whose address contains the rules' path and 0 otherwise,
        // so jobs for other tables are not counted.
        for (const HttpJob& job : cloud.jobs().all())
            owed += job.url.contains(QLatin1String("/rest/v1/tracking_rules"));
        return owed;
    }

    // Seconds of today's category aggregates per category id.
    std::map<qint64, qint64> aggregateSeconds() {
        // Adds up the user's stored totals per category, so several hours of one category become
        // one number. Rows without a category are skipped, and a category without rows has no
        // entry, which is why tests compare with an empty map and not with zeros.
        std::map<qint64, qint64> seconds;
        for (const HourlyCategoryAggregate& a : stored<HourlyCategoryAggregate>())
            if (a.userId == userId && a.categoryId)
                seconds[*a.categoryId] += a.durationSeconds;
        return seconds;
    }
};
