#include "widgets/timeline_painter.h"

#include "widgets/timeline_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace G = TimelineGeometry;

namespace {

QColor tint(bool isDark, double opacity) {
    QColor c = isDark ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

void TimelinePainter::paint(QPainter& painter, QSizeF size, TimelineBarCache* cache) const {
    const double width = size.width();
    const double plot = G::plotHeight(size.height());
    if (width <= 0 || plot <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(tint(isDark, 0.01));
    painter.drawRoundedRect(QRectF(0, 0, width, plot), 8, 8);

    painter.setFont(labelFont);
    const QFontMetricsF metrics(labelFont);
    for (const G::Tick& tick : G::ticks(viewport, date, width)) {
        painter.setPen(QPen(tint(isDark, 0.06), 1));
        painter.drawLine(QPointF(tick.x, 0), QPointF(tick.x, plot));
        if (tick.label) {
            const double textWidth = metrics.horizontalAdvance(*tick.label);
            painter.setPen(labelColor);
            // Centred under its line, moved just enough to stay inside the chart at either end.
            const double left =
                std::clamp(tick.x - textWidth / 2 - 1, 0.0, std::max(0.0, width - textWidth - 2));
            painter.drawText(QRectF(left, plot + 6, textWidth + 2, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, *tick.label);
        }
    }
    painter.setPen(QPen(tint(isDark, 0.12), 1.5));
    painter.drawLine(QPointF(0, plot), QPointF(width, plot));

    QColor bandFill = G::kTaskColor, bandLine = G::kTaskColor;
    bandFill.setAlphaF(0.08f);
    bandLine.setAlphaF(0.55f);
    if (taskBlocks)
        for (const SessionBlock& block : *taskBlocks)
            if (const auto band = G::taskBandRect(block, date, viewport, width, plot)) {
                painter.setPen(QPen(bandLine, 1.5));
                painter.setBrush(bandFill);
                painter.drawRoundedRect(*band, 8, 8);
            }

    if (hoveredBlock) {
        painter.setPen(QPen(isDark ? tint(true, 0.22) : tint(false, 0.16), 1.5));
        painter.setBrush(isDark ? tint(true, 0.08) : tint(false, 0.05));
        painter.drawRoundedRect(G::highlightRect(*hoveredBlock, date, viewport, width, plot), 8, 8);
    }

    if (sessions) {
        std::vector<std::pair<QRectF, QRgba64>> bars;
        for (const AppSession& session : *sessions)
            if (const auto bar = G::sessionBar(session, date, viewport, width, plot, categories, hoveredBlock))
                bars.emplace_back(bar->rect, bar->color.rgba64());
        const auto draw = [&bars](QPainter& on) {
            for (const auto& [rect, rgba] : bars) {
                const QColor color = QColor::fromRgba64(rgba);
                on.setPen(QPen(color, 1));
                on.setBrush(color);
                on.drawRoundedRect(rect, 4, 4);
            }
        };
        if (cache) {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QSize pixels = (size * ratio).toSize();
            if (bars != cache->m_bars || cache->m_image.size() != pixels ||
                cache->m_image.devicePixelRatioF() != ratio) {
                cache->m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
                cache->m_image.setDevicePixelRatio(ratio);
                cache->m_image.fill(Qt::transparent);
                QPainter onImage(&cache->m_image);
                onImage.setRenderHint(QPainter::Antialiasing);
                draw(onImage);
                cache->m_bars = std::move(bars);
                ++cache->m_draws;
            }
            painter.drawImage(QPointF(0, 0), cache->m_image);
        } else {
            draw(painter);
        }
    }

    if (hoverX && *hoverX >= 0 && *hoverX <= width) {
        painter.setPen(QPen(isDark ? tint(true, 0.5) : tint(false, 0.3), 1));
        painter.drawLine(QPointF(*hoverX, 0), QPointF(*hoverX, plot));
    }
    painter.restore();
}

bool TimelinePainter::shouldRepaint(const TimelinePainter& old) const {
    return sessions != old.sessions || isDark != old.isDark || date != old.date ||
           date.isUtc() != old.date.isUtc() || hoveredBlock != old.hoveredBlock || hoverX != old.hoverX ||
           taskBlocks != old.taskBlocks || categories != old.categories ||
           viewport.start() != old.viewport.start() || viewport.span() != old.viewport.span();
}
