/*
 * Runs the report page's controllers as the provider container wires them, against a local store,
 * a settable clock and a fake cloud backend. Tests seed records through the repository, create a
 * controller with its factory function, make a selection and then wait on the event loop until the
 * outcome shows. The clock is set and the account signed in before a controller is created, as
 * both decide which records belong to the report. Some tests block the worker thread that makes
 * the reads, to see what is shown while these wait and after they go on.
 */
#include "controllers/reports_controller_wiring.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "providers/provider_graph_fixture.h"
#include "providers/service_providers.h"
#include "providers/worker_providers.h"
#include "tools/local_cloud/ai_insights_function.h"

#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace reports_controller_wiring_test {

namespace {

// The container sits behind a pointer so that a test can end the provider scope early by resetting
// it. Controllers are declared after the graph in the tests, and so are destroyed before the
// container they were made from.
struct ReportsGraph : ProviderGraphFixture {
    std::unique_ptr<ProviderContainer> container = std::make_unique<ProviderContainer>(baseOverrides());

    // Waits until the controller shows report data (or an error).
    static const ReportData* waitForData(ReportsController& controller) {
        // An EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
        // Callers check the result for null and print the error text themselves. If data is
        // already shown, this returns at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.reportData().isLoading(); }, 10000));
        return controller.reportData().valueOrNull();
    }
};

// Holds the worker's thread until released, so that the reads queued there wait behind it.
class HeldWorker {
  public:
    explicit HeldWorker(SqliteReadWorker& worker) {
        const std::function<int(SqliteDatabase&, const SqliteReadWorker::Batch&)> hold =
            [released = m_release.get_future().share()](SqliteDatabase&, const SqliteReadWorker::Batch&) {
                // The wait is bounded, so the thread cannot hang for good; a test has these ten
                // seconds to look at the held state. If a failed assertion skips release(),
                // destroying the promise wakes the wait too, and without an exception, since get()
                // is not called.
                released.wait_for(std::chrono::seconds(10));
                return 0;
            };
        m_held.emplace(worker.run<int>(worker.batchOfItsOwn(), hold));
    }
    // May be called once: a second set_value() would throw. It returns when the holding job has
    // finished, so from then on the queued reads can run.
    void release() {
        m_release.set_value();
        awaitTask(std::move(*m_held));
    }

  private:
    std::promise<void> m_release;
    std::optional<QCoro::Task<int>> m_held;
};

// Zero for an empty list.
qint64 totalSeconds(const std::vector<HourlyCategoryAggregate>& rows) {
    qint64 total = 0;
    for (const auto& row : rows)
        total += row.durationSeconds;
    return total;
}

TEST(ReportsControllerWiring, RefreshRebuildsTheDayAndTheReportReadsWhatWasStored) {
    ReportsGraph g;
    // Noon, so that the session at 9:00 lies in the past of the present day.
    g.clock->set(DateTime::local(2026, 3, 2, 12, 0));
    const QString me = g.cloud.signIn().user.id;
    auto repository = g.container->read(appRepositoryProvider);
    const auto coding = sample::category(1, true, false, QStringLiteral("Coding"));
    awaitTask(repository->upsert(*coding));
    awaitTask(repository->upsert(sample::session(DateTime::local(2026, 3, 2, 9, 0), 1800, coding, me)));

    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    const ReportData* before = ReportsGraph::waitForData(*controller);
    ASSERT_NE(before, nullptr) << controller->reportData().errorText().toStdString();
    EXPECT_TRUE(before->currentAggs.empty()); // nothing aggregated yet
    ASSERT_EQ(before->currentSessions.size(), 1u);
    ASSERT_TRUE(controller->todaySessions());
    // Kept to compare the list by identity: the refresh reads the same single session again, so
    // the contents would not show that anything had happened.
    const auto listBefore = controller->todaySessions();

    awaitTask(controller->refresh());
    // Today's sessions are read again; their new list starts a new computation.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->todaySessions() != listBefore; }, 10000));
    EXPECT_NE(controller->todaySessions(), listBefore);
    const ReportData* after = ReportsGraph::waitForData(*controller);
    ASSERT_NE(after, nullptr);
    // The session's 1800 seconds now stand in stored blocks, and as Coding they make half an hour
    // of deep work.
    EXPECT_EQ(totalSeconds(after->currentAggs), 1800);
    EXPECT_DOUBLE_EQ(controller->currentCategoryData().deepWorkHours, 0.5);
}

TEST(ReportsControllerWiring, AnotherAccountsRecordsAreNotReported) {
    ReportsGraph g;
    g.clock->set(DateTime::local(2026, 3, 2, 12, 0));
    g.cloud.signIn();
    auto repository = g.container->read(appRepositoryProvider);
    awaitTask(repository->upsert(
        sample::session(DateTime::local(2026, 3, 2, 9, 0), 600, nullptr, QStringLiteral("former-account"))));
    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    const ReportData* data = ReportsGraph::waitForData(*controller);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->currentSessions.empty());
}

} // namespace

