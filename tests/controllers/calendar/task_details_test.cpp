#include "controllers/calendar/task_details.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace task_details_test {

namespace {

DateTime at(int h, int m = 0, int s = 0) {
    return DateTime::local(2026, 3, 2, h, m, s);
}

Task task(const char* status, std::optional<DateTime> start = std::nullopt,
          std::optional<DateTime> end = std::nullopt) {
    Task t({});
    t.id = QStringLiteral("t1");
    t.title = QStringLiteral("Write report");
    t.status = QString::fromLatin1(status);
    t.scheduledStart = start;
    t.scheduledEnd = end;
    return t;
}

TEST(TaskDetails, DurationTexts) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0m"}, {29, "0m"}, {30, "1m"}, {90, "2m"}, {3599, "1h"}, {5400, "1h 30m"}, {7200, "2h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TaskDetails::formatDuration(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(TaskDetails, StatusChoicesStartWithTheCurrentStatus) {
    using S = TaskStatus;
    EXPECT_EQ(TaskDetails::statusChoices(task("scheduled", at(10), at(11))),
              (std::vector<TaskStatus>{S::scheduled, S::backlog, S::completed}));
    EXPECT_EQ(TaskDetails::statusChoices(task("backlog")),
              (std::vector<TaskStatus>{S::backlog, S::completed}));
    EXPECT_EQ(TaskDetails::statusChoices(task("completed", at(10), at(11))),
              (std::vector<TaskStatus>{S::completed, S::backlog, S::scheduled}));
}

TEST(TaskDetails, PlannedChoicesHoldTheCurrentLength) {
    const Task untimed = task("backlog");
    EXPECT_TRUE(TaskDetails::plannedEditable(untimed));
    EXPECT_EQ(TaskDetails::plannedChoices(untimed),
              (std::vector<qint64>{0, 15, 30, 45, 60, 90, 120, 180, 240}));

    const Task timed = task("scheduled", at(10), at(10, 50));
    EXPECT_TRUE(TaskDetails::plannedEditable(timed));
    EXPECT_EQ(TaskDetails::plannedChoices(timed),
              (std::vector<qint64>{15, 30, 45, 50, 60, 90, 120, 180, 240}));

    // Completed, a backlog task with times, a scheduled task without times: read-only.
    EXPECT_FALSE(TaskDetails::plannedEditable(task("completed", at(10), at(11))));
    EXPECT_FALSE(TaskDetails::plannedEditable(task("backlog", at(10), at(11))));
    EXPECT_FALSE(TaskDetails::plannedEditable(task("scheduled")));

    Task estimated = task("backlog");
    estimated.estimatedDurationMinutes = 25;
    EXPECT_EQ(TaskDetails::plannedSeconds(estimated), 1500);
}

TEST(TaskDetails, TitleSubmission) {
    const Task t = task("backlog");
    using R = TaskDetails::TitleSubmit;
    EXPECT_EQ(TaskDetails::submitTitle(t, QStringLiteral("  Write report ")).outcome, R::nothing);
    const R cleared = TaskDetails::submitTitle(t, QStringLiteral("   "));
    EXPECT_EQ(cleared.outcome, R::restore);
    EXPECT_EQ(cleared.title, t.title);
    const R renamed = TaskDetails::submitTitle(t, QStringLiteral(" Draft report "));
    EXPECT_EQ(renamed.outcome, R::rename);
    EXPECT_EQ(renamed.title, QStringLiteral("Draft report"));
}

TEST(TaskDetails, AnEditedEndNotAfterTheStartBecomesAQuarterHour) {
    // A 23:00-01:00 task confirmed unchanged ends before it starts on the same date.
    const auto overnight = TaskDetails::editedSchedule(2026, 3, 2, 23, 0, 1, 0);
    EXPECT_EQ(overnight.start, at(23));
    EXPECT_EQ(overnight.end, at(23, 15));
    const auto equal = TaskDetails::editedSchedule(2026, 3, 2, 9, 30, 9, 30);
    EXPECT_EQ(equal.end, at(9, 45));
    const auto normal = TaskDetails::editedSchedule(2026, 3, 2, 9, 0, 10, 30);
    EXPECT_EQ(normal.end, at(10, 30));
}

TEST(TaskDetails, CategoryChoicesKeepTheShownCategory) {
    auto shown = std::make_shared<const Category>(Category{.id = 42, .displayName = QStringLiteral("Gone")});
    const std::vector<Category> list{Category{.id = 1, .displayName = QStringLiteral("Coding")}};
    const auto choices = TaskDetails::categoryChoices(list, shown);
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0], nullptr);
    EXPECT_EQ(choices[1]->id, 1);
    EXPECT_EQ(choices[2]->id, 42);
    EXPECT_EQ(TaskDetails::categoryChoices({}, nullptr).size(), 1u);
}

TEST(TaskDetails, FiguresComeFromTheOverlappingSessions) {
    const Task t = task("scheduled", at(10), at(11));
    const AppSession inside({.startTime = at(10, 15), .endTime = at(10, 45), .durationSeconds = 1800});
    const AppSession before({.startTime = at(8), .endTime = at(9), .durationSeconds = 3600});
    const auto f = TaskDetails::figures(t, {inside, before}, nullptr, at(12));
    EXPECT_EQ(f.trackedSeconds, 1800);
    EXPECT_EQ(TaskDetails::figures(task("backlog"), {inside}, nullptr, at(12)).trackedSeconds, 0);
}

} // namespace

} // namespace task_details_test
