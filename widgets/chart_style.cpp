/*
 * Turns the theme into the charts' colours and holds the painting and keyboard helpers they share.
 * A tooltip is measured line by line, placed by chartTooltipRect and then painted with the same
 * fonts and line heights, so that the text fits its box. Both painting functions save and restore
 * the painter, so the caller's pen, brush and font survive them.
 */
#include "widgets/chart_style.h"

#include "services/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

namespace {

constexpr double kTooltipPadding = 8;
constexpr double kTooltipGap = 8;
constexpr double kTooltipRadius = 6;

} // namespace

ChartStyle ChartStyle::fromTheme(const AppTheme& theme) {
    ChartStyle style;
    style.isDark = theme.brightness() == Brightness::dark;
    style.cardBackground = theme.cardColor;
    style.textColor = theme.textColor;
    style.mutedTextColor = theme.colors.onSurfaceVariant;
    style.borderColor = theme.dividerColor;
    return style;
}

QColor ChartStyle::gridColor() const {
    return isDark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10);
}

// Scales the alpha the colour already has instead of replacing it: a colour at alpha 0.5 with
// opacity 0.5 comes out at 0.25.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

// With bounds of 200 by 100 from (0, 0), a 100 by 40 box anchored at (20, 30) would start at (-30,
// -18); it flips below the anchor to top 38, and its left moves to 0.
QRectF chartTooltipRect(QSizeF size, QPointF anchor, const QRectF& bounds) {
    QRectF box(anchor.x() - size.width() / 2, anchor.y() - kTooltipGap - size.height(), size.width(),
               size.height());
    if (box.top() < bounds.top())
        box.moveTop(anchor.y() + kTooltipGap);
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow; a box larger than the bounds is pinned to their left and top edges.
    box.moveLeft(
        std::clamp(box.left(), bounds.left(), std::max(bounds.left(), bounds.right() - box.width())));
    box.moveTop(std::clamp(box.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - box.height())));
    return box;
}

void paintChartTooltip(QPainter& painter, const ChartStyle& style, const QFont& font,
                       const std::vector<ChartTooltipLine>& lines, QPointF anchor, const QRectF& bounds) {
    if (lines.empty())
        return;
    QFont bold = font;
    bold.setBold(true);
    double width = 0, height = 0;
    for (const ChartTooltipLine& line : lines) {
        // Bold text can be wider, so each line is measured in its own font.
        const QFontMetricsF metrics(line.bold ? bold : font);
        width = std::max(width, metrics.horizontalAdvance(line.text));
        height += metrics.height();
    }
    const QRectF box =
        chartTooltipRect(QSizeF(width + 2 * kTooltipPadding, height + 2 * kTooltipPadding), anchor, bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.borderColor, 1));
    painter.setBrush(style.cardBackground);
    // Half a pixel inward keeps the 1-pixel border wholly inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kTooltipRadius, kTooltipRadius);
    double y = box.top() + kTooltipPadding;
    for (const ChartTooltipLine& line : lines) {
        painter.setFont(line.bold ? bold : font);
        const double lineHeight = QFontMetricsF(painter.font()).height();
        painter.setPen(line.color);
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         line.text);
        y += lineHeight;
    }
    painter.restore();
}

QString spokenText(const std::vector<ChartTooltipLine>& lines) {
    QStringList texts;
    for (const ChartTooltipLine& line : lines)
        texts << line.text;
    return texts.join(QStringLiteral(", "));
}

int arrowStep(int key) {
    if (key == Qt::Key_Left || key == Qt::Key_Up)
        return -1;
    if (key == Qt::Key_Right || key == Qt::Key_Down)
        return 1;
    return 0;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const ChartStyle& style, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.textColor, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}