namespace {

// The id is made of the hour and the category, so another block for the same pair gets the same
// id. The category must not be null.
HourlyCategoryAggregate storedBlock(const DateTime& hour, qint64 seconds,
                                    std::shared_ptr<const Category> category, const QString& userId) {
    HourlyCategoryAggregate::Params p;
    p.id = QStringLiteral("agg-%1-%2").arg(hour.toIso8601()).arg(category->id.value_or(0));
    p.userId = userId;
    // Moved only after the id above has been built from it.
    p.category = std::move(category);
    p.hour = hour.toUtc();
    p.durationSeconds = seconds;
    return HourlyCategoryAggregate(std::move(p));
}

AppSession namedSession(const DateTime& start, qint64 seconds, std::shared_ptr<const Category> category,
                        const QString& userId, const QString& app, const QString& title) {
    AppSession s = sample::session(start, seconds, std::move(category), userId);
    s.appName = app;
    s.windowTitle = title;
    return s;
}

// A known week, 2 to 8 March 2026, seen on the morning of 9 March: each day half an hour of coding
// at 9:00 and a quarter of an hour of mail at 14:00 (aggregates and sessions), a summary with a score
// rising from 60 to 90 and 4 switches, and a few planned tasks around the week.
struct SeededWeek : ReportsGraph {
    // The account id is known only after signing in, so the constructor fills it in before it
    // makes any record.
    QString me;
    std::shared_ptr<const Category> coding = sample::category(1, true, false, QStringLiteral("Coding"));
    std::shared_ptr<const Category> mail = sample::category(2, false, true, QStringLiteral("Email"));

