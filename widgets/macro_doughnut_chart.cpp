/*
 * Draws a distribution of tracked time as a ring of slices, a legend beside it and the selected
 * group's breakdown below, and offers the same content to assistive technology as a list of items.
 * New data arrives through setDistribution(), which starts a transition that paintEvent() blends
 * by its progress. Mouse, keyboard and assistive presses all end in setTouched(), which works out
 * whether the selection really changed. The keyboard position is kept apart from the selection, so
 * arrows can move without choosing. Painting, hit testing, the reported items and the height share
 * the same row measures and must change together.
 */
#include "widgets/macro_doughnut_chart.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "utils/duration_text.h"
#include "widgets/accessible_control.h"
#include "widgets/macro_doughnut_geometry.h"

#include <QEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace DG = MacroDoughnutGeometry;
namespace F = DashboardFigures;

namespace {

constexpr double kLegendRow = 30;
constexpr double kBreakdownTop = DG::kChartHeight + 12;
constexpr double kHeadingHeight = 30;
constexpr double kBreakdownRow = 26;

// The ring section between two radii, from `start` through `sweep` degrees clockwise from the top.
QPainterPath sectionPath(QPointF centre, double inner, double outer, double start, double sweep) {
    // Runs along the outer arc and back along the inner one, the straight sides coming from
    // arcTo() and closeSubpath(). Start 90 with sweep 90 gives a Qt start of 0 and an outer sweep
    // of -90: from three o'clock down to six.
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    // Qt counts counter-clockwise from three o'clock.
    const double qtStart = 90 - start;
    QPainterPath path;
    path.arcMoveTo(outerBox, qtStart);
    path.arcTo(outerBox, qtStart, -sweep);
    path.arcTo(innerBox, qtStart - sweep, sweep);
    path.closeSubpath();
    return path;
}

} // namespace

MacroDoughnutChart::MacroDoughnutChart(QWidget* parent) : QWidget(parent) {
    PaintedItemsAccessible::install();
    setObjectName(kKey);
    // Tab reaches it; pointing and clicking select without leaving a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() because of this flag. The height depends on the breakdown's
    // rows, so a change to them needs updateGeometry().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString MacroDoughnutChart::groupDisplayName(const QString& group) {
    const auto texts = t();
    if (group == ChartDataHelper::kDeepWork)
        return texts->dashboard.group_deep_work();
    if (group == ChartDataHelper::kOperations)
        return texts->dashboard.group_operations();
    if (group == ChartDataHelper::kPersonal)
        return texts->dashboard.group_personal();
    // A group with no match above is shown under the miscellaneous name.
    return texts->dashboard.group_misc();
}

void MacroDoughnutChart::setDistribution(F::MacroDistribution distribution) {
    const std::vector<double> next = DG::percents(distribution);
    // The blend now on screen, worked out before m_distribution is replaced below. Starting the
    // next transition from it keeps the ring from jumping when data arrives during a running one;
    // equal percentages leave that one alone.
    const std::vector<double> shown =
        DG::interpolate(m_fromPercents, DG::percents(m_distribution), m_transition.progress());
    if (next != DG::percents(m_distribution)) {
        m_fromPercents = shown;
        m_transition.restart();
    }
    m_distribution = std::move(distribution);
    // Position 3 with two groups left becomes 1, and with none left -1. The cast to int matters:
    // compared as unsigned, a position of -1 would count as past the end.
    if (m_keyboardIndex >= int(m_distribution.groups.size()))
        m_keyboardIndex = m_distribution.groups.empty() ? -1 : int(m_distribution.groups.size()) - 1;
    updateGeometry(); // the breakdown may have other rows
    update();
    describe();
}

// Stores the spoken name and total, so it has to run again after new data or a change of language.
void MacroDoughnutChart::describe() {
    const auto texts = t();
    AccessibleRoles::setReading(this, texts->dashboard.macro_distribution(),
                                texts->dashboard.a11y_total_tracked(m_distribution.shownDurations().whole));
    PaintedItemsAccessible::notifyChanged(this);
}

