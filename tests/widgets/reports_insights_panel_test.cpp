/*
 * Checks the static helpers of ReportsInsightsPanel without building a widget: figures become
 * label, value and unit texts, and widths and value texts become columns, font sizes and cell
 * rectangles. The first test compares one list of joined texts, so wording, rounding and order are
 * covered together. The second takes widths on both sides of each column limit and then the cell
 * shapes in each layout.
 */
#include "widgets/reports_insights_panel.h"

#include <gtest/gtest.h>

namespace reports_insights_panel_test {

namespace {

// Value and unit are joined with nothing between them, so any space in the expected texts comes
// from the panel itself.
QStringList values(const ReportFigures::Insights& insights) {
    QStringList out;
    for (const auto& metric : ReportsInsightsPanel::metricsOf(insights))
        out << metric.value + metric.unit;
    return out;
}

TEST(ReportsInsightsPanel, FormatsTheSixFigures) {
    ReportFigures::Insights empty;
    empty.peakHourLabel = QStringLiteral("No Focus");
    EXPECT_EQ(values(empty), (QStringList{QStringLiteral("0.0/ 100"), QStringLiteral("0h"),
                                          QStringLiteral("0h"), QStringLiteral("0.0 / hr"),
                                          QStringLiteral("0% of active"), QStringLiteral("No Focus")}));
    // 28 / 5.25 is 5.33 and shows as 5.3; 12.5 percent shows as 13, so a half goes up, while 12.4
    // below gives 12.
    ReportFigures::Insights week{75, 3.5, 5.25, 28 / 5.25, 12.5, QStringLiteral("9:00 AM")};
    EXPECT_EQ(values(week), (QStringList{QStringLiteral("75.0/ 100"), QStringLiteral("3h 30m"),
                                         QStringLiteral("5h 15m"), QStringLiteral("5.3 / hr"),
                                         QStringLiteral("13% of active"), QStringLiteral("9:00 AM")}));
    week.meetingLoadPercent = 12.4;
    EXPECT_EQ(ReportsInsightsPanel::metricsOf(week)[4].value, QStringLiteral("12%"));
    EXPECT_EQ(ReportsInsightsPanel::metricsOf(week)[0].label, QStringLiteral("Average Focus Score"));
}

TEST(ReportsInsightsPanel, ArrangesByWidthAndSizesLongValuesDown) {
    const std::vector<std::pair<int, int>> columns = {{850, 6}, {849, 3}, {550, 3}, {549, 2}};
    for (const auto& [width, expected] : columns)
        EXPECT_EQ(ReportsInsightsPanel::columnsFor(width), expected) << width;
    EXPECT_EQ(ReportsInsightsPanel::valueFontSize(QStringLiteral("12:00 AM")), 16);
    EXPECT_EQ(ReportsInsightsPanel::valueFontSize(QStringLiteral("123h 45m")), 16);
    // Length decides: the two texts above have eight characters and keep 16, this one has nine and
    // drops to 12.
    EXPECT_EQ(ReportsInsightsPanel::valueFontSize(QStringLiteral("1234h 45m")), 12);

    // One row of six as tall as given; a grid of three with cells 1.8 times as wide as high.
    const auto row = ReportsInsightsPanel::arrange(6, 900, 92);
    EXPECT_EQ(row[5].top(), 0);
    EXPECT_EQ(row[5].height(), 92);
    const auto grid = ReportsInsightsPanel::arrange(6, 700, 92);
    EXPECT_EQ(grid[3].left(), 0);
    EXPECT_EQ(grid[3].top(), grid[0].height() + 16);
    EXPECT_NEAR(double(grid[0].width()) / grid[0].height(), 1.8, 0.02);
    // 400 is under 550, so there are two columns and entry 2 starts the second row, 16 below the
    // first.
    const auto narrow = ReportsInsightsPanel::arrange(6, 400, 92);
    EXPECT_EQ(narrow[2].top(), narrow[0].height() + 16);
    EXPECT_NEAR(double(narrow[0].width()) / narrow[0].height(), 2.0, 0.02);
}

} // namespace

} // namespace reports_insights_panel_test