    SeededWeek() {
        clock->set(DateTime::local(2026, 3, 9, 9, 0));
        me = cloud.signIn().user.id;
        auto repository = container->read(appRepositoryProvider);
        awaitTask(repository->upsert(*coding));
        awaitTask(repository->upsert(*mail));
        for (int d = 0; d < 7; ++d) {
            // d runs from 0 to 6, giving Monday 2 March to Sunday 8 March.
            const DateTime day = DateTime::local(2026, 3, 2 + d);
            awaitTask(repository->upsert(storedBlock(day.addSeconds(9 * 3600), 1800, coding, me)));
            awaitTask(repository->upsert(storedBlock(day.addSeconds(14 * 3600), 900, mail, me)));
            awaitTask(repository->upsert(namedSession(day.addSeconds(9 * 3600), 1800, coding, me,
                                                      QStringLiteral("Editor"), QStringLiteral("main.cpp"))));
            // The 900 seconds of the mail block are split between two sessions, 600 in a browser
            // whose title begins with a domain and 300 in an application without a category. This
            // lets the top lists tell domains from applications.
            awaitTask(repository->upsert(namedSession(day.addSeconds(14 * 3600), 600, mail, me,
                                                      QStringLiteral("Firefox"),
                                                      QStringLiteral("github.com - Pull"))));
            awaitTask(repository->upsert(namedSession(day.addSeconds(14 * 3600 + 600), 300, nullptr, me,
                                                      QStringLiteral("Mail"), QStringLiteral("Inbox"))));
            DailySummary summary;
            summary.id = QStringLiteral("summary-%1").arg(d);
            summary.userId = me;
            summary.date = day;
            // 60, 65 and so on up to 90, with a mean of 75.
            summary.efficiencyScore = 60 + 5 * d;
            summary.focusSeconds = 1800;
            summary.switchCount = 4;
            awaitTask(repository->upsert(summary));
        }
        // Gives the task to the signed-in account.
        const auto task = [this](const QString& id, DateTime start, DateTime end, const QString& status) {
            Task t = sample::task(id, start, end, status);
            t.userId = me;
            return t;
        };
        // Stored in another order than that of their starts, so a list in order of insertion would
        // not pass for a sorted one.
        awaitTask(repository->upsert(task(QStringLiteral("late"), DateTime::local(2026, 3, 5, 15),
                                          DateTime::local(2026, 3, 5, 16), QStringLiteral("scheduled"))));
        awaitTask(repository->upsert(task(QStringLiteral("done"), DateTime::local(2026, 3, 5, 9),
                                          DateTime::local(2026, 3, 5, 10, 30), QStringLiteral("completed"))));
        awaitTask(repository->upsert(task(QStringLiteral("overnight"), DateTime::local(2026, 3, 1, 23),
                                          DateTime::local(2026, 3, 2, 1), QStringLiteral("scheduled"))));
        // Ends exactly at midnight on 2 March, the moment the week begins, which tests that a task
        // merely touching the range is left out.
        awaitTask(repository->upsert(task(QStringLiteral("before"), DateTime::local(2026, 3, 1, 22),
                                          DateTime::local(2026, 3, 2), QStringLiteral("scheduled"))));
        // Has no times, and so no place in any range.
        awaitTask(repository->upsert(sample::task(QStringLiteral("backlog"))));
    }
};

TEST(ReportsControllerWiring, AKnownWeekGivesItsInsightsTopListsAndTasks) {
    SeededWeek g;
    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    // The last day of the seeded week. The clock stands at 9 March, so the present day is not part
    // of the range.
    controller->pickDate(DateTime::local(2026, 3, 8));
    controller->selectInterval(ReportInterval::weekly);
    ASSERT_NE(ReportsGraph::waitForData(*controller), nullptr)
        << controller->reportData().errorText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->figures() != nullptr; }, 10000));
    const ReportsController::Figures* f = controller->figures();
    ASSERT_NE(f, nullptr);

    // Worked from the seed: focus is 7 x 1800 s = 12600 s, or 3.5 h; logged time is 7 x (1800 +
    // 900) s = 18900 s, or 5.25 h; switches are 7 x 4 = 28. The peak is 9:00 because its blocks
    // hold twice the time of those at 14:00.
    EXPECT_DOUBLE_EQ(f->insights.averageScore, 75);
    EXPECT_DOUBLE_EQ(f->insights.focusDurationHours, 3.5);
    EXPECT_DOUBLE_EQ(f->insights.loggedHours, 5.25);
    EXPECT_DOUBLE_EQ(f->insights.switchesPerHour, 28 / 5.25);
    EXPECT_EQ(f->insights.peakHourLabel, QStringLiteral("9:00 AM"));
    ASSERT_EQ(f->trendPoints.size(), 7u);
    EXPECT_EQ(f->trendPoints.front().label, QStringLiteral("Mon"));
    EXPECT_EQ(f->trendPoints.back().focusScore, 90);
    EXPECT_EQ(f->previousLabel, QStringLiteral("Prev Week"));

    const auto& apps = f->topUsage.apps.entries;
    // Firefox is missing here because its time is counted under the domain in its title instead.
    // The entries run from the longest time to the shortest.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0], std::make_pair(QStringLiteral("Editor"), qint64(7 * 1800)));
    EXPECT_EQ(apps[1], std::make_pair(QStringLiteral("Mail"), qint64(7 * 300)));
    EXPECT_EQ(f->topUsage.apps.categories.at(QStringLiteral("Editor"))->id, 1);
    ASSERT_EQ(f->topUsage.domains.entries.size(), 1u);
    EXPECT_EQ(f->topUsage.domains.entries[0], std::make_pair(QStringLiteral("github.com"), qint64(7 * 600)));

    // The tasks of the range, by start; the overnight task reaches into it, the one ending at its start not.
    std::unique_ptr<ReportsTaskBlockController> tasks(createReportsTaskBlockController(*g.container));
    // The task block has no date of its own; it is given the range that the report has worked out.
    tasks->setRange(controller->currentRange());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tasks->content() != nullptr; }, 10000));
    const auto content = tasks->content();
    ASSERT_TRUE(content);
    // The completed task is also one of the three planned.
    EXPECT_EQ(content->countLine, QStringLiteral("3 planned \u00b7 1 completed"));
    std::vector<QString> keys;
    for (const auto& chip : content->chips)
        keys.push_back(chip.key);
    // Starts at 23:00 on 1 March, then 9:00 and 15:00 on 5 March.
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("task-block-chip-overnight"),
                                          QStringLiteral("task-block-chip-done"),
                                          QStringLiteral("task-block-chip-late")}));
    EXPECT_TRUE(content->chips[1].isCompleted);
    // AM or PM is written once, after the end time, when both times share it.
    EXPECT_EQ(content->chips[1].subtitle, QStringLiteral("Thu, Mar 5 \u00b7 9:00 \u2013 10:30 AM"));
    EXPECT_EQ(content->chips[2].subtitle, QStringLiteral("Thu, Mar 5 \u00b7 3:00 \u2013 4:00 PM"));
}

