/*
 * Checks which extra parts a TaskChip builds from its options, and how long text is shortened.
 * Badge and focus ring are looked up as child widgets, so a part that is not wanted must be
 * absent, not merely hidden.
 */
#include "widgets/task_chip.h"

#include "fakes/sample_records.h"
#include "services/theme/theme_service.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace task_chip_test {

namespace {

TEST(TaskChip, ShowsTheBadgeOnlyForAnOpenTaskWithCopiesAndTheRingOnlyWhenSelected) {
    const Task task = sample::task(QStringLiteral("t1"));
    struct Case {
        const char* name;
        TaskChip::Options options;
        bool badge;
        bool ring;
    };
    // The options are given by position: completed, selected, number of copies, subtitle. A badge
    // needs at least one copy and an open task, so three copies on a completed task give none.
    const std::vector<Case> cases = {
        {"a backlog task with one copy", {false, false, 1, std::nullopt}, true, false},
        {"a completed task with three copies", {true, false, 3, std::nullopt}, false, false},
        {"no copies", {false, false, 0, std::nullopt}, false, false},
        {"selected", {false, true, 0, std::nullopt}, false, true},
    };
    for (const Case& c : cases) {
        TaskChip chip(task, c.options);
        EXPECT_EQ(chip.badge() != nullptr, c.badge) << c.name;
        EXPECT_EQ(chip.findChild<QWidget*>(QStringLiteral("backlog-task-focus-ring-t1")) != nullptr, c.ring)
            << c.name;
        // The object name ends in the task's id, and this lookup must agree with badge().
        EXPECT_EQ(chip.findChild<QLabel*>(QStringLiteral("backlog-copy-badge-t1")) != nullptr, c.badge)
            << c.name;
    }
    TaskChip once(task, {false, false, 1, std::nullopt});
    EXPECT_EQ(once.badge()->text(), QStringLiteral("\u00d71"));
    // The tooltip keeps the plural wording even for one copy.
    EXPECT_EQ(once.badge()->toolTip(), QStringLiteral("Scheduled 1 times"));
}

TEST(TaskChip, CutsTitleAndSubtitleApartWithAnEllipsis) {
    Task task = sample::task(QStringLiteral("t2"));
    task.title =
        QStringLiteral("A very long title that cannot possibly fit into the narrow chip we give it here");
    TaskChip chip(task, {true, false, 0, QStringLiteral("Tue, Mar 4 \u00b7 9:00 \u2013 10:30 AM")});
    chip.setTheme(ThemeService::buildLightTheme(DesktopThemePlatform::windows));
    chip.resize(220, chip.sizeHint().height());
    chip.show();
    // The limit of 120 pixels is passed directly and does not follow from the chip's width of 220.
    // The cut is marked by the single character U+2026, not three dots; text that fits comes back
    // unchanged.
    const QString shown = TaskChip::elided(task.title, chip.font(), 120);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(TaskChip::elided(QStringLiteral("Short"), chip.font(), 120), QStringLiteral("Short"));
}

} // namespace

} // namespace task_chip_test
