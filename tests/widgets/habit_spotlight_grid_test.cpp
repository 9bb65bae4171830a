/*
 * Checks how a ranked usage list is cut into pages of five and how the grid steps through them.
 * The first test calls the static pageOf and durationText without a widget and passes in page
 * numbers that count from zero. The second clicks the buttons of a real grid, which holds a page
 * for each card and goes back to the first one on setUsage.
 */
#include "widgets/habit_spotlight_grid.h"

#include "fakes/sample_records.h"
#include "widgets/report_card.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace habit_spotlight_grid_test {

namespace {

// Entry i gets 1100 - i * 100, so the list runs from the largest down and App 10 has 100; a count
// above 11 would reach zero and then negative figures.
ReportFigures::RankedUsage usage(int count) {
    ReportFigures::RankedUsage u;
    for (int i = 0; i < count; ++i)
        u.entries.emplace_back(QStringLiteral("App %1").arg(i), 1100 - i * 100);
    return u;
}

TEST(HabitSpotlightGrid, PagesFiveEntriesAndMeasuresBarsAgainstTheLargest) {
    EXPECT_FALSE(HabitSpotlightGrid::pageOf(usage(5), 0).showControls);
    const auto six = HabitSpotlightGrid::pageOf(usage(6), 0);
    EXPECT_TRUE(six.showControls);
    EXPECT_EQ(six.pageText, QStringLiteral("Page 1 of 2"));
    EXPECT_FALSE(six.previousEnabled);
    EXPECT_TRUE(six.nextEnabled);
    const auto last = HabitSpotlightGrid::pageOf(usage(6), 1);
    ASSERT_EQ(last.rows.size(), 1u);
    EXPECT_TRUE(last.previousEnabled);
    EXPECT_FALSE(last.nextEnabled);

    // Eleven entries leave only App 10 for the third page. Its 100 is measured against the 1100 of
    // App 0 on the first page, so the bars keep one scale across pages.
    const auto third = HabitSpotlightGrid::pageOf(usage(11), 2);
    EXPECT_EQ(third.pageCount, 3);
    ASSERT_EQ(third.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(third.rows[0].fraction, 100.0 / 1100.0);
    // Without a category: the grey-blue of Miscellaneous; with a focus category its green.
    EXPECT_EQ(third.rows[0].color, QColor(0x83, 0x95, 0xa7));
    ReportFigures::RankedUsage coded = usage(1);
    coded.categories[QStringLiteral("App 0")] = sample::category(1, true);
    EXPECT_EQ(HabitSpotlightGrid::pageOf(coded, 0).rows[0].color, QColor(0x10, 0xac, 0x84));

    EXPECT_EQ(HabitSpotlightGrid::durationText(45), QStringLiteral("45s"));
    EXPECT_EQ(HabitSpotlightGrid::durationText(720), QStringLiteral("12m"));
    EXPECT_EQ(HabitSpotlightGrid::durationText(7500), QStringLiteral("2h 5m"));
}

TEST(HabitSpotlightGrid, PagesEachCardOnItsOwnUntilNewListsArrive) {
    HabitSpotlightGrid grid;
    ReportFigures::TopUsage top;
    top.apps = usage(11);
    grid.setUsage(top);
    grid.nextButton(HabitSpotlightGrid::apps)->click();
    grid.nextButton(HabitSpotlightGrid::apps)->click();
    grid.nextButton(HabitSpotlightGrid::apps)->click(); // no page 4
    EXPECT_EQ(grid.page(HabitSpotlightGrid::apps), 2);
    EXPECT_FALSE(grid.nextButton(HabitSpotlightGrid::apps)->isEnabled());
    EXPECT_EQ(grid.page(HabitSpotlightGrid::domains), 0);
    const auto empty =
        grid.card(HabitSpotlightGrid::domains)->findChildren<QLabel*>(QStringLiteral("spotlight-empty"));
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0]->text(), QStringLiteral("No website usage logged in this period"));

    // The same list is handed over again, so the return to the first page comes from the call
    // itself, not from changed figures.
    grid.setUsage(top);
    EXPECT_EQ(grid.page(HabitSpotlightGrid::apps), 0);
}

} // namespace

} // namespace habit_spotlight_grid_test