// The AI card against the local backend's own function: generating writes the day's row and the card
// shows it; generating again leaves one row. Both calls go straight to the backend, never queued.
TEST(ReportsControllerWiring, TheAiCardGeneratesAndRegeneratesTheDaysRowAtTheLocalBackend) {
    SeededWeek g;
    // The function works on the backend's own tables, the same ones this test fills further down.
    g.cloud.backend.onFunction(QStringLiteral("generate-ai-insights"),
                               aiInsightsFunction(g.cloud.backend.tables()));
    // Declared before the card, whose callback refers to it, so that it outlives the card.
    std::vector<QString> toasts;
    std::unique_ptr<AiInsightsCardController> card(createAiInsightsCardController(
        *g.container, [&toasts](AppToastVariant, const QString& text, auto) { toasts.push_back(text); }));
    const DateTime day = DateTime::local(2026, 3, 5, 12);
    card->setDate(day);
    // The answers come over the loopback network: wait for them by time, not by rounds of the loop.
    const auto waitFor = [&card](AiInsightsCardController::View::Kind kind) {
        return QTest::qWaitFor([&] { return card->view().kind == kind; }, 10000);
    };
    // No row exists for the day yet, so the card offers to generate one.
    ASSERT_TRUE(waitFor(AiInsightsCardController::View::Kind::callToAction));

    awaitTask(card->regenerate());
    ASSERT_TRUE(waitFor(AiInsightsCardController::View::Kind::row))
        << (toasts.empty() ? "" : toasts.front().toStdString());
    // The week is seeded in the local store only, while the function looks at the backend's
    // tables, where this day is still empty.
    EXPECT_TRUE(card->view().summary.startsWith(QStringLiteral("No activity was synced for 2026-03-05")))
        << card->view().summary.toStdString();
    EXPECT_TRUE(card->view().recommendations.isEmpty());

    // Once the day's blocks have reached the backend (written here as the sync would), the
    // regenerated row reads them.
    auto& tables = g.cloud.backend.tables();
    tables.rows(QStringLiteral("categories"))
        .push_back({{"id", 1},
                    {"user_id", g.me.toStdString()},
                    {"display_name", "Coding"},
                    {"is_focus_category", true}});
    // 1800 seconds in a focus category are the 30 minutes and the 100% expected below.
    tables.rows(QStringLiteral("hourly_category_aggregates"))
        .push_back({{"id", "a1"},
                    {"user_id", g.me.toStdString()},
                    {"category_id", 1},
                    {"hour", "2026-03-05T09:00:00.000Z"},
                    {"duration_seconds", 1800},
                    {"switch_count", 1}});
    awaitTask(card->regenerate());
    // The text is awaited rather than the kind of view: the card already shows a row, so a wait
    // for that kind would end at once on the old one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return card->view().summary.contains(
                QStringLiteral("30 min on 2026-03-05, 100% of it deep work"));
        },
        10000))
        << card->view().summary.toStdString();
    EXPECT_GE(card->view().recommendations.size(), 2);

    awaitTask(card->regenerate());
    // Three generations so far and no message, so none of them failed.
    EXPECT_TRUE(toasts.empty());
    int rows = 0;
    for (const auto& row : g.cloud.backend.tables().rows(QStringLiteral("ai_insights")))
        rows += row["date"] == "2026-03-05" ? 1 : 0;
    EXPECT_EQ(rows, 1);
    // One delete and one call of the function for each of the three generations, which is why a
    // single row is left and not three.
    EXPECT_EQ(g.cloud.backend.requestsTo("DELETE", "/rest/v1/ai_insights").size(), 3u);
    EXPECT_EQ(g.cloud.backend.requestsTo("POST", "/functions/v1/generate-ai-insights").size(), 3u);

    // A failing function: the toast names it and the card is left without a running regeneration.
    g.cloud.backend.failPath("/functions/v1/generate-ai-insights", 500, 1,
                             R"({"message":"model unavailable"})");
    awaitTask(card->regenerate());
    EXPECT_FALSE(card->isRegenerating());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_TRUE(toasts.front().startsWith(QStringLiteral("Generation failed: ")))
        << toasts.front().toStdString();
    // After the failure the card offers to generate again and does not go back to the former row.
    EXPECT_TRUE(waitFor(AiInsightsCardController::View::Kind::callToAction));
    // Nothing was left in the offline queue to be replayed later (a replayed delete would remove the
    // next generated row).
    for (const HttpJob& job : g.cloud.jobs().all())
        EXPECT_FALSE(job.url.contains(QStringLiteral("ai_insights")) ||
                     job.url.contains(QStringLiteral("functions")))
            << job.url.toStdString();
}

