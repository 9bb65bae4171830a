/*
 * Checks how TaskLayoutHelper::layout places timed tasks side by side: overlapping tasks form a
 * cluster, each task takes a column in it, and the column count is shared by the whole cluster. A
 * table of cases is run through layout() and describe(), which turns the slots into short strings
 * that can be compared with the expected lists.
 */
#include "services/tasks/task_layout_helper.h"

#include "fakes/sample_records.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace task_layout_helper_test {

namespace {

Task timed(const char* id, int h1, int m1, int h2, int m2, const char* status = "scheduled") {
    return sample::task(QString::fromLatin1(id), DateTime::local(2026, 3, 2, h1, m1),
                        DateTime::local(2026, 3, 2, h2, m2), QString::fromLatin1(status));
}

// Slots as "id:column/count", in result order.
QStringList describe(const std::vector<TaskColumnSlot>& placed) {
    QStringList out;
    // The id is dereferenced unchecked, so every task in a case needs one.
    for (const TaskColumnSlot& slot : placed)
        out << QStringLiteral("%1:%2/%3").arg(*slot.task.id).arg(slot.column).arg(slot.columnCount);
    return out;
}

TEST(TaskLayoutHelper, ClustersAndColumns) {
    struct Case {
        const char* name;
        std::vector<Task> tasks;
        QStringList expected;
    };
    // In the chain case, b (9:30 to 10:30) overlaps both a and c, which only touch at 10:00. All
    // three are therefore one cluster with two columns, and c goes back to column 0, which a has
    // left. Input order does not matter: "touching tasks" passes b first and expects a first.
    const Case cases[] = {
        {"none", {}, {}},
        {"one", {timed("a", 9, 0, 10, 0)}, {"a:0/1"}},
        {"touching tasks are two clusters",
         {timed("b", 10, 0, 11, 0), timed("a", 9, 0, 10, 0)},
         {"a:0/1", "b:0/1"}},
        {"chain of overlaps",
         {timed("a", 9, 0, 10, 0), timed("b", 9, 30, 10, 30), timed("c", 10, 0, 11, 0)},
         {"a:0/2", "b:1/2", "c:0/2"}},
        {"a column is reused once free",
         {timed("a", 9, 0, 12, 0), timed("b", 9, 30, 10, 0), timed("c", 10, 30, 11, 0)},
         {"a:0/2", "b:1/2", "c:1/2"}},
        {"same start: the shorter first",
         {timed("long", 9, 0, 11, 0), timed("short", 9, 0, 10, 0)},
         {"short:0/2", "long:1/2"}},
        {"status does not matter; untimed tasks are left out",
         {timed("done", 9, 0, 10, 0, "completed"),
          sample::task(QStringLiteral("open"), DateTime::local(2026, 3, 2, 9)),
          sample::task(QStringLiteral("backlog"), std::nullopt, std::nullopt, QStringLiteral("backlog")),
          timed("x", 9, 15, 9, 45, "backlog")},
         {"done:0/2", "x:1/2"}},
        {"three at once, then alone",
         {timed("a", 9, 0, 10, 0), timed("b", 9, 0, 10, 0), timed("c", 9, 10, 9, 50),
          timed("d", 13, 0, 14, 0)},
         {"a:0/3", "b:1/3", "c:2/3", "d:0/1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(TaskLayoutHelper::layout(c.tasks)), c.expected) << c.name;
}

} // namespace

} // namespace task_layout_helper_test
