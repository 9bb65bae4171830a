#pragma once

#include "services/reports/report_data.h"
#include "i18n/translations.h"
#include "widgets/chart_style.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The geometry and texts of the category allocation chart, apart from its painting: two stacked bars,
// the previous period at x = 0 and the current one at x = 1.
namespace CategoryAllocationGeometry {

inline constexpr double kBarWidth = 32;
inline constexpr double kBarRadius = 4;

struct Group {
    QString name;       // in the tooltip
    QString legendName; // in the legend
    QColor color;
};
// Deep Work, Operations, Personal, Miscellaneous: the stacking order from the bottom and the legend order.
const std::array<Group, 4>& groups();
std::array<double, 4> hoursByGroup(const PeriodCategoryData& data);

// The top of the scale: the larger total rounded up to a multiple of 5, at least 5.
double yMax(const PeriodCategoryData& previous, const PeriodCategoryData& current);
// The values of the grid lines: every yMax / 4 from 0 to yMax.
std::vector<double> gridValues(double yMax);
// The whole numbers of 0..yMax that are multiples of ceil(yMax / 4); each is written with "h".
std::vector<int> leftCaptionValues(double yMax);
QString leftCaption(int value);
// Minutes rounded: "0h", "30m", "2h", "2h 15m".
QString formatHours(double hours);
// Whole minutes: "0h", "30m", "2h", "2h 15m".
QString formatMinutes(long long minutes);
// The four groups' minutes as shown, rounded once together: they add up to the period's total rounded,
// which is the total shown ("Time tracked", "Total Logged Time").
std::array<long long, 4> shownMinutes(const PeriodCategoryData& data);

struct Segment {
    int group; // index into groups()
    double from;
    double to;
};
// One segment per group with more than 0 hours, stacked from 0 in group order.
std::vector<Segment> stackSegments(const PeriodCategoryData& data);

struct BarGroup {
    int x;
    double total;
    std::vector<Segment> segments;
};
// The two bars: the previous period at x = 0, the current one at x = 1.
std::array<BarGroup, 2> showingGroups(const PeriodCategoryData& previous, const PeriodCategoryData& current);

// Where everything goes in a chart of `size`; the legend wraps into as many rows as it needs, and the
// left captions' column is as wide as the widest of them (a year's "2200h" as much as a day's "5h").
struct Layout {
    QRectF plot;
    QRectF leftCaptions;
    QRectF bottomCaptions;
    QRectF legend;
};
Layout layout(QSizeF size, double legendHeight, double widestLeftCaption);
// The bar's horizontal centre: the two bars spread evenly, with equal space around each.
double barCenterX(int x, const QRectF& plot);
double yOf(double value, double yMax, const QRectF& plot);
QRectF barRect(int x, double total, double yMax, const QRectF& plot);
// The bar under the pointer: within its width (and 4 px beside it), anywhere over the plot's height.
std::optional<int> touchedBar(QPointF pointer, const QRectF& plot);

// The tooltip of one bar: the period's caption and the four groups' hours.
std::vector<ChartTooltipLine> tooltipLines(const QString& caption, const PeriodCategoryData& data,
                                           const QColor& textColor);
// What a screen reader hears of the whole chart: each period's caption and time tracked, the current
// period first ("This Week, Time tracked: 5h; Last Week, Time tracked: 4h 30m").
QString summary(const QString& previousCaption, const PeriodCategoryData& previous, const QString& currentCaption,
                const PeriodCategoryData& current, const Translations& texts);

// The legend entries' boxes: rows centred in `width`, an entry moved to the next row when it would
// not fit. `entryWidths` are the entries' own widths.
std::vector<QRectF> legendBoxes(const std::vector<double>& entryWidths, double width, double rowHeight,
                                double spacing);

// The data between `from` and `to` at progress `t` (0..1).
PeriodCategoryData interpolate(const PeriodCategoryData& from, const PeriodCategoryData& to, double t);

} // namespace CategoryAllocationGeometry
