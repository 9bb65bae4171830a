/*
 * Draws two animated curves on one 0..100 scale and lets pointer, keyboard and screen reader pick
 * out single points. New data enters through setPoints, which turns it into target values and
 * starts the transition. paintEvent then blends start and target values by the transition's
 * progress and paints grid, captions, areas, lines and tooltip. Positions come from
 * FocusTrendGeometry at the current widget size, so painting, hit testing and the accessible boxes
 * agree. Pointer and keyboard share m_hovered, and whichever acted last decides which tooltip
 * shows.
 */
#include "widgets/reports_focus_trend_chart.h"

#include "i18n/locale_settings.h"
#include "widgets/accessible_control.h"
#include "widgets/reports_focus_trend_geometry.h"

#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace FG = FocusTrendGeometry;

namespace {

void paintRotated(QPainter& painter, const QRectF& box, double degrees, const QString& text,
                  const QColor& color) {
    painter.save();
    painter.translate(box.center());
    painter.rotate(degrees);
    painter.setPen(color);
    const QRectF turned(-box.height() / 2, -box.width() / 2, box.height(), box.width());
    painter.drawText(turned, Qt::AlignCenter, text);
    painter.restore();
}

// The gradient spans the whole plot and not the curve's own height, so a given height in the plot
// has the same opacity under a low curve as under a high one.
void paintSeriesArea(QPainter& painter, const std::vector<QPointF>& points, const QRectF& plot,
                     const QColor& color, double topOpacity) {
    const QPainterPath area = FG::areaBelow(FG::smoothCurve(points), points, plot.bottom());
    // Fewer than two points enclose no area.
    if (area.isEmpty())
        return;
    QLinearGradient fill(0, plot.top(), 0, plot.bottom());
    fill.setColorAt(0, withOpacity(color, topOpacity));
    fill.setColorAt(1, withOpacity(color, 0));
    painter.fillPath(area, fill);
}

// The stroke grows from 70 % opacity at the left edge of the plot to full colour at the right.
void paintSeriesLine(QPainter& painter, const std::vector<QPointF>& points, const QRectF& plot,
                     const QColor& color, const QColor& dotFill) {
    QLinearGradient stroke(plot.left(), 0, plot.right(), 0);
    stroke.setColorAt(0, withOpacity(color, 0.7));
    stroke.setColorAt(1, color);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(stroke), FG::kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(FG::smoothCurve(points));
    // Up to 15 points get a dot; beyond that the line stands alone. A single point has no line
    // segment, so its dot is all that shows of it.
    if (int(points.size()) > FG::kMaxPointsWithDots)
        return;
    // Replaces the gradient pen, so that the rings have the plain series colour around a filled
    // centre.
    painter.setPen(QPen(color, FG::kDotRingWidth));
    painter.setBrush(dotFill);
    for (const QPointF& point : points)
        painter.drawEllipse(point, FG::kDotRadius, FG::kDotRadius);
}

} // namespace

ReportsFocusTrendChart::ReportsFocusTrendChart(QWidget* parent) : QWidget(parent) {
    PaintedItemsAccessible::install();
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // no tooltip.
    setMouseTracking(true);
    describe();
}

// The order matters: the start values must be taken from the old targets before these are
// overwritten, and everything read from `points` must be read before it is moved into m_points.
void ReportsFocusTrendChart::setPoints(std::vector<FocusTrendDataPoint> points) {
    if (points == m_points)
        return;
    // The old hours stay shares of the old axis top while the new ones use this one. The curve
    // glides between the two scales, but the axis captions switch at once.
    const double hoursMax = FG::hoursMax(points);
    // The curves start where they are drawn now, also in the middle of an animation.
    const double progress = m_transition.progress();
    m_fromScore = FG::interpolate(m_fromScore, m_toScore, progress);
    m_fromHours = FG::interpolate(m_fromHours, m_toHours, progress);
    m_toScore = FG::scoreValues(points);
    m_toHours = FG::hoursValues(points, hoursMax);
    m_points = std::move(points);
    // The index belongs to the old points and may lie past the end of the new ones.
    m_hovered.reset();
    // Values are paired by index, so curves of different length cannot be blended. interpolate
    // returns the target for them whatever the progress is.
    if (m_fromScore.size() == m_toScore.size() && !m_toScore.empty())
        m_transition.restart();
    else
        m_transition.finish();
    describe();
}

