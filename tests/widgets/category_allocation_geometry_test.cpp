/*
 * Checks the chart's arithmetic without a widget: scale and captions, hour texts, stacking, bar
 * places, hit areas, legend rows, animation and the spoken summary. Each test passes plain hours
 * or rectangles and compares the returned values, so no state is shared between tests. The hours
 * are given in the fixed group order Deep Work, Operations, Personal, Miscellaneous, and the group
 * numbers in the results are indexes into that same order.
 */
#include "widgets/category_allocation_geometry.h"

#include "i18n/locale_settings.h"

#include <gtest/gtest.h>

namespace category_allocation_geometry_test {

namespace G = CategoryAllocationGeometry;

namespace {

// Groups left out count as zero, so a test names just the hours it is about.
PeriodCategoryData hours(double deep, double ops = 0, double personal = 0, double misc = 0) {
    return {deep, ops, personal, misc};
}

TEST(CategoryAllocationGeometry, TheScaleFollowsTheLargerTotalInStepsOfFive) {
    EXPECT_EQ(G::yMax(hours(10, 2.3), hours(7)), 15);
    EXPECT_EQ(G::yMax(hours(0), hours(20)), 20);
    EXPECT_EQ(G::yMax(hours(0), hours(0)), 5);
    EXPECT_EQ(G::yMax(hours(4.99), hours(0)), 5);
    EXPECT_EQ(G::yMax(hours(5.01), hours(0)), 10);
    // Fifteen hours with the rounding noise of summed seconds stay on the scale of 15.
    EXPECT_EQ(G::yMax(hours(0), hours(15 + 1e-12)), 15);
    EXPECT_EQ(G::gridValues(10), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
}

// The step is a quarter of the scale rounded up to a whole hour, and captions stop at the scale's
// end. For 10 the step is 2.5, so 3: 0, 3, 6, 9, as 12 would lie above. The top itself has a
// caption when the steps happen to reach it, as with 20.
TEST(CategoryAllocationGeometry, LeftCaptionsFallOnMultiplesOfAQuarterRoundedUp) {
    EXPECT_EQ(G::leftCaptionValues(20), (std::vector<int>{0, 5, 10, 15, 20}));
    EXPECT_EQ(G::leftCaptionValues(5), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(G::leftCaptionValues(10), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(G::leftCaptionValues(15), (std::vector<int>{0, 4, 8, 12}));
}

// Minutes are rounded before they are split into hours and minutes: 59.6 minutes become 60 and
// read "1h", not "60m", and 12.999 hours are 779.94 minutes, so 780, "13h". Less than half a
// minute reads "0h".
TEST(CategoryAllocationGeometry, HoursAreWrittenInWholeMinutes) {
    const struct {
        double hours;
        const char* text;
    } cases[] = {{0, "0h"},         {0.5, "30m"},     {2, "2h"},         {2.25, "2h 15m"},
                 {0.49 / 60, "0h"}, {1.0 / 60, "1m"}, {59.6 / 60, "1h"}, {12.999, "13h"}};
    for (const auto& c : cases)
        EXPECT_EQ(G::formatHours(c.hours), QString::fromLatin1(c.text)) << c.hours;
}

TEST(CategoryAllocationGeometry, SegmentsStackFromTheBaseInGroupOrderAndOnlyWithTime) {
    // Operations has no time and gets no segment, so Personal starts where Deep Work ends: 0 to 2,
    // 2 to 3.5, 3.5 to 4. Its group stays 2 although it is second in the list.
    const auto segments = G::stackSegments(hours(2, 0, 1.5, 0.5));
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].group, 0);
    EXPECT_EQ(segments[0].from, 0);
    EXPECT_EQ(segments[0].to, 2);
    EXPECT_EQ(segments[1].group, 2);
    EXPECT_EQ(segments[1].from, 2);
    EXPECT_EQ(segments[1].to, 3.5);
    EXPECT_EQ(segments[2].group, 3);
    EXPECT_EQ(segments[2].to, 4);

    const auto onlyMisc = G::stackSegments(hours(0, 0, 0, 3));
    ASSERT_EQ(onlyMisc.size(), 1u);
    EXPECT_EQ(onlyMisc[0].from, 0);
    // The colour is looked up by group, not by place in the stack: a lone segment keeps its own
    // group's colour.
    EXPECT_EQ(G::groups()[size_t(onlyMisc[0].group)].color, QColor::fromRgba(0xFF8395A7));
    EXPECT_TRUE(G::stackSegments(hours(0)).empty());
    // Negative hours are passed over like zero and do not pull the next segment below the base.
    EXPECT_EQ(G::stackSegments(hours(-1, 2)).size(), 1u);

    // A period without time keeps its entry and its x, so the other bar does not slide into its
    // place.
    const auto bars = G::showingGroups(hours(0), hours(1, 2));
    EXPECT_EQ(bars[0].x, 0);
    EXPECT_TRUE(bars[0].segments.empty());
    EXPECT_EQ(bars[1].x, 1);
    EXPECT_EQ(bars[1].total, 3);
}

// Unlike the stack, the tooltip keeps groups without time and writes them as "0h".
TEST(CategoryAllocationGeometry, TheTooltipListsEveryGroupInItsColour) {
    const auto lines = G::tooltipLines(QStringLiteral("This Week"), hours(2.25, 0.5), QColor(Qt::black));
    QStringList texts;
    for (const auto& line : lines)
        texts << line.text;
    EXPECT_EQ(texts, QStringList({"This Week", "Deep Work: 2h 15m", "Operations: 30m", "Personal: 0h",
                                  "Miscellaneous: 0h"}));
    // The first line is the period's name, so a group's line is its index plus one.
    EXPECT_EQ(lines[1].color, QColor::fromRgba(0xFF10AC84));
    EXPECT_EQ(lines[2].color, QColor::fromRgba(0xFF54A0FF));
    EXPECT_EQ(lines[3].color, QColor::fromRgba(0xFFFF4757));
    QStringList legend;
    // The legend has names of its own: "Misc" here, "Miscellaneous" in the tooltip.
    for (const auto& group : G::groups())
        legend << group.legendName;
    EXPECT_EQ(legend, QStringList({"Deep Work", "Operations", "Personal", "Misc"}));
}

TEST(CategoryAllocationGeometry, BarsStandEvenlySpacedAndAnswerThePointerOverTheirColumn) {
    const QRectF plot(40, 0, 300, 200);
    // (300 - 64) / 3 of space before, between and after the two 32-pixel bars.
    EXPECT_NEAR(G::barCenterX(0, plot), 40 + 236.0 / 3 + 16, 1e-9);
    EXPECT_NEAR(G::barCenterX(1, plot), 40 + 2 * 236.0 / 3 + 48, 1e-9);
    // Five of ten hours take half of the 200-pixel plot, so the bar runs from 100 down to 200.
    const QRectF bar = G::barRect(1, 5, 10, plot);
    EXPECT_EQ(bar.width(), 32);
    EXPECT_EQ(bar.top(), 100);
    EXPECT_EQ(bar.bottom(), 200);
    EXPECT_EQ(G::touchedBar(QPointF(bar.center().x(), 20), plot), 1); // above an empty or short bar too
    // The touched column is wider than the bar, whose half width is 16: 19 pixels from the centre
    // still count, 21 do not.
    EXPECT_EQ(G::touchedBar(QPointF(G::barCenterX(0, plot) - 19, 150), plot), 0);
    EXPECT_FALSE(G::touchedBar(QPointF(G::barCenterX(0, plot) - 21, 150), plot));
    // The plot ends at 200, so a point at 230 is outside even though its x is right.
    EXPECT_FALSE(G::touchedBar(QPointF(bar.center().x(), 230), plot));
}

TEST(CategoryAllocationGeometry, TheLegendIsCentredAndWrapsWhenNarrow) {
    const std::vector<double> widths{80, 90, 70, 40};
    const auto wide = G::legendBoxes(widths, 600, 20, 16);
    EXPECT_EQ(wide[0].top(), 0);
    EXPECT_EQ(wide[3].top(), 0);
    EXPECT_NEAR(wide[0].left(), 600 - wide[3].right(), 1e-9); // centred
    // The first two entries need 170 pixels; a third of 70 would pass 200 before any spacing, so
    // it opens the row 20 pixels down.
    const auto narrow = G::legendBoxes(widths, 200, 20, 16);
    EXPECT_EQ(narrow[0].top(), 0);
    EXPECT_EQ(narrow[1].top(), 0);
    EXPECT_EQ(narrow[2].top(), 20);
    EXPECT_EQ(narrow[3].top(), 20);
    for (const QRectF& box : narrow) {
        EXPECT_GE(box.left(), 0);
        EXPECT_LE(box.right(), 200);
    }
}

TEST(CategoryAllocationGeometry, AnimationMovesEveryGroupLinearly) {
    // A quarter of the way: 0 to 4 gives 1, 2 to 0 gives 1.5, 0 to 2 gives 0.5. These are exact in
    // binary, so plain equality holds.
    EXPECT_EQ(G::interpolate(hours(0, 2), hours(4, 0, 2), 0.25), hours(1, 1.5, 0.5));
}

// The groups' minutes heard and shown in a bar's tooltip add up to the time tracked told of the bar:
// 6.4m + 4.4m + 2.4m read one by one 6m + 4m + 2m = 12m against a total of 13m.
TEST(CategoryAllocationGeometry, TheGroupsMinutesAddUpToTheTimeTracked) {
    const PeriodCategoryData day = hours(6.4 / 60, 4.4 / 60, 0, 2.4 / 60);
    const auto lines = G::tooltipLines(QStringLiteral("Dec 17"), day, QColor(Qt::black));
    QStringList texts;
    for (const auto& line : lines)
        texts << line.text;
    // The sum of 13.2 minutes rounds to 13, one more than the rounded parts, and Deep Work takes
    // the extra minute.
    EXPECT_EQ(texts, QStringList({"Dec 17", "Deep Work: 7m", "Operations: 4m", "Personal: 0h", "Miscellaneous: 2m"}));
    EXPECT_EQ(G::summary(QStringLiteral("Dec 16"), hours(0), QStringLiteral("Dec 17"), day, *t()),
              QStringLiteral("Dec 17, Time tracked: 13m; Dec 16, Time tracked: 0h"));
    const auto minutes = G::shownMinutes(day);
    EXPECT_EQ(minutes[0] + minutes[1] + minutes[2] + minutes[3], 13);
}

// The arguments go previous first, but the text starts with the current period. The total is over
// all groups: 2 + 1.5 + 0 + 1 is 4h 30m.
TEST(CategoryAllocationGeometry, TheSummaryTellsEachPeriodsTimeTrackedTheCurrentFirst) {
    EXPECT_EQ(G::summary(QStringLiteral("Last Week"), hours(2, 1.5, 0, 1), QStringLiteral("This Week"), hours(5),
                         *t()),
              QStringLiteral("This Week, Time tracked: 5h; Last Week, Time tracked: 4h 30m"));
    EXPECT_EQ(G::summary(QStringLiteral("Yesterday"), hours(0), QStringLiteral("Today"), hours(0.25), *t()),
              QStringLiteral("Today, Time tracked: 15m; Yesterday, Time tracked: 0h"));
}

} // namespace

} // namespace category_allocation_geometry_test
