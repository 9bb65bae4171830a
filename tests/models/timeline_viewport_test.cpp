/*
 * Checks the visible part of a day, held as a start and a span in minutes. Construction, zooming
 * and panning all end in a window of 15 to 1440 minutes that lies inside the day. Tick spacing and
 * text form are then read from such a window.
 */
#include "models/timeline_viewport.h"

#include <gtest/gtest.h>

namespace timeline_viewport_test {

namespace {

void expectViewport(const TimelineViewport& v, double start, double span, const char* name = "") {
    EXPECT_DOUBLE_EQ(v.start(), start) << name;
    EXPECT_DOUBLE_EQ(v.span(), span) << name;
}

TEST(TimelineViewport, StaysInsideTheDay) {
    expectViewport(TimelineViewport(), 0, 1440);
    // 1430 + 60 would pass 1440, so the start moves back to 1380 and the span is kept. In the next
    // case the span 10 grows to 15 and the start -5 becomes 0.
    expectViewport(TimelineViewport(1430, 60), 1380, 60);
    expectViewport(TimelineViewport(-5, 10), 0, 15);
    expectViewport(TimelineViewport(100, 5000), 0, 1440);

    const TimelineViewport day;
    // The minute under the anchor stays in place: 0.5 of the day is 720, and 720 - 0.5 * 720 gives
    // 360.
    expectViewport(day.zoomBy(0.5, 0.5), 360, 720, "zoom in around the middle");
    // The span 1.44 is raised to 15 before the start is worked out: 720 - 7.5 = 712.5. The other
    // order would shift the anchor.
    expectViewport(day.zoomBy(0.001, 0.5), 712.5, 15, "zoom stops at 15 minutes");
    expectViewport(TimelineViewport(600, 60).zoomBy(2, 0), 600, 120, "anchor at the left edge");
    expectViewport(TimelineViewport(600, 60).zoomBy(100, 0.5), 0, 1440, "zoom out to the whole day");
    // The whole day leaves no room to move, so any pan gives the same window.
    for (double fraction : {-1.0, -0.25, 0.5, 3.0})
        EXPECT_EQ(day.panByFraction(fraction), day) << fraction;
    // The step is a fraction of the span: -0.5 * 60 moves 600 to 570.
    expectViewport(TimelineViewport(600, 60).panByFraction(-0.5), 570, 60);
    expectViewport(TimelineViewport(1300, 120).panByFraction(1), 1320, 120);
}

TEST(TimelineViewport, TickIntervals) {
    // Upper bounds are inclusive: 60 still gives 5, and 61 gives 15.
    const std::pair<double, double> cases[] = {{15, 5},   {60, 5},   {61, 15},   {180, 15},
                                               {360, 30}, {720, 60}, {721, 120}, {1440, 120}};
    for (const auto& [span, interval] : cases)
        EXPECT_DOUBLE_EQ(TimelineViewport(0, span).tickIntervalMinutes(), interval) << span;
}

TEST(TimelineViewport, EqualityAndText) {
    EXPECT_EQ(TimelineViewport(10, 60), TimelineViewport(10, 60));
    EXPECT_FALSE(TimelineViewport(10, 60) == TimelineViewport(10, 61));
    EXPECT_EQ(TimelineViewport().toString(), QStringLiteral("TimelineViewport(start: 0.0, span: 1440.0)"));
    EXPECT_EQ(TimelineViewport(712.5, 15).toString(),
              QStringLiteral("TimelineViewport(start: 712.5, span: 15.0)"));
    // The text needs all the digits that tell this double from 0.3, while whole numbers keep ".0".
    EXPECT_EQ(TimelineViewport(0.1 + 0.2, 100).toString(),
              QStringLiteral("TimelineViewport(start: 0.30000000000000004, span: 100.0)"));
}

} // namespace

} // namespace timeline_viewport_test
