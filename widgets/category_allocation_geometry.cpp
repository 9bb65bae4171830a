/*
 * Computes everything the allocation chart shows, from hours per group and a size to axis values,
 * rectangles, stacked segments and texts. The functions keep no state; the only lasting data is
 * the constant table of groups. Its order is the index shared by hours, minutes, segments, tooltip
 * lines and legend entries. Functions that take yMax and a plot must be given the same pair within
 * one drawing, or bars, grid and captions would not line up.
 */
#include "widgets/category_allocation_geometry.h"

#include "utils/rounded_parts.h"

#include <algorithm>
#include <cmath>

namespace CategoryAllocationGeometry {

namespace {

constexpr double kTopPadding = 8;
constexpr double kLeftCaptionsWidth = 36; // at least; wider for wider captions
constexpr double kLeftCaptionsGap = 6;
constexpr double kBottomCaptionsHeight = 24;
constexpr double kLegendGap = 8;
constexpr double kTouchSlack = 4;
// Sums of seconds / 3600 carry rounding noise; 15 hours must not scale to 20.
constexpr double kNoise = 1e-9;

} // namespace

// The order must match hoursByGroup; moving an entry here alone would give its name and colour to
// another group's hours.
const std::array<Group, 4>& groups() {
    static const std::array<Group, 4> all{{
        {QStringLiteral("Deep Work"), QStringLiteral("Deep Work"), QColor::fromRgba(0xFF10AC84)},
        {QStringLiteral("Operations"), QStringLiteral("Operations"), QColor::fromRgba(0xFF54A0FF)},
        {QStringLiteral("Personal"), QStringLiteral("Personal"), QColor::fromRgba(0xFFFF4757)},
        {QStringLiteral("Miscellaneous"), QStringLiteral("Misc"), QColor::fromRgba(0xFF8395A7)},
    }};
    return all;
}

std::array<double, 4> hoursByGroup(const PeriodCategoryData& data) {
    return {data.deepWorkHours, data.operationsHours, data.personalHours, data.miscellaneousHours};
}

double yMax(const PeriodCategoryData& previous, const PeriodCategoryData& current) {
    const double larger = std::max(previous.total(), current.total());
    // Rounds up to a multiple of 5: 12 hours give ceil(2.4) * 5 = 15. A sum of 15.0000000001 would
    // give 20 without the noise term, and gives 15 with it. The minimum of 5 keeps empty data from
    // making yOf divide by zero.
    return std::max(5.0, std::ceil(larger / 5 - kNoise) * 5);
}

std::vector<double> gridValues(double yMax) {
    std::vector<double> values;
    // Five lines at quarters of the scale, not at whole hours: 15 gives 0, 3.75, 7.5, 11.25 and
    // 15.
    for (int i = 0; i <= 4; ++i)
        values.push_back(yMax * i / 4);
    return values;
}

std::vector<int> leftCaptionValues(double yMax) {
    // The step is a whole number of hours, rounded up. A scale of 20 gives 0, 5, 10, 15, 20; one
    // of 15 gives step 4 and 0, 4, 8, 12, so captions need not sit on grid lines. yMax must be
    // above 0, or the step would be 0.
    const int step = int(std::ceil(yMax / 4));
    std::vector<int> values;
    for (int v = 0; v <= int(std::floor(yMax)); ++v)
        if (v % step == 0)
            values.push_back(v);
    return values;
}

QString leftCaption(int value) {
    return QStringLiteral("%1h").arg(value);
}

QString formatHours(double hours) {
    // Rounding to minutes before splitting carries into the hour: 1.999 hours are 119.94 minutes,
    // shown as "2h" and never as 60 minutes.
    return formatMinutes(std::llround(hours * 60));
}

// The four are rounded in one call. Tooltip and summary both read from here, so the total spoken
// is the sum of the figures listed.
std::array<long long, 4> shownMinutes(const PeriodCategoryData& data) {
    const std::array<double, 4> hours = hoursByGroup(data);
    const std::vector<long long> parts = roundedParts({hours[0] * 60, hours[1] * 60, hours[2] * 60, hours[3] * 60});
    return {parts[0], parts[1], parts[2], parts[3]};
}

// 0 gives "0h", 45 gives "45m", 120 gives "2h" and 125 gives "2h 5m".
QString formatMinutes(long long minutes) {
    if (minutes == 0)
        return QStringLiteral("0h");
    const long long h = minutes / 60, m = minutes % 60;
    if (h == 0)
        return QStringLiteral("%1m").arg(m);
    if (m == 0)
        return QStringLiteral("%1h").arg(h);
    return QStringLiteral("%1h %2m").arg(h).arg(m);
}

std::vector<Segment> stackSegments(const PeriodCategoryData& data) {
    std::vector<Segment> segments;
    const std::array<double, 4> hours = hoursByGroup(data);
    double base = 0;
    for (int group = 0; group < 4; ++group) {
        // Written as a negation so that NaN is skipped along with zero and negative hours. Hours
        // of 2, 0, 1, 0 give two segments, 0 to 2 for group 0 and 2 to 3 for group 2.
        if (!(hours[size_t(group)] > 0))
            continue;
        segments.push_back({group, base, base + hours[size_t(group)]});
        base += hours[size_t(group)];
    }
    return segments;
}

std::array<BarGroup, 2> showingGroups(const PeriodCategoryData& previous, const PeriodCategoryData& current) {
    return {BarGroup{0, previous.total(), stackSegments(previous)},
            BarGroup{1, current.total(), stackSegments(current)}};
}

Layout layout(QSizeF size, double legendHeight, double widestLeftCaption) {
    Layout l;
    // With captions up to 30 wide, a size of 480 by 260 and a legend of 20, the plot starts at x
    // 36 and is 436 by 200, and the legend starts at y 240. The lower bounds of 0 keep a tiny
    // widget from getting a plot of negative size.
    const double captionsWidth =
        std::max(kLeftCaptionsWidth - kLeftCaptionsGap, std::ceil(widestLeftCaption));
    const double plotLeft = captionsWidth + kLeftCaptionsGap;
    const double plotHeight =
        std::max(0.0, size.height() - kTopPadding - kBottomCaptionsHeight - kLegendGap - legendHeight);
    const double plotWidth = std::max(0.0, size.width() - plotLeft - 8);
    l.plot = QRectF(plotLeft, kTopPadding, plotWidth, plotHeight);
    l.leftCaptions = QRectF(0, kTopPadding, captionsWidth, plotHeight);
    l.bottomCaptions = QRectF(l.plot.left(), l.plot.bottom(), plotWidth, kBottomCaptionsHeight);
    l.legend = QRectF(0, l.bottomCaptions.bottom() + kLegendGap, size.width(), legendHeight);
    return l;
}

double barCenterX(int x, const QRectF& plot) {
    // The room left by the two bars is split into three equal gaps: before, between and after
    // them. If there is none, the bars stand side by side from the left edge.
    const double gap = std::max(0.0, plot.width() - 2 * kBarWidth) / 3;
    return plot.left() + gap * (x + 1) + kBarWidth * x + kBarWidth / 2;
}

double yOf(double value, double yMax, const QRectF& plot) {
    // 0 lies on the bottom edge and yMax on the top one. In a plot from y 8 to 208 with a scale of
    // 20, 5 hours are at 208 - 50 = 158.
    return plot.bottom() - plot.height() * value / yMax;
}

QRectF barRect(int x, double total, double yMax, const QRectF& plot) {
    // A negative total is drawn as an empty bar, not as one hanging below the axis.
    const double top = yOf(std::max(0.0, total), yMax, plot);
    return QRectF(barCenterX(x, plot) - kBarWidth / 2, top, kBarWidth, plot.bottom() - top);
}

std::optional<int> touchedBar(QPointF pointer, const QRectF& plot) {
    if (pointer.y() < plot.top() - kTouchSlack || pointer.y() > plot.bottom() + kTouchSlack)
        return std::nullopt;
    // The whole column over the plot's height counts, not just the filled part, so a short or
    // empty bar can still show its tooltip.
    for (int x = 0; x < 2; ++x)
        if (std::abs(pointer.x() - barCenterX(x, plot)) <= kBarWidth / 2 + kTouchSlack)
            return x;
    return std::nullopt;
}

std::vector<ChartTooltipLine> tooltipLines(const QString& caption, const PeriodCategoryData& data,
                                           const QColor& textColor) {
    std::vector<ChartTooltipLine> lines{{caption, textColor, true}};
    const std::array<long long, 4> minutes = shownMinutes(data);
    // Groups without hours are listed too, as "0h", so the lines keep their number and order.
    for (size_t i = 0; i < 4; ++i)
        lines.push_back(
            {groups()[i].name + QStringLiteral(": ") + formatMinutes(minutes[i]), groups()[i].color, false});
    return lines;
}

QString summary(const QString& previousCaption, const PeriodCategoryData& previous, const QString& currentCaption,
                const PeriodCategoryData& current, const Translations& texts) {
    const auto period = [&texts](const QString& caption, const PeriodCategoryData& data) {
        const std::array<long long, 4> minutes = shownMinutes(data);
        return texts.dashboard.a11y_figure(
            caption, texts.dashboard.a11y_total_tracked(formatMinutes(minutes[0] + minutes[1] + minutes[2] + minutes[3])));
    };
    // The current period is read first, although its bar stands on the right.
    return period(currentCaption, current) + QStringLiteral("; ") + period(previousCaption, previous);
}

std::vector<QRectF> legendBoxes(const std::vector<double>& entryWidths, double width, double rowHeight,
                                double spacing) {
    // Rows first, then each row centred.
    std::vector<std::vector<size_t>> rows(1);
    double used = 0;
    for (size_t i = 0; i < entryWidths.size(); ++i) {
        const double needed = rows.back().empty() ? entryWidths[i] : used + spacing + entryWidths[i];
        // An empty row takes its entry whatever the width, so an entry wider than the legend gets
        // a row of its own. Widths 80, 90, 70 and 50 with spacing 16 in 280 use 80, 186 and 272;
        // the fourth would need 338 and starts row two.
        if (!rows.back().empty() && needed > width) {
            rows.emplace_back();
            used = entryWidths[i];
        } else {
            used = needed;
        }
        rows.back().push_back(i);
    }
    std::vector<QRectF> boxes(entryWidths.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        double rowWidth = 0;
        for (size_t i : rows[r])
            rowWidth += entryWidths[i];
        // Without entries the single row is empty, and the max keeps the unsigned count from
        // wrapping below zero. In the example above row one is 240 + 32 = 272 wide and starts at x
        // 4, and row two starts at 115.
        rowWidth += spacing * double(std::max<size_t>(1, rows[r].size()) - 1);
        double x = (width - rowWidth) / 2;
        for (size_t i : rows[r]) {
            boxes[i] = QRectF(x, double(r) * rowHeight, entryWidths[i], rowHeight);
            x += entryWidths[i] + spacing;
        }
    }
    return boxes;
}

// Each group moves on its own, from `from` at t 0 to `to` at t 1. The stack is built from the
// blended hours afterwards, so its segments stay joined throughout.
PeriodCategoryData interpolate(const PeriodCategoryData& from, const PeriodCategoryData& to, double t) {
    auto at = [t](double a, double b) { return a + (b - a) * t; };
    return {at(from.deepWorkHours, to.deepWorkHours), at(from.operationsHours, to.operationsHours),
            at(from.personalHours, to.personalHours), at(from.miscellaneousHours, to.miscellaneousHours)};
}

} // namespace CategoryAllocationGeometry
