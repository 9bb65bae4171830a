#include "controllers/calendar/calendar_screen_data.h"

#include "fakes/qstring_printer.h"

#include <gtest/gtest.h>

namespace calendar_screen_data_test {

namespace {

Task backlogTask(const char* id, std::optional<QString> provider = std::nullopt,
                 std::optional<QString> externalId = std::nullopt) {
    Task t({});
    t.id = QString::fromLatin1(id);
    t.status = QStringLiteral("backlog");
    t.externalProvider = provider;
    t.externalEventId = externalId;
    return t;
}

ExternalTaskCard card(const char* id) {
    return ExternalTaskCard{QString::fromLatin1(id), QStringLiteral("asana"), QStringLiteral("Card"),
                            QStringLiteral("notes")};
}

QStringList idsOf(const std::vector<Task>& tasks) {
    QStringList ids;
    for (const Task& t : tasks)
        ids << t.id.value_or(QString());
    return ids;
}

TEST(CalendarScreenData, DisconnectedSourceFallsBackToOwnTasks) {
    EXPECT_EQ(CalendarScreenData::effectiveTaskSource("asana", {"asana", "github"}), "asana");
    EXPECT_EQ(CalendarScreenData::effectiveTaskSource("asana", {"github"}), "quarn");
}

TEST(CalendarScreenData, SourceTasksListImportedTasksThenCardsNotYetImported) {
    const std::vector<Task> backlog{backlogTask("own"), backlogTask("imported", "asana", "c1"),
                                    backlogTask("other", "github", "c2")};
    const std::vector<ExternalTaskCard> cards{card("c1"), card("c2"), card("c3")};

    const auto tasks = CalendarScreenData::sourceTasks("asana", &backlog, &cards, false);
    ASSERT_TRUE(tasks);
    EXPECT_EQ(idsOf(*tasks), (QStringList{"imported", "external-card:asana:c2", "external-card:asana:c3"}));
    EXPECT_EQ((*tasks)[1].notes, QStringLiteral("notes"));

    EXPECT_EQ(idsOf(CalendarScreenData::ownBacklog(backlog)), QStringList{"own"});
    // Cards loading for the first time: loading only while no task of the source is known.
    EXPECT_FALSE(CalendarScreenData::sourceTasks("monday", &backlog, nullptr, true));
    EXPECT_EQ(CalendarScreenData::sourceTasks("asana", &backlog, nullptr, true)->size(), 1u);
    // A failed fetch shows the imported tasks alone.
    EXPECT_EQ(CalendarScreenData::sourceTasks("monday", &backlog, nullptr, false)->size(), 0u);
}

TEST(CalendarScreenData, AnEventSpanningTwoDaysIsListedOnce) {
    ExternalCalendarEvent a;
    a.id = QStringLiteral("e1");
    ExternalCalendarEvent b;
    b.id = QStringLiteral("e2");
    const auto merged = CalendarScreenData::mergeEvents({{a}, {a, b}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[1].id, QStringLiteral("e2"));
}

TEST(CalendarScreenData, ShownTaskPrefersTheSelectionThenTheNearest) {
    const DateTime now = DateTime::local(2026, 3, 2, 10);
    Task running = backlogTask("running");
    running.status = QStringLiteral("scheduled");
    running.scheduledStart = now.addMinutes(-30);
    running.scheduledEnd = now.addMinutes(30);
    const std::vector<Task> visible{running};
    const std::vector<Task> completed{backlogTask("done")};

    EXPECT_EQ(CalendarScreenData::shownTask(QStringLiteral("done"), visible, {}, completed, now)->id, "done");
    // A chip id that is no stored task falls back to the nearest task.
    EXPECT_EQ(
        CalendarScreenData::shownTask(QStringLiteral("external-card:asana:c9"), visible, {}, completed, now)
            ->id,
        "running");
    EXPECT_FALSE(CalendarScreenData::shownTask(std::nullopt, {}, {}, completed, now));
}

} // namespace

} // namespace calendar_screen_data_test
