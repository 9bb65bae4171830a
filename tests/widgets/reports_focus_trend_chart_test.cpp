/*
 * Renders the focus trend chart inside a card and checks it by sampled pixels, hover state and
 * saved screenshots. The Chart fixture takes the points, ends the animation and builds the card,
 * and the tests then ask FocusTrendGeometry where a point lies. Positions are worked out from the
 * chart's current size, so the checks follow the layout instead of fixed coordinates.
 */
#include "widgets/reports_focus_trend_chart.h"

#include "fakes/chart_card.h"
#include "widgets/reports_focus_trend_geometry.h"

#include <QEvent>

#include <gtest/gtest.h>

namespace reports_focus_trend_chart_test {

namespace G = FocusTrendGeometry;

namespace {

// The labels start on Wednesday, February 26, 2025. The last four day numbers, 29 to 32, lie past
// the end of that month and are left to DateTime::local to carry into March.
std::vector<FocusTrendDataPoint> week() {
    const QStringList days{"Wed", "Thu", "Fri", "Sat", "Sun", "Mon", "Tue"};
    const double scores[] = {62, 71.5, 80, 35, 20, 88, 74};
    const double hours[] = {3.5, 4.25, 6, 1, 0.5, 9.1, 5};
    std::vector<FocusTrendDataPoint> points;
    for (int i = 0; i < 7; ++i)
        points.push_back({days[i], scores[i], hours[i], DateTime::local(2025, 2, 26 + i)});
    return points;
}

// The remainders give uneven but repeatable figures, so a screenshot looks the same on each run:
// day 1 has score 37 and 6 hours, day 3 has score 11 and 4 hours.
std::vector<FocusTrendDataPoint> month(int days) {
    std::vector<FocusTrendDataPoint> points;
    for (int d = 1; d <= days; ++d)
        points.push_back(
            {QString::number(d), double((d * 37) % 100), double((d * 13) % 7), DateTime::local(2025, 3, d)});
    return points;
}

struct Chart {
    ReportsFocusTrendChart* chart = new ReportsFocusTrendChart;
    ChartStyle style;
    std::unique_ptr<QWidget> card;

    // finishAnimation follows setPoints so that pixels are read from the final curves and not from
    // a step on the way to them.
    Chart(bool dark, std::vector<FocusTrendDataPoint> points, QSize size = QSize(640, 292))
        : style(chartStyle(dark)) {
        chart->setStyle(style);
        chart->setPoints(std::move(points));
        chart->finishAnimation();
        card = chartCard(chart, style, size);
    }
    // Computed on each call, since the size is only settled once the card has been built around
    // the chart.
    G::Layout layout() const { return G::layout(chart->size()); }
    QColor pixel(QPointF at) const { return chartPixel(card.get(), chart, at); }
    void moveTo(QPointF at) { hoverChart(chart, at); }
    void save(const QString& name) { saveChartScreenshot(card.get(), name); }
};

TEST(ReportsFocusTrendChart, RendersWeeksMonthsASinglePointAndNothingInBothThemes) {
    for (bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Chart weekly(dark, week());
        weekly.save(QStringLiteral("focus-trend-week-%1.png").arg(theme));
        weekly.moveTo(QPointF(G::xOf(5, 7, weekly.layout().plot), 100));
        EXPECT_EQ(weekly.chart->hoveredIndex(), 5);
        weekly.save(QStringLiteral("focus-trend-week-tooltip-%1.png").arg(theme));
        Chart(dark, month(31)).save(QStringLiteral("focus-trend-month-%1.png").arg(theme));
        Chart(dark, {{QStringLiteral("Mar"), 55, 3, DateTime::local(2025, 3, 1)}})
            .save(QStringLiteral("focus-trend-single-%1.png").arg(theme));
        Chart(dark, {}).save(QStringLiteral("focus-trend-empty-%1.png").arg(theme));
    }
}

TEST(ReportsFocusTrendChart, EmptyPointsDrawTwoFlatCurvesOnTheBaseLine) {
    std::vector<FocusTrendDataPoint> zeros = week();
    for (auto& point : zeros)
        point.focusScore = point.focusHours = 0;
    Chart chart(false, zeros);
    const QRectF plot = chart.layout().plot;
    // Between two points the hours' orange lies over the score's green, on the base line.
    const QColor onBase = chart.pixel(QPointF(G::xOf(2, 7, plot) + 30, plot.bottom()));
    EXPECT_TRUE(closeColours(onBase, G::kHoursColor, 40)) << onBase.name().toStdString();
    // With no hours at all the axis still ends at 8, so the scaling has a top other than zero to
    // divide by.
    EXPECT_EQ(G::hoursMax(zeros), 8);
}

TEST(ReportsFocusTrendChart, DotsAreDrawnForFifteenPointsButNotForSixteen) {
    for (int count : {15, 16}) {
        std::vector<FocusTrendDataPoint> points = month(count);
        // Score 50 puts the dot halfway up the plot, and zero hours keep the other curve on the
        // base line, where it can't cover the sampled pixel.
        for (auto& point : points)
            point.focusScore = 50, point.focusHours = 0;
        Chart chart(false, points);
        const QRectF plot = chart.layout().plot;
        // The middle of a dot is filled with the card's colour; without dots the line's colour is there.
        const QColor centre = chart.pixel(QPointF(G::xOf(7, count, plot), G::yOf(50, plot)));
        // Checks both directions: with 15 points the centre must match the card, with 16 it must
        // not.
        EXPECT_EQ(closeColours(centre, chart.style.cardBackground, 8), count == 15)
            << count << " " << centre.name().toStdString();
    }
}

TEST(ReportsFocusTrendChart, TheTooltipFollowsThePointerAndLeavesWithIt) {
    Chart chart(true, week());
    const QRectF plot = chart.layout().plot;
    // 9 pixels beside point 2 still counts as touching it; 40 pixels, tried next, is out of its
    // reach and not yet near point 3.
    chart.moveTo(QPointF(G::xOf(2, 7, plot) + 9, plot.center().y()));
    EXPECT_EQ(chart.chart->hoveredIndex(), 2);
    chart.moveTo(QPointF(G::xOf(2, 7, plot) + 40, plot.center().y()));
    EXPECT_FALSE(chart.chart->hoveredIndex());
    chart.moveTo(QPointF(G::xOf(6, 7, plot), plot.top()));
    EXPECT_EQ(chart.chart->hoveredIndex(), 6);
    // The pointer is only simulated, so the leave event has to be sent by hand.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chart.chart, &leave);
    EXPECT_FALSE(chart.chart->hoveredIndex());
}

} // namespace

} // namespace reports_focus_trend_chart_test
