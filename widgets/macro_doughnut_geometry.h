#pragma once

#include "controllers/dashboard/dashboard_figures.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// The geometry and texts of the macro doughnut, apart from its painting. Angles run clockwise from the
// top of the ring, in degrees.
namespace MacroDoughnutGeometry {

inline constexpr double kChartHeight = 140;
inline constexpr double kEmptyHeight = 200;
inline constexpr double kSelectedThickness = 34;
inline constexpr double kThickness = 25;
inline constexpr double kGapDegrees = 2;
inline constexpr double kLabelMinimumPercent = 5;

struct Slice {
    double startAngle = 0; // clockwise from the top
    double sweep = 0;
    double thickness = 0;
    double percent = 0;
    bool selected = false;
    QColor color;
    std::optional<QString> label; // "42%", only from 5 %
};

// The ring's centre and its hole, for a doughnut area of `size`: the hole leaves room for the thick
// selected section.
struct Ring {
    QPointF centre;
    double holeRadius = 0;
};
Ring ring(QRectF area);

// One slice per group of the distribution, in its order, from the top clockwise; a small gap parts
// them (a single group is a full ring). `percents` may differ from the distribution's own while a
// change animates; the selected slice is thicker.
std::vector<Slice> slices(const std::vector<double>& percents, const std::vector<QColor>& colors,
                          int selectedIndex);
std::vector<Slice> slices(const DashboardFigures::MacroDistribution& distribution, int selectedIndex);
// The percentages of the distribution's groups.
std::vector<double> percents(const DashboardFigures::MacroDistribution& distribution);

// Where a slice's label is centred: midway through the ring at the slice's middle angle.
QPointF labelCentre(const Ring& ring, const Slice& slice);
// The slice under `point`, or -1 when it is over the hole, outside the ring or in a gap.
int sliceAt(const std::vector<Slice>& slices, const Ring& ring, QPointF point);

// "42%": a share rounded to the whole percent.
QString percentText(double percent);
// "Deep Work (2h 5m)": the legend's text of a group, of its duration as shown.
QString legendText(const QString& displayName, const QString& duration);

// Values between `from` and `to` at progress `t` (0..1); `to` itself when the sizes differ.
std::vector<double> interpolate(const std::vector<double>& from, const std::vector<double>& to, double t);

} // namespace MacroDoughnutGeometry