// The sums are added up on the worker. A computation replaced while its reads wait there is cancelled:
// neither its figures nor its cancellation ever show; the newer one's do.
TEST(ReportsControllerWiring, ANewerComputationCancelsTheOlderOnesReadsOnTheWorker) {
    SeededWeek g;
    std::unique_ptr<ReportsController> controller(createReportsController(*g.container));
    controller->pickDate(DateTime::local(2026, 3, 8));
    // The first report is finished before the worker is held, so that what is recorded below comes
    // from the two selections that follow.
    ASSERT_NE(ReportsGraph::waitForData(*controller), nullptr);
    // The provider gives the worker that the controller's sums run on, so holding it holds them.
    const std::shared_ptr<SqliteReadWorker> worker = g.container->read(localTotalsWorkerProvider);
    ASSERT_NE(worker, nullptr);

    // The worker's thread is held, so the weekly computation's reads wait behind it.
    HeldWorker held(*worker);
    QStringList shown;
    // Records error texts as well as labels, so both a cancellation shown as a failure and figures
    // for the week would end up in the list and break the comparison below.
    QObject::connect(controller.get(), &ReportsController::changed, [&] {
        if (controller->pageState().kind == ReportsController::PageState::Kind::failed)
            shown << controller->pageState().errorText;
        if (const auto* f = controller->figures())
            shown << f->currentLabel;
    });
    controller->selectInterval(ReportInterval::weekly);
    // Without this turn of the event loop the weekly reads might not be waiting yet when the month
    // replaces them, and nothing would be cancelled on the worker.
    QCoreApplication::processEvents(); // its reads are queued on the worker
    controller->selectInterval(ReportInterval::monthly);
    held.release();
    // The figures are shown with the page's next change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10000))
        << controller->reportData().errorText().toStdString();
    // The page may change several times with the same figures; only the distinct texts matter.
    shown.removeDuplicates();
    EXPECT_EQ(shown, QStringList{QStringLiteral("This Month")});
    // March contains the whole seeded week, 7 x 0.5 h of coding.
    EXPECT_DOUBLE_EQ(controller->figures()->currentPeriod.deepWorkHours, 3.5);
}