// Has to run again whenever the points or the language change, because the summary text is built
// from both.
void ReportsFocusTrendChart::describe() {
    AccessibleRoles::setReading(this, accessibleName(), FG::summary(m_points, *t()));
    PaintedItemsAccessible::notifyChanged(this);
}

void ReportsFocusTrendChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        describe();
}

void ReportsFocusTrendChart::setStyle(const ChartStyle& style) {
    m_style = style;
    update();
}

void ReportsFocusTrendChart::finishAnimation() {
    m_transition.finish();
}

void ReportsFocusTrendChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont small = chartFont(font(), 11);
    painter.setFont(small);
    if (m_points.empty()) {
        painter.setPen(m_style.mutedTextColor);
        painter.setFont(chartFont(font(), 13));
        painter.drawText(rect(), Qt::AlignCenter, FG::kEmptyText);
        return;
    }
    // Calculated anew on each paint, so a resize needs no handling of its own.
    const FG::Layout layout = FG::layout(size());
    const QRectF& plot = layout.plot;
    const int count = int(m_points.size());
    const double hoursMax = FG::hoursMax(m_points);

    // Grid and the values of both axes.
    painter.setPen(QPen(m_style.gridColor(), 1));
    for (double value : FG::axisValues()) {
        // The half pixel centres the 1 px line on a pixel row; on a whole coordinate antialiasing
        // would smear it over two rows.
        const double y = std::round(FG::yOf(value, plot)) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(m_style.mutedTextColor);
    for (double value : FG::axisValues()) {
        const double y = FG::yOf(value, plot);
        if (const auto label = FG::scoreAxisLabel(value))
            painter.drawText(QRectF(layout.scoreValues.left(), y - 8, layout.scoreValues.width(), 16),
                             Qt::AlignRight | Qt::AlignVCenter, *label);
        if (const auto label = FG::hoursAxisLabel(value, hoursMax))
            painter.drawText(QRectF(layout.hoursValues.left(), y - 8, layout.hoursValues.width(), 16),
                             Qt::AlignLeft | Qt::AlignVCenter, *label);
    }
    for (int index : FG::bottomCaptionIndices(count)) {
        const double x = FG::xOf(index, count, plot);
        // The 60 px box is centred on its point, so the outermost captions reach 30 px beyond the
        // plot into the side margins.
        painter.drawText(QRectF(x - 30, layout.bottomCaptions.top() + 4, 60, 16),
                         Qt::AlignHCenter | Qt::AlignTop, m_points[size_t(index)].label);
    }
    paintRotated(painter, layout.scoreAxisName, -90, FG::kScoreAxisName, withOpacity(FG::kScoreColor, 0.8));
    paintRotated(painter, layout.hoursAxisName, 90, FG::kHoursAxisName, withOpacity(FG::kHoursColor, 0.8));

    // The two series, the score first and the hours over it.
    const double progress = m_transition.progress();
    const auto score = FG::seriesPoints(FG::interpolate(m_fromScore, m_toScore, progress), plot);
    const auto hours = FG::seriesPoints(FG::interpolate(m_fromHours, m_toHours, progress), plot);
    painter.save();
    // A smoothed curve can swing past the plot between two points. The clip leaves 7 px at the
    // left, top and right for dots and rings, but only 2 px below the baseline. The restore lifts
    // it again before the focus ring and the tooltip, which may lie outside.
    painter.setClipRect(plot.adjusted(-FG::kDotRadius - 4, -FG::kDotRadius - 4, FG::kDotRadius + 4, 2));
    paintSeriesArea(painter, score, plot, FG::kScoreColor, 0.15);
    paintSeriesArea(painter, hours, plot, FG::kHoursColor, 0.12);
    paintSeriesLine(painter, score, plot, FG::kScoreColor, m_style.cardBackground);
    paintSeriesLine(painter, hours, plot, FG::kHoursColor, m_style.cardBackground);
    painter.restore();

    if (hasFocus())
        paintFocusRing(painter, plot.adjusted(-4, -4, 4, 4), m_style);
    // Both series hold one position per point, so an index below count is valid in either.
    if (m_hovered && *m_hovered < count) {
        const size_t index = size_t(*m_hovered);
        // The tooltip hangs on the higher of the two curves, which is the smaller y.
        const QPointF anchor(score[index].x(), std::min(score[index].y(), hours[index].y()));
        paintChartTooltip(painter, m_style, chartFont(font(), 12),
                          FG::tooltipLines(m_points[index], m_style.textColor), anchor, QRectF(rect()));
    }
}

