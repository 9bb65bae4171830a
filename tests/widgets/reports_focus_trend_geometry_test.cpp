/*
 * Checks the arithmetic behind the focus trend chart without creating a widget: axis range and
 * captions, tooltip and summary texts, point positions, curve shape, hit testing and animation
 * steps. Both curves share one vertical scale from 0 to 100. Scores are used as they are, while
 * hours are turned into a share of the axis top from hoursMax, and the captions and tooltip lead
 * back to real hours. Expected values are written out for small inputs, so a changed constant
 * shows up here as a wrong number.
 */
#include "widgets/reports_focus_trend_geometry.h"

#include "i18n/locale_settings.h"

#include <QPainterPath>

#include <gtest/gtest.h>

namespace reports_focus_trend_geometry_test {

namespace G = FocusTrendGeometry;

namespace {

std::vector<FocusTrendDataPoint> withHours(std::initializer_list<double> hours) {
    std::vector<FocusTrendDataPoint> points;
    for (double h : hours)
        points.push_back({QStringLiteral("x"), 50, h, DateTime::local(2025, 3, 4)});
    return points;
}

TEST(FocusTrendGeometry, TheHoursAxisEndsOnAnEvenHourOfAtLeastEight) {
    const struct {
        std::initializer_list<double> hours;
        double max;
    } cases[] = {{{7.2, 3.0}, 8}, {{9.1}, 10}, {{12}, 12},   {{}, 8},
                 {{0, 0}, 8},     {{8}, 8},    {{8.01}, 10}, {{10.5}, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(G::hoursMax(withHours(c.hours)), c.max);
    // The hours are drawn as a share of the top, the score as it is.
    EXPECT_EQ(G::hoursValues(withHours({2.5, 10}), 10), (std::vector<double>{25, 100}));
}

TEST(FocusTrendGeometry, AxesAreCaptionedEveryQuarterAndTheBottomAboutSevenTimes) {
    QStringList left, right;
    for (double v : G::axisValues()) {
        // The labels come back as optional results, so they are dereferenced here; values outside
        // 0 to 100, such as -25 and 125 below, yield none.
        left << *G::scoreAxisLabel(v);
        right << *G::hoursAxisLabel(v, 10);
    }
    EXPECT_EQ(left, QStringList({"0", "25", "50", "75", "100"}));
    EXPECT_EQ(right, QStringList({"0.0h", "2.5h", "5.0h", "7.5h", "10.0h"}));
    EXPECT_EQ(*G::hoursAxisLabel(100, 8), QStringLiteral("8.0h"));
    EXPECT_FALSE(G::scoreAxisLabel(-25));
    EXPECT_FALSE(G::hoursAxisLabel(125, 10));

    EXPECT_EQ(G::bottomCaptionIndices(7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The step between captions fits the count divided by 7 in whole numbers, at least 1: 31
    // points give step 4, and 14 give 2. Twelve points still give 1, so all twelve are captioned.
    EXPECT_EQ(G::bottomCaptionIndices(31), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(G::bottomCaptionIndices(12).size(), 12u);
    EXPECT_EQ(G::bottomCaptionIndices(14), (std::vector<int>{0, 2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(G::bottomCaptionIndices(1), (std::vector<int>{0}));
    EXPECT_TRUE(G::bottomCaptionIndices(0).empty());
}

TEST(FocusTrendGeometry, TheTooltipShowsTheDateTheScoreAndTheRealHours) {
    const struct {
        // Hours are rounded to whole minutes before they are split: 0.999 h is 59.94 minutes,
        // which becomes 60 and so reads 1h 0m, not 60m.
        double hours;
        const char* text;
    } durations[] = {{2.5, "2h 30m"}, {2, "2h 0m"},     {0.25, "15m"},
                     {0, "0m"},       {0.999, "1h 0m"}, {59.0 / 60, "59m"}};
    for (const auto& d : durations)
        EXPECT_EQ(G::formatDuration(d.hours), QString::fromLatin1(d.text)) << d.hours;

    const auto lines =
        G::tooltipLines({QStringLiteral("Tue"), 72.26, 9.1, DateTime::local(2025, 3, 4)}, QColor(Qt::black));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Mar 4, 2025"));
    EXPECT_EQ(lines[1].text, QStringLiteral("Focus Score: 72.3"));
    EXPECT_EQ(lines[1].color, G::kScoreColor);
    EXPECT_EQ(lines[2].text,
              QStringLiteral("Focus Duration: 9h 6m")); // the hours themselves, not the scaled y
    EXPECT_EQ(lines[2].color, G::kHoursColor);
    const auto zero =
        G::tooltipLines({QStringLiteral("Sun"), 0, 0, DateTime::local(2025, 3, 2)}, QColor(Qt::black));
    EXPECT_EQ(zero[1].text, QStringLiteral("Focus Score: 0.0"));
    EXPECT_EQ(zero[2].text, QStringLiteral("Focus Duration: 0m"));
}

TEST(FocusTrendGeometry, PointsSpreadOverThePlotAndASinglePointStandsInTheMiddle) {
    // The plot spans x from 50 to 650 and y from 10 to 210. Seven points leave six gaps of 100, so
    // point 3 is at 350. A single point has no gap to divide by and takes the middle. Score 25
    // lies 50 above the bottom, at 160.
    const QRectF plot(50, 10, 600, 200);
    EXPECT_EQ(G::xOf(0, 1, plot), 350);
    EXPECT_EQ(G::xOf(0, 7, plot), 50);
    EXPECT_EQ(G::xOf(6, 7, plot), 650);
    EXPECT_EQ(G::xOf(3, 7, plot), 350);
    EXPECT_EQ(G::yOf(0, plot), 210);
    EXPECT_EQ(G::yOf(100, plot), 10);
    EXPECT_EQ(G::yOf(25, plot), 160);
}

TEST(FocusTrendGeometry, TheCurvePassesThroughEveryPointWithTangentsAlongItsNeighbours) {
    const std::vector<QPointF> points{{0, 100}, {100, 0}, {200, 100}, {300, 50}};
    const QPainterPath curve = G::smoothCurve(points);
    // One move, then three elements for each of the three cubic segments: two control points and
    // the end point. Point i is therefore element 3 * i.
    ASSERT_EQ(curve.elementCount(), 1 + 3 * 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QPointF(curve.elementAt(i == 0 ? 0 : 3 * i)), points[size_t(i)]);
    // First segment: it leaves the first point straight; it arrives at the second along the line from the
    // first to the third, 0.35 of half that line before it.
    EXPECT_EQ(QPointF(curve.elementAt(1)), points[0]);
    EXPECT_EQ(QPointF(curve.elementAt(2)), QPointF(100 - 0.35 * 100, 0));
    // Second segment leaves the second point by the same step the other way.
    EXPECT_EQ(QPointF(curve.elementAt(4)), QPointF(100 + 0.35 * 100, 0));
    // The last point's tangent runs from its predecessor to itself.
    EXPECT_EQ(QPointF(curve.elementAt(8)), QPointF(300 - 0.35 * 50, 50 - 0.35 * -25));
    // A single point spans no area. With the base at 200, (150, 150) lies inside, because y grows
    // downwards and the curve passes x = 150 at about y = 47.
    EXPECT_TRUE(G::areaBelow(curve, {{0, 1}}, 10).isEmpty());
    EXPECT_TRUE(G::areaBelow(curve, points, 200).contains(QPointF(150, 150)));
}

TEST(FocusTrendGeometry, ThePointerTouchesThePointWithin10Pixels) {
    const QRectF plot(0, 0, 600, 200);
    // Seven points stand 100 apart. 90 is exactly 10 from point 1 and still touches it, 111 is 11
    // away and does not.
    EXPECT_EQ(G::touchedIndex(305, 7, plot), 3);
    EXPECT_EQ(G::touchedIndex(90, 7, plot), 1);
    EXPECT_FALSE(G::touchedIndex(111, 7, plot));
    EXPECT_FALSE(G::touchedIndex(50, 0, plot));
    // Dense points: the nearest one.
    EXPECT_EQ(G::touchedIndex(27, 31, plot), 1);
    // With 31 points the gap is 20, so 33 is 13 from point 1 but 7 from point 2.
    EXPECT_EQ(G::touchedIndex(33, 31, plot), 2);
}

TEST(FocusTrendGeometry, AnimationMovesEachValueLinearly) {
    EXPECT_EQ(G::interpolate({0, 100}, {50, 50}, 0.5), (std::vector<double>{25, 75}));
    // Lists of different length can't be paired value by value, so the target is returned at once,
    // even halfway through.
    EXPECT_EQ(G::interpolate({0}, {50, 50}, 0.5), (std::vector<double>{50, 50}));
}

TEST(FocusTrendGeometry, TheSummaryTellsTheMeanScoreAndTheSummedHours) {
    // The scores are averaged, (50 + 75) / 2 = 62.5, while the hours are added, 1.5 + 2.25 = 3.75,
    // or 3h 45m. The empty case needs its own answer, as there is no count to divide by.
    const struct {
        std::vector<FocusTrendDataPoint> points;
        const char* spoken;
    } cases[] = {
        {{}, "Focus Score, 0.0; Focus Duration, 0m"},
        {{{QStringLiteral("Mon"), 50, 1.5, {}}, {QStringLiteral("Tue"), 75, 2.25, {}}},
         "Focus Score, 62.5; Focus Duration, 3h 45m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::summary(c.points, *t()), QString::fromUtf8(c.spoken));
}

} // namespace

} // namespace reports_focus_trend_geometry_test