// The range's tasks are read on the worker's thread, never on the event loop's: while the worker is held
// they have not arrived, once it is free they do, and a write the refresh counter announces is read there
// again.
TEST(ReportsControllerWiring, TheRangesTasksAreReadOnTheWorker) {
    SeededWeek g;
    const std::shared_ptr<SqliteReadWorker> worker = g.container->read(localTotalsWorkerProvider);
    ASSERT_NE(worker, nullptr);
    // Held before the task controller exists, so even its first read has to wait.
    HeldWorker held(*worker);
    std::unique_ptr<ReportsTaskBlockController> tasks(createReportsTaskBlockController(*g.container));
    tasks->setRange(ReportRanges::getRange(DateTime::local(2026, 3, 8), ReportInterval::weekly));
    // Gives a read made on the event loop the chance to finish, which the next two checks would
    // then catch.
    processEvents(10);
    EXPECT_TRUE(tasks->state().isLoading());
    EXPECT_EQ(tasks->content(), nullptr);

    held.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tasks->content() != nullptr; }, 10000));
    EXPECT_EQ(tasks->content()->countLine, QStringLiteral("3 planned \u00b7 1 completed"));

    Task added = sample::task(QStringLiteral("added"), DateTime::local(2026, 3, 6, 9),
                              DateTime::local(2026, 3, 6, 10), QStringLiteral("completed"));
    added.userId = g.me;
    // The write alone is not what the test relies on; the refresh counter below is what tells the
    // controller to read again.
    awaitTask(g.container->read(appRepositoryProvider)->upsert(added));
    g.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
    // The former content may still be there or be missing for a moment, so the new count is
    // awaited and null is allowed for. One more completed task raises 3 and 1 to 4 and 2.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return tasks->content() &&
                   tasks->content()->countLine == QStringLiteral("4 planned \u00b7 2 completed");
        },
        10000))
        << (tasks->content() ? tasks->content()->countLine.toStdString() : "");
}

// The worker's thread ends with the provider scope, before the application object.
TEST(ReportsControllerWiring, TheSumsWorkerEndsWithTheProviderScope) {
    ReportsGraph g;
    // This reference keeps the worker object alive after the container is gone, so that it can
    // still be asked about its thread.
    const std::shared_ptr<SqliteReadWorker> worker = g.container->read(localTotalsWorkerProvider);
    ASSERT_NE(worker, nullptr);
    const std::function<int(SqliteDatabase&, const SqliteReadWorker::Batch&)> count =
        [](SqliteDatabase& db, const SqliteReadWorker::Batch&) {
            return int(db.query(QStringLiteral("SELECT 1 AS one")).size());
        };
    // A real query first: it yields one row, which shows that the thread was running and had a
    // database before the scope ended.
    EXPECT_EQ(awaitTask(worker->run<int>(worker->startBatch(), count)), 1);
    EXPECT_TRUE(worker->isRunning());
    g.container.reset();
    EXPECT_FALSE(worker->isRunning());
    // A read asked for after the end fails with the cancellation error rather than leaving its
    // caller waiting for a thread that no longer runs.
    EXPECT_THROW(awaitTask(worker->run<int>(worker->startBatch(), count)), SqliteReadCancelled);
}

} // namespace

} // namespace reports_controller_wiring_test