// Only the horizontal position counts, so the pointer may be at any height. A repaint follows only
// when the touched point changes; moving away from all points also clears one chosen by keyboard.
void ReportsFocusTrendChart::hoverAt(double x) {
    const std::optional<int> touched =
        m_points.empty() ? std::nullopt : FG::touchedIndex(x, int(m_points.size()), FG::layout(size()).plot);
    if (touched == m_hovered)
        return;
    m_hovered = touched;
    update();
}

void ReportsFocusTrendChart::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position().x());
}

std::vector<PaintedItem> ReportsFocusTrendChart::paintedItems() const {
    if (m_points.empty())
        return {{FG::kEmptyText, rect()}};
    const QRectF plot = FG::layout(size()).plot;
    const int count = int(m_points.size());
    // Each item gets a column one point distance wide, centred on its point. Five points in a plot
    // 400 px wide give columns of 100 px, the first starting 50 px left of the plot. A single
    // point takes the full plot width.
    const double step = count > 1 ? plot.width() / (count - 1) : plot.width();
    std::vector<PaintedItem> items;
    for (int i = 0; i < count; ++i) {
        const double x = FG::xOf(i, count, plot);
        items.push_back({spokenText(FG::tooltipLines(m_points[size_t(i)], m_style.textColor)),
                         QRectF(x - step / 2, plot.top(), step, plot.height()).toAlignedRect().intersected(rect()),
                         QAccessible::ListItem, true});
    }
    return items;
}

void ReportsFocusTrendChart::keyPressEvent(QKeyEvent* event) {
    const int step = arrowStep(event->key());
    // Other keys go to the base class, so that the parent can still handle them.
    if (step == 0 || m_points.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing chosen, a step of +1 starts from -1 and lands on the first point, while -1
    // starts from the count and lands on the last. The clamp stops at both ends instead of
    // wrapping round.
    m_hovered = std::clamp(m_hovered.value_or(step > 0 ? -1 : int(m_points.size())) + step, 0,
                           int(m_points.size()) - 1);
    update();
    PaintedItemsAccessible::notifyCurrent(this, *m_hovered);
}

void ReportsFocusTrendChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A point already under the pointer is kept.
    if (!m_hovered && !m_points.empty())
        m_hovered = int(m_points.size()) - 1; // the newest point
    update();
    PaintedItemsAccessible::notifyCurrent(this, currentPaintedItem());
}

void ReportsFocusTrendChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_hovered.reset();
    update();
}

// Applies with keyboard focus too; the next arrow key then starts again from one of the ends.
void ReportsFocusTrendChart::leaveEvent(QEvent*) {
    if (!m_hovered)
        return;
    m_hovered.reset();
    update();
}
