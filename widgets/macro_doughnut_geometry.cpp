/*
 * Turns group percentages into ring sections and turns a mouse point back into a section index.
 * Painting and hit testing are meant to share one Ring and one slice list, since labelCentre and
 * sliceAt measure from the same hole radius and angles that ring and slices produce. Positions in
 * the lists are group indices throughout, so a group without time keeps its place. Nothing is
 * stored between calls.
 */
#include "widgets/macro_doughnut_geometry.h"

#include "utils/rounded_parts.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace MacroDoughnutGeometry {

Ring ring(QRectF area) {
    const double radius = std::min(area.width(), area.height()) / 2;
    // An area 140 high gives a radius of 70 and a hole of 35, so a selected section ends at 69,
    // one pixel inside the edge. Areas under 70 get no hole.
    return Ring{area.center(), std::max(0.0, radius - kSelectedThickness - 1)};
}

std::vector<Slice> slices(const std::vector<double>& percents, const std::vector<QColor>& colors,
                          int selectedIndex) {
    std::vector<Slice> result;
    const bool parted = std::count_if(percents.begin(), percents.end(), [](double p) { return p > 0; }) > 1;
    // The labels add up to 100 %, as the legend's shares do.
    const std::vector<long long> whole = wholePercents(percents);
    double angle = 0;
    for (size_t i = 0; i < percents.size(); ++i) {
        Slice slice;
        slice.percent = percents[i];
        const double full = percents[i] / 100 * 360;
        // The gap takes at most half of a section, so a tiny share stays visible: 0.2 % spans 0.72
        // degrees and keeps 0.36, while 25 % keeps 88 of its 90.
        const double gap = parted ? std::min(kGapDegrees, full / 2) : 0;
        slice.startAngle = angle + gap / 2;
        slice.sweep = std::max(0.0, full - gap);
        slice.selected = int(i) == selectedIndex;
        slice.thickness = slice.selected ? kSelectedThickness : kThickness;
        slice.color = i < colors.size() ? colors[i] : QColor(Qt::gray);
        if (slice.percent >= kLabelMinimumPercent)
            slice.label = percentText(double(whole[i]));
        result.push_back(slice);
        angle += full;
    }
    return result;
}

std::vector<double> percents(const DashboardFigures::MacroDistribution& distribution) {
    std::vector<double> result;
    for (int i = 0; i < int(distribution.groups.size()); ++i)
        result.push_back(distribution.percentOf(i));
    return result;
}

std::vector<Slice> slices(const DashboardFigures::MacroDistribution& distribution, int selectedIndex) {
    std::vector<QColor> colors;
    for (const auto& group : distribution.groups)
        colors.push_back(group.color);
    return slices(percents(distribution), colors, selectedIndex);
}

QPointF labelCentre(const Ring& ring, const Slice& slice) {
    const double middle = qDegreesToRadians(slice.startAngle + slice.sweep / 2);
    const double radius = ring.holeRadius + slice.thickness / 2;
    return ring.centre + QPointF(radius * std::sin(middle), -radius * std::cos(middle));
}

int sliceAt(const std::vector<Slice>& slices, const Ring& ring, QPointF point) {
    const QPointF d = point - ring.centre;
    const double distance = std::hypot(d.x(), d.y());
    if (distance < ring.holeRadius)
        return -1;
    // Swapping the arguments and negating y puts zero at the top and runs clockwise. A point
    // straight left gives -90, which becomes 270.
    double angle = qRadiansToDegrees(std::atan2(d.x(), -d.y()));
    if (angle < 0)
        angle += 360;
    for (size_t i = 0; i < slices.size(); ++i) {
        const Slice& s = slices[i];
        // The outer edge depends on the slice: with a hole of 35, distance 65 hits a selected
        // section but misses the others, which end at 60.
        if (distance <= ring.holeRadius + s.thickness && angle >= s.startAngle &&
            angle < s.startAngle + s.sweep)
            return int(i);
    }
    return -1;
}

QString percentText(double percent) {
    return QStringLiteral("%1%").arg(std::lround(percent));
}

QString legendText(const QString& displayName, const QString& duration) {
    // Both texts go in with one call, so a "%2" inside the name is not replaced.
    return QStringLiteral("%1 (%2)").arg(displayName, duration);
}

std::vector<double> interpolate(const std::vector<double>& from, const std::vector<double>& to, double t) {
    if (from.size() != to.size())
        return to;
    std::vector<double> result(to.size());
    for (size_t i = 0; i < to.size(); ++i)
        result[i] = from[i] + (to[i] - from[i]) * t;
    return result;
}

} // namespace MacroDoughnutGeometry
