/*
 * Turns points and a widget size into positions, paths and texts, with no painter and no state of
 * its own. Values are first brought to the 0..100 scale, then seriesPoints maps them into the plot
 * with xOf and yOf, and smoothCurve and areaBelow build the paths from those positions. The hours
 * and their axis labels must be given the same hoursMax, or the labels would not match the curve.
 */
#include "widgets/reports_focus_trend_geometry.h"

#include "utils/us_date_format.h"

#include <algorithm>
#include <cmath>

namespace FocusTrendGeometry {

namespace {

constexpr double kTopPadding = 12;
constexpr double kAxisNameWidth = 18;
constexpr double kScoreValuesWidth = 34;
constexpr double kHoursValuesWidth = 42;
constexpr double kBottomCaptionsHeight = 24;

// Both ends belong to the scale, so 0 and 100 get a label.
bool onScale(double value) {
    return value >= 0 && value <= 100;
}

} // namespace

// Halving, rounding up and doubling gives the next even number: 9.2 hours become 4.6, then 5, then
// 10. The start value of 8 also covers an empty list and keeps the divisor in hoursValues above
// zero.
double hoursMax(const std::vector<FocusTrendDataPoint>& points) {
    double largest = 8;
    for (const FocusTrendDataPoint& point : points)
        largest = std::max(largest, point.focusHours);
    return 2 * std::ceil(largest / 2);
}

std::vector<double> scoreValues(const std::vector<FocusTrendDataPoint>& points) {
    std::vector<double> values;
    values.reserve(points.size());
    for (const FocusTrendDataPoint& point : points)
        values.push_back(point.focusScore);
    return values;
}

std::vector<double> hoursValues(const std::vector<FocusTrendDataPoint>& points, double hoursMax) {
    std::vector<double> values;
    values.reserve(points.size());
    // With a top of 10, 7.5 hours stand at 75 on the scale.
    for (const FocusTrendDataPoint& point : points)
        values.push_back(point.focusHours / hoursMax * 100);
    return values;
}

std::vector<double> axisValues() {
    return {0, 25, 50, 75, 100};
}

std::optional<QString> scoreAxisLabel(double value) {
    if (!onScale(value))
        return std::nullopt;
    return QString::number(int(value));
}

std::optional<QString> hoursAxisLabel(double value, double hoursMax) {
    if (!onScale(value))
        return std::nullopt;
    return QString::number(value / 100 * hoursMax, 'f', 1) + QStringLiteral("h");
}

std::vector<int> bottomCaptionIndices(int count) {
    std::vector<int> indices;
    // The division drops the remainder: 30 points give a step of 4 and captions at 0, 4 and so on
    // up to 28, while 13 points still give a step of 1 and a caption each.
    const int step = std::max(1, count / 7);
    for (int index = 0; index < count; index += step)
        indices.push_back(index);
    return indices;
}

QString formatDuration(double hours) {
    // Rounding to minutes comes before the split into hours. 1.999 hours become 120 minutes and
    // read "2h 0m"; rounding the rest afterwards could give "1h 60m".
    const long long minutes = std::llround(hours * 60);
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

// The two figures take the colours of their curves, which ties each line to its series. The chart
// speaks these same lines for its accessible items.
std::vector<ChartTooltipLine> tooltipLines(const FocusTrendDataPoint& point, const QColor& textColor) {
    return {
        {formatUsDate(point.date, QStringLiteral("MMM d, yyyy")), textColor, true},
        {QStringLiteral("Focus Score: ") + QString::number(point.focusScore, 'f', 1), kScoreColor, false},
        {QStringLiteral("Focus Duration: ") + formatDuration(point.focusHours), kHoursColor, false},
    };
}

QString summary(const std::vector<FocusTrendDataPoint>& points, const Translations& texts) {
    double score = 0, hours = 0;
    for (const FocusTrendDataPoint& point : points) {
        score += point.focusScore;
        hours += point.focusHours;
    }
    // An empty list has a mean of 0 instead of a division by zero.
    const double meanScore = points.empty() ? 0 : score / double(points.size());
    return texts.dashboard.a11y_figure(texts.dashboard.timeline_block_focus_score(),
                                       QString::number(meanScore, 'f', 1)) +
           QStringLiteral("; ") +
           texts.dashboard.a11y_figure(texts.dashboard.timeline_block_focus_duration(), formatDuration(hours));
}

Layout layout(QSizeF size) {
    Layout l;
    const double left = kAxisNameWidth + kScoreValuesWidth;
    const double right = kHoursValuesWidth + kAxisNameWidth;
    // A widget smaller than the margins gets a plot of zero size, not a negative one. At 600 by
    // 260 the side strips take 52 and 60 px and the plot is 488 by 224, starting at (52, 12).
    const double width = std::max(0.0, size.width() - left - right);
    const double height = std::max(0.0, size.height() - kTopPadding - kBottomCaptionsHeight);
    l.plot = QRectF(left, kTopPadding, width, height);
    l.scoreAxisName = QRectF(0, kTopPadding, kAxisNameWidth, height);
    // The 6 px taken off here and added on the right side keep the numbers clear of the plot.
    l.scoreValues = QRectF(kAxisNameWidth, kTopPadding, kScoreValuesWidth - 6, height);
    l.hoursValues = QRectF(l.plot.right() + 6, kTopPadding, kHoursValuesWidth - 6, height);
    l.hoursAxisName = QRectF(l.plot.right() + kHoursValuesWidth, kTopPadding, kAxisNameWidth, height);
    l.bottomCaptions = QRectF(left, l.plot.bottom(), width, kBottomCaptionsHeight);
    return l;
}

double xOf(int index, int count, const QRectF& plot) {
    // One point would otherwise divide by count - 1, which is zero.
    if (count <= 1)
        return plot.center().x();
    return plot.left() + plot.width() * double(index) / double(count - 1);
}

// Screen y grows downwards, so values are measured up from the bottom: in a plot from 12 to 236,
// the value 25 lies at 236 - 56 = 180.
double yOf(double value, const QRectF& plot) {
    return plot.bottom() - plot.height() * value / 100.0;
}

std::vector<QPointF> seriesPoints(const std::vector<double>& values, const QRectF& plot) {
    std::vector<QPointF> points;
    points.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        points.emplace_back(xOf(int(i), int(values.size()), plot), yOf(values[i], plot));
    return points;
}

QPainterPath smoothCurve(const std::vector<QPointF>& points, double smoothness) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    QPointF carried(0, 0); // the tangent leaving the previous point
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF& previous = points[i - 1];
        const QPointF& current = points[i];
        // The last point has no successor and stands in for its own neighbour.
        const QPointF& next = points[i + 1 < points.size() ? i + 1 : i];
        const QPointF control1 = previous + carried;
        // The same tangent ends this segment and, as `carried`, begins the next, so the curve
        // passes each inner point without a kink. For neighbours at x 0 and 200 it is 200 / 2 ×
        // 0.35 = 35 px long horizontally. The first segment starts with a zero tangent.
        carried = (next - previous) / 2 * smoothness;
        const QPointF control2 = current - carried;
        path.cubicTo(control1, control2, current);
    }
    return path;
}

