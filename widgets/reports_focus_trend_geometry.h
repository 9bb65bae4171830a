#pragma once

#include "services/reports/focus_trend_data_point.h"
#include "i18n/translations.h"
#include "widgets/chart_style.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// The geometry and texts of the focus-trend chart, apart from its painting. Both series share one
// 0..100 scale: the score as it is, the hours as a share of `hoursMax`.
namespace FocusTrendGeometry {

inline const QColor kScoreColor = QColor::fromRgba(0xFF10AC84);
inline const QColor kHoursColor = QColor::fromRgba(0xFFFFA502);
inline constexpr double kSmoothness = 0.35;
inline constexpr double kLineWidth = 3.5;
inline constexpr double kDotRadius = 3;
inline constexpr double kDotRingWidth = 2;
inline constexpr int kMaxPointsWithDots = 15;
inline constexpr double kTouchDistance = 10;

inline const QString kEmptyText = QStringLiteral("No historical data logged for this period");
inline const QString kScoreAxisName = QStringLiteral("Focus Score");
inline const QString kHoursAxisName = QStringLiteral("Focus Duration");

// The top of the hours axis: an even number of hours, at least 8 and at least the largest value.
double hoursMax(const std::vector<FocusTrendDataPoint>& points);
// The y values of the two series (0..100).
std::vector<double> scoreValues(const std::vector<FocusTrendDataPoint>& points);
std::vector<double> hoursValues(const std::vector<FocusTrendDataPoint>& points, double hoursMax);

// The axis values that get a caption: 0, 25, 50, 75 and 100.
std::vector<double> axisValues();
// "0" … "100" on the left; none outside 0..100.
std::optional<QString> scoreAxisLabel(double value);
// v / 100 × hoursMax with one decimal and "h" on the right ("7.5h"); none outside 0..100.
std::optional<QString> hoursAxisLabel(double value, double hoursMax);
// The indices whose label is written under the x axis: every max(1, n / 7)-th point from the first.
std::vector<int> bottomCaptionIndices(int count);

// The hours as "15m" under an hour, else "2h 30m" (whole minutes, rounded).
QString formatDuration(double hours);
// The tooltip of a point: its date ("Mar 4, 2025"), its score and its real hours.
std::vector<ChartTooltipLine> tooltipLines(const FocusTrendDataPoint& point, const QColor& textColor);
// What a screen reader hears of the whole chart: the points' mean score and their summed hours
// ("Focus Score, 62.5; Focus Duration, 7h 0m").
QString summary(const std::vector<FocusTrendDataPoint>& points, const Translations& texts);

// Where everything goes in a chart of `size`.
struct Layout {
    QRectF plot;          // the 0..100 × point area
    QRectF scoreAxisName; // rotated, left of the score values
    QRectF scoreValues;   // right-aligned against the plot
    QRectF hoursValues;   // left-aligned against the plot
    QRectF hoursAxisName; // rotated, right of the hours values
    QRectF bottomCaptions;
};
Layout layout(QSizeF size);

// The horizontal position of point `index` of `count`; a single point stands in the middle.
double xOf(int index, int count, const QRectF& plot);
// The vertical position of a value of the 0..100 scale.
double yOf(double value, const QRectF& plot);
std::vector<QPointF> seriesPoints(const std::vector<double>& values, const QRectF& plot);

// A smooth curve through the points: each segment a cubic whose control points lie along the line
// between the neighbours of its ends, `smoothness` of half that line away.
QPainterPath smoothCurve(const std::vector<QPointF>& points, double smoothness = kSmoothness);
// The curve closed down to `baselineY`, for the area fill.
QPainterPath areaBelow(const QPainterPath& curve, const std::vector<QPointF>& points, double baselineY);

// The point whose x lies within 10 px of the pointer, the nearest when several do.
std::optional<int> touchedIndex(double pointerX, int count, const QRectF& plot);

// Values between `from` and `to` at progress `t` (0..1); `to` itself when the sizes differ.
std::vector<double> interpolate(const std::vector<double>& from, const std::vector<double>& to, double t);

} // namespace FocusTrendGeometry
