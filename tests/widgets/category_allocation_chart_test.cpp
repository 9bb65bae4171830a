/*
 * Draws the chart in a card and checks it through its hover state, its layout and the colour of
 * single pixels. The fixture sets the style and both periods, ends the animation and then builds
 * the card, so every probe meets a finished chart. Probe points are computed from hours and bar
 * numbers with the geometry functions and the chart's own plot area, so they follow the layout at
 * any size. Pictures are saved under names that carry the theme or the width, which keeps one pass
 * of a loop from overwriting another's.
 */
#include "widgets/category_allocation_chart.h"

#include "fakes/chart_card.h"
#include "widgets/category_allocation_geometry.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace category_allocation_chart_test {

namespace G = CategoryAllocationGeometry;

namespace {

// The totals are 8 and 12.3 hours, so the two bars differ in height and the larger sets a scale of
// 15.
const PeriodCategoryData kPrevious{3.5, 2.25, 1.5, 0.75};
const PeriodCategoryData kCurrent{6.2, 3.1, 2.0, 1.0};

struct Chart {
    CategoryAllocationChart* chart = new CategoryAllocationChart;
    ChartStyle style;
    std::unique_ptr<QWidget> card;

    Chart(bool dark, const PeriodCategoryData& previous, const PeriodCategoryData& current,
          QSize size = QSize(480, 292))
        : style(chartStyle(dark)) {
        chart->setStyle(style);
        chart->setPeriods(previous, current, QStringLiteral("Prev Week"), QStringLiteral("This Week"));
        // Must come before pixels are read: the probes below expect segments at their full height,
        // not on their way there.
        chart->finishAnimation();
        card = chartCard(chart, style, size);
    }
    QRectF plot() const { return chart->plotArea(); }
    QColor pixel(QPointF at) const { return chartPixel(card.get(), chart, at); }
    void moveTo(QPointF at) { hoverChart(chart, at); }
    void save(const QString& name) { saveChartScreenshot(card.get(), name); }
};

TEST(CategoryAllocationChart, RendersBothPeriodsTheirTooltipAndEmptyPeriodsInBothThemes) {
    for (bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Chart chart(dark, kPrevious, kCurrent);
        chart.save(QStringLiteral("category-allocation-%1.png").arg(theme));
        // Half the height of a 15-hour scale is 7.5, below the top of the 12.3-hour bar, so the
        // pointer is on the bar itself.
        chart.moveTo(QPointF(G::barCenterX(1, chart.plot()), chart.plot().center().y()));
        EXPECT_EQ(chart.chart->hoveredBar(), 1);
        chart.save(QStringLiteral("category-allocation-tooltip-%1.png").arg(theme));
        Chart empty(dark, {}, {});
        // With no hours there is no segment to hit: the column alone answers, down to the plot's
        // lower edge.
        empty.moveTo(QPointF(G::barCenterX(0, empty.plot()), empty.plot().bottom()));
        EXPECT_EQ(empty.chart->hoveredBar(), 0);
        empty.save(QStringLiteral("category-allocation-empty-%1.png").arg(theme));
        // The temporary lives to the end of the whole statement, so the card still exists while it
        // is saved.
        Chart(dark, kPrevious, kCurrent, QSize(220, 292))
            .save(QStringLiteral("category-allocation-narrow-%1.png").arg(theme));
    }
}

TEST(CategoryAllocationChart, SegmentsStackInTheirGroupColoursOnOneScale) {
    Chart chart(false, PeriodCategoryData{0, 0, 0, 2}, PeriodCategoryData{4, 2, 0, 0});
    const QRectF plot = chart.plot();
    // The larger total is 4 + 2 = 6, which goes up to the next step of five. Other hours above may
    // need another value here, or the probes land at wrong heights.
    const double yMax = 10;
    // The previous period has Miscellaneous only: one grey segment from the base line.
    EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(0, plot), G::yOf(1, yMax, plot))),
                             G::groups()[3].color, 6));
    // The probes of bare card, at 3 and 7 hours, keep clear of the grid values 2.5, 5 and 7.5,
    // whose lines could colour the pixel.
    EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(0, plot), G::yOf(3, yMax, plot))),
                             chart.style.cardBackground, 6));
    // The current period: Deep Work from 0 to 4, Operations from 4 to 6, to the same scale.
    EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(1, plot), G::yOf(2, yMax, plot))),
                             G::groups()[0].color, 6));
    EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(1, plot), G::yOf(5, yMax, plot))),
                             G::groups()[1].color, 6));
    EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(1, plot), G::yOf(7, yMax, plot))),
                             chart.style.cardBackground, 6));
}

// A year's hours run to four digits: every caption of the scale fits whole between the card's edge
// and the plot, at the card's smallest width as at a wide one.
TEST(CategoryAllocationChart, AYearsCaptionsStandWholeLeftOfThePlot) {
    // The totals are 2171.75 and 2196, so the scale ends at 2200 and its captions go up in
    // quarters of 550.
    const PeriodCategoryData lastYear{1210.5, 520, 301.25, 140};
    const PeriodCategoryData thisYear{1296, 610.5, 189.5, 100};
    for (const QSize size : {QSize(480, 292), QSize(220, 292)}) {
        Chart chart(false, lastYear, thisYear, size);
        const G::Layout layout = chart.chart->chartLayout();
        const QFontMetricsF metrics(chart.chart->captionFont());
        const std::vector<int> values = G::leftCaptionValues(G::yMax(lastYear, thisYear));
        // Stops the test if the hours no longer lead to a four-digit caption, since the width
        // checks would then prove little.
        ASSERT_EQ(values.back(), 2200);
        EXPECT_GE(layout.leftCaptions.left(), 0);
        EXPECT_LE(layout.leftCaptions.right(), layout.plot.left());
        for (int value : values)
            EXPECT_GE(layout.leftCaptions.width(), metrics.horizontalAdvance(G::leftCaption(value)))
                << value << " at " << size.width();
        chart.save(QStringLiteral("category-allocation-year-%1.png").arg(size.width()));
    }
}

TEST(CategoryAllocationChart, EmptyPeriodsDrawNoSegments) {
    Chart chart(true, {}, {});
    const QRectF plot = chart.plot();
    // Three pixels up is off the base line, yet low enough for a short segment to cover the point.
    for (int x = 0; x < 2; ++x)
        EXPECT_TRUE(closeColours(chart.pixel(QPointF(G::barCenterX(x, plot), plot.bottom() - 3)),
                                 chart.style.cardBackground, 6));
}

} // namespace

} // namespace category_allocation_chart_test
