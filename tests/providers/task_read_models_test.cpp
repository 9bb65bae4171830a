#include "providers/task_read_models.h"

#include "fakes/await_task.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "provider_graph_fixture.h"

#include <gtest/gtest.h>

namespace task_read_models_test {

namespace {

// A day the clock changes on is one local calendar day, whatever its length: the day view holds the
// tasks of its last hour, and none of the next morning's.
TEST(TaskReadModels, ADayEndsAtTheNextLocalMidnight) {
    TimeZoneGuard zone("Europe/Berlin");
    ProviderGraphFixture fixture;
    fixture.cloud.signIn();
    ProviderContainer container(fixture.baseOverrides());
    const std::shared_ptr<AppRepository> repository = container.read(appRepositoryProvider);
    const struct {
        const char* what;
        DateTime day;
    } cases[] = {
        {"the 25-hour day the clock goes back", DateTime::local(2025, 10, 26, 12)},
        {"the 23-hour day the clock goes forward", DateTime::local(2025, 3, 30, 12)},
        {"an ordinary day", DateTime::local(2025, 6, 15, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DateTime midnight = c.day.startOfDay();
        const DateTime next = midnight.addDays(1);
        const QString prefix = QString::number(midnight.year()) + QString::number(midnight.month());
        // Nobody's tasks, which every signed-in account's read models show.
        const auto store = [&](const QString& id, const DateTime& start, const DateTime& end) {
            Task task = sample::task(prefix + id, start, end);
            task.userId.reset();
            awaitTask(repository->upsert(task));
        };
        store(QStringLiteral("-late"), next.addSeconds(-45 * 60), next.addSeconds(-15 * 60));
        store(QStringLiteral("-next"), next.addSeconds(15 * 60), next.addSeconds(45 * 60));
        QStringList ids;
        for (const Task& task : awaitTask(container.readFuture(tasksForDayProvider(c.day))))
            ids << *task.id;
        EXPECT_EQ(ids, QStringList{prefix + QStringLiteral("-late")});
    }
}

} // namespace

} // namespace task_read_models_test
