#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
struct AppTheme;

// The colours a chart takes from the theme and the card it sits on.
struct ChartStyle {
    bool isDark = false;
    QColor cardBackground{Qt::white}; // the tooltip box is filled with it
    QColor textColor{Qt::black};
    QColor mutedTextColor{Qt::gray};   // axis values, empty-state text
    QColor borderColor{Qt::lightGray}; // the tooltip's thin border

    static ChartStyle fromTheme(const AppTheme& theme);
    // Horizontal grid lines: white at 4% on dark, black at 4% on light.
    QColor gridColor() const;
};

// A colour at `opacity` (0..1) of its own alpha.
QColor withOpacity(QColor color, double opacity);

struct ChartTooltipLine {
    QString text;
    QColor color;
    bool bold = false;
};

// The step an arrow key moves a chart's keyboard item: -1 for Left and Up, 1 for Right and Down, else 0.
int arrowStep(int key);
// Where a chart's keyboard item is: a ring in the text colour.
void paintFocusRing(QPainter& painter, const QRectF& rect, const ChartStyle& style, double radius = 6);

// A tooltip's lines as one text for a screen reader: "Mar 4, 2024, Focus Score: 72.0, …".
QString spokenText(const std::vector<ChartTooltipLine>& lines);

// Where a tooltip box of `size` goes: centred above `anchor` with a small gap, below it when there is no
// room above, and moved inside `bounds`.
QRectF chartTooltipRect(QSizeF size, QPointF anchor, const QRectF& bounds);

// Paints a tooltip box of centred lines above `anchor`, on the card's background with a thin border.
void paintChartTooltip(QPainter& painter, const ChartStyle& style, const QFont& font,
                       const std::vector<ChartTooltipLine>& lines, QPointF anchor, const QRectF& bounds);
