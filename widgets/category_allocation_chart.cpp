/*
 * Draws two stacked bars with their captions, legend, tooltip and focus ring. Positions come from
 * CategoryAllocationGeometry, so painting, hit testing and the items given to assistive technology
 * agree. setPeriods keeps the values on screen as the starting point and restarts the transition;
 * paintEvent then blends from them to the new values by its progress. Pointer and keyboard share
 * m_hovered, which picks both the tooltip and the current accessible item.
 */
#include "widgets/category_allocation_chart.h"

#include "i18n/locale_settings.h"
#include "widgets/accessible_control.h"
#include "widgets/category_allocation_geometry.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace AG = CategoryAllocationGeometry;

namespace {

// In pixels. The text of a legend entry starts 8 + 6 = 14 after its left edge; measuring and
// painting both use these values, so they must stay shared.
constexpr double kLegendDot = 8;
constexpr double kLegendDotGap = 6;
constexpr double kLegendSpacing = 16;
constexpr double kLegendRowHeight = 20;

} // namespace

CategoryAllocationChart::CategoryAllocationChart(QWidget* parent) : QWidget(parent) {
    PaintedItemsAccessible::install();
    setFocusPolicy(Qt::TabFocus);
    // Without tracking, move events arrive only while a button is held, and tooltips would not
    // follow the pointer.
    setMouseTracking(true);
    describe();
}

void CategoryAllocationChart::setPeriods(const PeriodCategoryData& previousPeriod,
                                         const PeriodCategoryData& currentPeriod,
                                         const QString& previousLabel, const QString& currentLabel) {
    m_previousLabel = previousLabel;
    m_currentLabel = currentLabel;
    // A change of labels alone starts no animation, but still repaints and renews the description
    // below.
    if (previousPeriod != m_previous || currentPeriod != m_current) {
        // The bars start at the heights drawn now, also in the middle of an animation.
        const double progress = m_transition.progress();
        // Must run before the targets are replaced. If a group is going from 2 to 6 hours and
        // progress is 0.5, it is drawn at 4; a new target of 10 then starts from 4 instead of
        // jumping to 6 first.
        m_fromPrevious = AG::interpolate(m_fromPrevious, m_previous, progress);
        m_fromCurrent = AG::interpolate(m_fromCurrent, m_current, progress);
        m_previous = previousPeriod;
        m_current = currentPeriod;
        m_transition.restart();
    }
    update();
    describe();
}

void CategoryAllocationChart::describe() {
    AccessibleRoles::setReading(this, accessibleName(),
                                AG::summary(m_previousLabel, m_previous, m_currentLabel, m_current, *t()));
    PaintedItemsAccessible::notifyChanged(this);
}

void CategoryAllocationChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The summary is stored as finished text, so it has to be built again in the new language.
    if (event->type() == QEvent::LanguageChange)
        describe();
}

void CategoryAllocationChart::setStyle(const ChartStyle& style) {
    m_style = style;
    update();
}

void CategoryAllocationChart::finishAnimation() {
    m_transition.finish();
}

QFont CategoryAllocationChart::legendFont() const {
    return chartFont(font(), 12);
}

// Widths are in the order of groups(); paintEvent relies on this when it matches box i with group
// i.
std::vector<double> CategoryAllocationChart::legendEntryWidths() const {
    const QFontMetricsF metrics(legendFont());
    std::vector<double> widths;
    for (const AG::Group& group : AG::groups())
        widths.push_back(kLegendDot + kLegendDotGap + metrics.horizontalAdvance(group.legendName));
    return widths;
}

// The boxes start at y 0, so the lowest bottom edge is the height: 20 for one row, 40 once a
// narrow chart wraps the legend into two.
double CategoryAllocationChart::legendHeight(double width) const {
    double bottom = 0;
    for (const QRectF& box : AG::legendBoxes(legendEntryWidths(), width, kLegendRowHeight, kLegendSpacing))
        bottom = std::max(bottom, box.bottom());
    return bottom;
}

QFont CategoryAllocationChart::captionFont() const {
    return chartFont(font(), 11);
}

// The left column is as wide as the widest hour caption, so the plot depends on the values as well
// as on the widget's size and font.
CategoryAllocationGeometry::Layout CategoryAllocationChart::chartLayout() const {
    const QFontMetricsF metrics(captionFont());
    double widest = 0;
    for (int value : AG::leftCaptionValues(AG::yMax(m_previous, m_current)))
        widest = std::max(widest, metrics.horizontalAdvance(AG::leftCaption(value)));
    return AG::layout(size(), legendHeight(width()), widest);
}

QRectF CategoryAllocationChart::plotArea() const {
    return chartLayout().plot;
}

void CategoryAllocationChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AG::Layout layout = chartLayout();
    const QRectF& plot = layout.plot;
    // The scale comes from the target values, not the blended ones: after new data the axis
    // changes at once and only the bars move.
    const double yMax = AG::yMax(m_previous, m_current);

    painter.setPen(QPen(m_style.gridColor(), 1));
    for (double value : AG::gridValues(yMax)) {
        // A line one pixel wide is sharp when centred on a pixel, hence the half: y 57.3 becomes
        // 57.5 and fills just row 57.
        const double y = std::round(AG::yOf(value, yMax, plot)) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setFont(captionFont());
    painter.setPen(m_style.mutedTextColor);
    for (int value : AG::leftCaptionValues(yMax)) {
        const double y = AG::yOf(value, yMax, plot);
        painter.drawText(QRectF(layout.leftCaptions.left(), y - 8, layout.leftCaptions.width(), 16),
                         Qt::AlignRight | Qt::AlignVCenter, AG::leftCaption(value));
    }
    // The text box is 120 wide and centred on the bar, so a caption can be wider than its bar.
    for (int x = 0; x < 2; ++x)
        painter.drawText(QRectF(AG::barCenterX(x, plot) - 60, layout.bottomCaptions.top() + 4, 120, 16),
                         Qt::AlignHCenter | Qt::AlignTop, x == 0 ? m_previousLabel : m_currentLabel);

    // Each segment is the bar's rounded shape cut to the segment's band, so only the bar's ends are round.
    const double progress = m_transition.progress();
    const auto shown = AG::showingGroups(AG::interpolate(m_fromPrevious, m_previous, progress),
                                         AG::interpolate(m_fromCurrent, m_current, progress));
    painter.setPen(Qt::NoPen);
    for (const AG::BarGroup& bar : shown) {
        const QRectF shape = AG::barRect(bar.x, bar.total, yMax, plot);
        QPainterPath rounded;
        rounded.addRoundedRect(shape, AG::kBarRadius, AG::kBarRadius);
        for (const AG::Segment& segment : bar.segments) {
            // y grows downwards, so the segment's upper value gives the smaller y.
            const double top = AG::yOf(segment.to, yMax, plot), bottom = AG::yOf(segment.from, yMax, plot);
            // The clip has to be undone after each segment, or the next one would be painted
            // inside the previous band.
            painter.save();
            painter.setClipRect(QRectF(shape.left(), top, shape.width(), bottom - top));
            painter.setBrush(AG::groups()[size_t(segment.group)].color);
            painter.drawPath(rounded);
            painter.restore();
        }
    }

    const QFont legend = legendFont();
    painter.setFont(legend);
    const auto boxes = AG::legendBoxes(legendEntryWidths(), width(), kLegendRowHeight, kLegendSpacing);
    for (size_t i = 0; i < boxes.size(); ++i) {
        // The boxes are laid out from y 0 and are moved down to the legend's place here.
        const QRectF box = boxes[i].translated(0, layout.legend.top());
        painter.setPen(Qt::NoPen);
        painter.setBrush(AG::groups()[i].color);
        painter.drawEllipse(QPointF(box.left() + kLegendDot / 2, box.center().y()), kLegendDot / 2,
                            kLegendDot / 2);
        painter.setPen(m_style.textColor);
        painter.drawText(box.adjusted(kLegendDot + kLegendDotGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         AG::groups()[i].legendName);
    }

    if (hasFocus())
        paintFocusRing(painter, plot.adjusted(-4, -4, 4, 4), m_style);
    // Painted last, so the tooltip covers bars and legend. It takes the target values, so its
    // figures and position hold still during an animation.
    if (m_hovered) {
        const int x = *m_hovered;
        const PeriodCategoryData& data = x == 0 ? m_previous : m_current;
        const QRectF bar = AG::barRect(x, data.total(), yMax, plot);
        paintChartTooltip(
            painter, m_style, chartFont(font(), 12),
            AG::tooltipLines(x == 0 ? m_previousLabel : m_currentLabel, data, m_style.textColor),
            QPointF(bar.center().x(), bar.top()), QRectF(rect()));
    }
}

void CategoryAllocationChart::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<int> touched = AG::touchedBar(event->position(), plotArea());
    // Repaints only when another bar, or none, is touched; most moves stay over the same one.
    if (touched == m_hovered)
        return;
    m_hovered = touched;
    update();
}

std::vector<PaintedItem> CategoryAllocationChart::paintedItems() const {
    const QRectF plot = plotArea();
    const double yMax = AG::yMax(m_previous, m_current);
    std::vector<PaintedItem> items;
    // The order is the numbering of m_hovered, which currentPaintedItem returns as an index into
    // this list. The rectangles are those of the finished bars, even in mid-animation.
    for (int x = 0; x < 2; ++x) {
        const PeriodCategoryData& data = x == 0 ? m_previous : m_current;
        items.push_back({spokenText(AG::tooltipLines(x == 0 ? m_previousLabel : m_currentLabel, data,
                                                     m_style.textColor)),
                         AG::barRect(x, data.total(), yMax, plot).toAlignedRect(), QAccessible::ListItem, true});
    }
    return items;
}

void CategoryAllocationChart::keyPressEvent(QKeyEvent* event) {
    const int step = arrowStep(event->key());
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The direction picks the bar outright, so pressing the same arrow again stays at that end,
    // and it also works after the pointer has cleared the choice.
    m_hovered = step < 0 ? 0 : 1;
    update();
    PaintedItemsAccessible::notifyCurrent(this, *m_hovered);
}

void CategoryAllocationChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A bar already under the pointer is kept. Either way there is a value to dereference below.
    if (!m_hovered)
        m_hovered = 1; // the current period
    update();
    PaintedItemsAccessible::notifyCurrent(this, *m_hovered);
}

void CategoryAllocationChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The tooltip goes with the focus, and the current item returns to -1.
    m_hovered.reset();
    update();
}

void CategoryAllocationChart::leaveEvent(QEvent*) {
    // Nothing was shown, so no repaint is due. Otherwise the choice is cleared even if the
    // keyboard made it.
    if (!m_hovered)
        return;
    m_hovered.reset();
    update();
}
