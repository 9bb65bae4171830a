/*
 * Checks how a task interprets its free status text and where its source task id comes from.
 */
#include "models/task.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace task_test {

TEST(Task, StatusEnumMatchesNamesExactlyAndFallsBackToBacklog) {
    // The status must match exactly: a capital letter, a leading space or an unknown word gives
    // backlog and no error.
    const std::vector<std::pair<QString, TaskStatus::Value>> cases = {
        {"backlog", TaskStatus::backlog},     {"scheduled", TaskStatus::scheduled},
        {"completed", TaskStatus::completed}, {"Scheduled", TaskStatus::backlog},
        {"done", TaskStatus::backlog},        {"", TaskStatus::backlog},
        {" completed", TaskStatus::backlog},
    };
    for (const auto& [status, expected] : cases)
        EXPECT_EQ(Task({.title = "t", .status = status}).statusEnum(), expected) << status.toStdString();
}

TEST(Task, StatusNamesAndTextForm) {
    QStringList names, texts;
    for (const TaskStatus::Value v : TaskStatus::values()) {
        names << TaskStatus(v).name();
        texts << TaskStatus(v).toString();
    }
    // Comparing whole lists pins the order and number of values() as well as the names.
    EXPECT_EQ(names, (QStringList{"backlog", "scheduled", "completed"}));
    EXPECT_EQ(texts, (QStringList{"TaskStatus.backlog", "TaskStatus.scheduled", "TaskStatus.completed"}));
}

TEST(Task, SourceTaskIdComesFromTheSourceTaskUnlessGiven) {
    // The source has id "a" and the explicit id below is "b", so the results show that a given id
    // wins and that the source's id is used otherwise.
    const auto source = std::make_shared<const Task>(Task({.id = "a", .title = "Plan", .status = "backlog"}));
    EXPECT_EQ(Task({.id = "c", .title = "Plan", .status = "scheduled", .sourceTask = source}).sourceTaskId,
              "a");
    EXPECT_EQ(
        Task({.id = "c", .title = "Plan", .status = "scheduled", .sourceTask = source, .sourceTaskId = "b"})
            .sourceTaskId,
        "b");
    // With neither source nor id, the field stays unset.
    EXPECT_FALSE(Task({.id = "c", .title = "Plan", .status = "scheduled"}).sourceTaskId);
}

} // namespace task_test