void MacroDoughnutChart::keyPressEvent(QKeyEvent* event) {
    const int count = int(m_distribution.groups.size());
    if (const int step = arrowStep(event->key())) {
        // From -1, a step either way lands on 0; at either end the clamp leaves the position as it
        // is. The arrow is still consumed then, and the selection does not move until Enter or
        // Space.
        const int next = count == 0 ? -1 : std::clamp(m_keyboardIndex + step, 0, count - 1);
        if (next != m_keyboardIndex) {
            m_keyboardIndex = next;
            update();
            PaintedItemsAccessible::notifyCurrent(this, m_keyboardIndex);
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_keyboardIndex >= 0 && m_keyboardIndex < count)
            setTouched(m_keyboardIndex);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MacroDoughnutChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A position that is still valid is kept when the focus returns; otherwise the keyboard starts
    // at the selected group.
    if (m_keyboardIndex < 0 || m_keyboardIndex >= int(m_distribution.groups.size()))
        m_keyboardIndex = m_distribution.groups.empty() ? -1 : selectedIndex();
    update();
    PaintedItemsAccessible::notifyCurrent(this, m_keyboardIndex);
}

void MacroDoughnutChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// The groups come first, so item i is group i: currentPaintedItem() and pressPaintedItem() rely on
// that numbering. The heading and breakdown lines follow, at the places where paintEvent() draws
// them.
std::vector<PaintedItem> MacroDoughnutChart::paintedItems() const {
    const auto texts = t();
    std::vector<PaintedItem> items;
    if (m_distribution.isEmpty()) {
        items.push_back({texts->dashboard.no_active_usage(), QRect(0, 0, width(), int(DG::kEmptyHeight))});
        return items;
    }
    const int selected = selectedIndex();
    const std::vector<long long> shares = m_distribution.wholePercents();
    const DurationsBesideWhole durations = m_distribution.shownDurations();
    for (int i = 0; i < int(m_distribution.groups.size()); ++i) {
        const F::GroupShare& group = m_distribution.groups[size_t(i)];
        PaintedItem item;
        item.name = texts->dashboard.a11y_figure(DG::legendText(groupDisplayName(group.group), durations.parts[size_t(i)]),
                                                 DG::percentText(double(shares[size_t(i)])));
        item.rect = legendEntryRect(i).toAlignedRect();
        item.role = QAccessible::ListItem;
        item.focusable = item.selectable = true;
        item.selected = i == selected;
        items.push_back(std::move(item));
    }
    // The selected index is used unchecked, here and in paintEvent(), so selectedIndex() has to
    // name an existing group once the distribution is not empty.
    const QString groupName = groupDisplayName(m_distribution.groups[size_t(selected)].group);
    items.push_back({texts->dashboard.breakdown(groupName),
                     QRect(0, int(kBreakdownTop), width(), int(kHeadingHeight)), QAccessible::Heading});
    // Lines start 42 below the chart's height (12 gap, 30 heading) and step by 26, so the third
    // one is at 94.
    double y = kBreakdownTop + kHeadingHeight;
    const std::vector<F::BreakdownLine> lines = F::breakdown(m_distribution, selected);
    if (lines.empty())
        items.push_back({texts->dashboard.no_details(), QRect(0, int(y), width(), int(kBreakdownRow))});
    for (const F::BreakdownLine& line : lines) {
        items.push_back({texts->dashboard.a11y_figure(line.name, line.valueText),
                         QRect(0, int(y), width(), int(kBreakdownRow))});
        y += kBreakdownRow;
    }
    return items;
}

int MacroDoughnutChart::currentPaintedItem() const {
    return m_keyboardIndex;
}

void MacroDoughnutChart::pressPaintedItem(int index) {
    // With four groups, item 4 is the heading: it and the items after it cannot be chosen.
    if (index >= 0 && index < int(m_distribution.groups.size())) {
        m_keyboardIndex = index;
        setTouched(index);
    }
}

void MacroDoughnutChart::setStyle(const ChartStyle& style) {
    m_style = style;
    update();
}

void MacroDoughnutChart::finishAnimation() {
    m_transition.finish();
}

int MacroDoughnutChart::breakdownRows() const {
    if (m_distribution.isEmpty())
        return 0;
    // At least one row, to leave room for the "no details" text when the breakdown has no lines.
    return std::max<int>(1, int(F::breakdown(m_distribution, selectedIndex()).size()));
}

// The width plays no part. Three breakdown lines make the chart's height plus 12 + 30 + 78.
int MacroDoughnutChart::heightForWidth(int) const {
    if (m_distribution.isEmpty())
        return int(DG::kEmptyHeight);
    return int(kBreakdownTop + kHeadingHeight + breakdownRows() * kBreakdownRow);
}

QRectF MacroDoughnutChart::doughnutArea() const {
    return QRectF(0, 0, width() * 0.4, DG::kChartHeight);
}

// Centres the entries as a block beside the ring; four of them take 120 of the chart's height. At
// width 500 the ring's area ends at 200 and the entries run from 208 to 500. Each is 26 high in a
// step of 30, so a click in the gap of 4 chooses nothing.
QRectF MacroDoughnutChart::legendEntryRect(int index) const {
    const double left = width() * 0.4 + 8;
    const double count = double(m_distribution.groups.size());
    const double top = (DG::kChartHeight - count * kLegendRow) / 2;
    return QRectF(left, top + index * kLegendRow, width() - left, kLegendRow - 4);
}

void MacroDoughnutChart::setTouched(int index) {
    if (index == m_touchedIndex)
        return;
    // The touched index can change while the selected group stays the same, so the selection is
    // compared before and after. Layout and assistive technology are told only when it differs.
    const int before = selectedIndex();
    m_touchedIndex = index;
    if (selectedIndex() == before) {
        update();
        return;
    }
    updateGeometry(); // another breakdown
    update();
    // Heard as it is seen: the group chosen, and the breakdown under its new heading.
    PaintedItemsAccessible::notifySelected(this, selectedIndex(), before);
    PaintedItemsAccessible::notifyChanged(this);
}

void MacroDoughnutChart::mouseMoveEvent(QMouseEvent* event) {
    const QRectF area = doughnutArea();
    if (m_distribution.isEmpty() || !area.contains(event->position()))
        return;
    // Tests against the slices of the current data, not the blended ones of a running transition.
    // The selected index goes in because slices are built with it, as in paintEvent().
    setTouched(DG::sliceAt(DG::slices(m_distribution, selectedIndex()), DG::ring(area), event->position()));
}

void MacroDoughnutChart::mousePressEvent(QMouseEvent* event) {
    if (m_distribution.isEmpty())
        return;
    // A press in the ring's area is settled there, whatever sliceAt() finds, and does not reach
    // the legend. Choosing by mouse leaves the keyboard position where it was.
    const QRectF area = doughnutArea();
    if (area.contains(event->position())) {
        setTouched(
            DG::sliceAt(DG::slices(m_distribution, selectedIndex()), DG::ring(area), event->position()));
        return;
    }
    for (int i = 0; i < int(m_distribution.groups.size()); ++i)
        if (legendEntryRect(i).contains(event->position()))
            setTouched(i);
}

void MacroDoughnutChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // Painted texts are looked up at each paint, but the stored reading has to be renewed.
        describe();
        update();
    }
}

void MacroDoughnutChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto texts = t();
    if (m_distribution.isEmpty()) {
        p.setFont(chartFont(font(), 13));
        p.setPen(m_style.mutedTextColor);
        p.drawText(QRectF(0, 0, width(), DG::kEmptyHeight), Qt::AlignCenter,
                   texts->dashboard.no_active_usage());
        if (hasFocus())
            paintFocusRing(p, QRectF(1, 1, width() - 2, DG::kEmptyHeight - 2), m_style, 8);
        return;
    }
    const int selected = selectedIndex();
    std::vector<QColor> colors;
    for (const auto& group : m_distribution.groups)
        colors.push_back(group.color);
    // Only the ring is animated: the legend and breakdown below show the new figures at once.
    // Percentages and colours are matched by index, both in the order of the groups.
    const std::vector<double> percents =
        DG::interpolate(m_fromPercents, DG::percents(m_distribution), m_transition.progress());
    const std::vector<DG::Slice> slices = DG::slices(percents, colors, selected);
    const DG::Ring ring = DG::ring(doughnutArea());
    p.setPen(Qt::NoPen);
    for (const DG::Slice& slice : slices) {
        p.setBrush(slice.color);
        // The sections share the hole's radius, so a thicker slice grows outwards.
        p.drawPath(sectionPath(ring.centre, ring.holeRadius, ring.holeRadius + slice.thickness,
                               slice.startAngle, slice.sweep));
    }
    // Labels get a second pass, so that no section drawn later can cover one.
    for (const DG::Slice& slice : slices) {
        if (!slice.label)
            continue;
        QFont f = chartFont(font(), slice.selected ? 13 : 10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        const QPointF c = DG::labelCentre(ring, slice);
        p.drawText(QRectF(c.x() - 30, c.y() - 10, 60, 20), Qt::AlignCenter, *slice.label);
    }

    // The legend.
    const QFont legendFont = chartFont(font(), 13);
    const DurationsBesideWhole durations = m_distribution.shownDurations();
    QFont legendBold = legendFont;
    legendBold.setBold(true);
    for (int i = 0; i < int(m_distribution.groups.size()); ++i) {
        const F::GroupShare& group = m_distribution.groups[size_t(i)];
        const QRectF strip = legendEntryRect(i);
        if (i == selected) {
            QColor tint = group.color;
            tint.setAlphaF(0.1f);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(strip, 6, 6);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(group.color);
        p.drawEllipse(QPointF(strip.left() + 12, strip.center().y()), 5, 5);
        // The same whole percentages as in paintedItems(), so what is heard matches what is seen.
        const QString share = DG::percentText(double(m_distribution.wholePercents()[size_t(i)]));
        p.setFont(legendBold);
        const double shareWidth = QFontMetricsF(legendBold).horizontalAdvance(share);
        p.setPen(m_style.textColor);
        p.drawText(QRectF(strip.right() - shareWidth - 8, strip.top(), shareWidth, strip.height()),
                   Qt::AlignRight | Qt::AlignVCenter, share);
        // The ring marks the keyboard's position, which may be on another entry than the tinted
        // selected one.
        if (hasFocus() && i == m_keyboardIndex)
            paintFocusRing(p, strip.adjusted(1, 1, -1, -1), m_style);
        // Eliding has to measure with the font that draws: the selected name is bold and may need
        // more room.
        const QFont& nameFont = i == selected ? legendBold : legendFont;
        p.setFont(nameFont);
        // The name gets what the share leaves. In a strip 292 wide with a share of 30 it has 222,
        // from 24 to 246; the share starts at 254, a gap of 8.
        const QRectF textBox(strip.left() + 24, strip.top(), strip.width() - 24 - shareWidth - 16,
                             strip.height());
        p.drawText(
            textBox, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(DG::legendText(groupDisplayName(group.group), durations.parts[size_t(i)]),
                                               Qt::ElideRight, textBox.width()));
    }

    // The selected group's breakdown.
    p.setPen(QPen(m_style.borderColor, 1));
    p.drawLine(QPointF(0, kBreakdownTop), QPointF(width(), kBreakdownTop));
    QFont heading = chartFont(font(), 14);
    heading.setBold(true);
    p.setFont(heading);
    p.setPen(m_style.textColor);
    const QString groupName = groupDisplayName(m_distribution.groups[size_t(selected)].group);
    p.drawText(QRectF(0, kBreakdownTop + 4, width(), kHeadingHeight - 4), Qt::AlignLeft | Qt::AlignVCenter,
               texts->dashboard.breakdown(groupName));
    double y = kBreakdownTop + kHeadingHeight;
    const std::vector<F::BreakdownLine> lines = F::breakdown(m_distribution, selected);
    const QFont body = chartFont(font(), 13);
    // This text fills the single row that breakdownRows() reserves for an empty breakdown.
    if (lines.empty()) {
        QFont italic = body;
        italic.setItalic(true);
        p.setFont(italic);
        p.setPen(m_style.mutedTextColor);
        p.drawText(QRectF(0, y, width(), kBreakdownRow), Qt::AlignLeft | Qt::AlignVCenter,
                   texts->dashboard.no_details());
        return;
    }
    const QFontMetricsF metrics(body);
    for (const F::BreakdownLine& line : lines) {
        p.setPen(Qt::NoPen);
        p.setBrush(line.color);
        p.drawEllipse(QPointF(5, y + kBreakdownRow / 2), 4, 4);
        p.setFont(body);
        const double valueWidth = metrics.horizontalAdvance(line.valueText);
        p.setPen(m_style.mutedTextColor);
        p.drawText(QRectF(width() - valueWidth - 2, y, valueWidth + 2, kBreakdownRow),
                   Qt::AlignRight | Qt::AlignVCenter, line.valueText);
        p.setPen(m_style.textColor);
        // The value is measured first and is never shortened; the name gives way. At width 500
        // with a value of 60, the name has 400 and ends at 418, and the value starts at 438.
        const double nameWidth = width() - valueWidth - 40;
        p.drawText(QRectF(18, y, nameWidth, kBreakdownRow), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(line.name, Qt::ElideRight, nameWidth));
        y += kBreakdownRow;
    }
}