// The points must be those the curve was built from, since their first and last x set the vertical
// sides.
QPainterPath areaBelow(const QPainterPath& curve, const std::vector<QPointF>& points, double baselineY) {
    QPainterPath area = curve;
    if (points.size() < 2)
        return QPainterPath();
    area.lineTo(points.back().x(), baselineY);
    area.lineTo(points.front().x(), baselineY);
    area.closeSubpath();
    return area;
}

std::optional<int> touchedIndex(double pointerX, int count, const QRectF& plot) {
    std::optional<int> nearest;
    double best = 0;
    for (int i = 0; i < count; ++i) {
        const double distance = std::abs(xOf(i, count, plot) - pointerX);
        // The strict comparison gives a tie to the earlier point: with points at 30 and 40, a
        // pointer at 35 picks the one at 30.
        if (distance <= kTouchDistance && (!nearest || distance < best)) {
            best = distance;
            nearest = i;
        }
    }
    return nearest;
}

// `t` is not clamped, so a value outside 0..1 would run past the two ends.
std::vector<double> interpolate(const std::vector<double>& from, const std::vector<double>& to, double t) {
    if (from.size() != to.size())
        return to;
    std::vector<double> values(to.size());
    for (std::size_t i = 0; i < to.size(); ++i)
        values[i] = from[i] + (to[i] - from[i]) * t;
    return values;
}

} // namespace FocusTrendGeometry
