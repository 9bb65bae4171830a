#include "widgets/timeline_painter.h"

#include "platform/log/signal_stack.h"
#include "widgets/timeline_geometry.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>

namespace G = TimelineGeometry;

namespace {

QColor tint(bool isDark, double opacity) {
    QColor c = isDark ? QColor(Qt::white) : QColor(Qt::black);
    c.setAlphaF(float(opacity));
    return c;
}

void drawBars(QPainter& on, const std::vector<std::pair<QRectF, QRgba64>>& bars) {
    for (const auto& [rect, rgba] : bars) {
        const QColor color = QColor::fromRgba64(rgba);
        on.setPen(QPen(color, 1));
        on.setBrush(color);
        on.drawRoundedRect(rect, 4, 4);
    }
}

} // namespace

struct TimelineBarCache::State {
    Key shown; // what `image` shows
    QImage image;
    int draws = 0;
    std::function<void()> drawn; // set: drawn on a worker
    std::optional<Key> wanted;   // the last key sent there, until its image is back
    // The drawings sent to the worker, counted, and the count of the one shown: an image that comes back
    // after a later one is let go.
    int sent = 0;
    int shownDrawing = 0;
};

TimelineBarCache::TimelineBarCache() : m_state(std::make_shared<State>()) {}

int TimelineBarCache::draws() const {
    return m_state->draws;
}

void TimelineBarCache::drawElsewhere(std::function<void()> drawn) {
    m_state->drawn = std::move(drawn);
}

QImage TimelineBarCache::draw(const Key& key) {
    QImage image(key.pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.ratio);
    image.fill(Qt::transparent);
    QPainter on(&image);
    on.setRenderHint(QPainter::Antialiasing);
    drawBars(on, key.bars);
    return image;
}

const QImage& TimelineBarCache::imageFor(Key key) {
    State& state = *m_state;
    if (!state.image.isNull() && key == state.shown)
        return state.image;
    if (!state.drawn) {
        state.image = draw(key);
        state.shown = std::move(key);
        ++state.draws;
        return state.image;
    }
    if (state.wanted == key)
        return state.image;
    state.wanted = key;
    const int drawing = ++state.sent;
    // The worker holds its own copy of the bars; the image comes back through the event loop of this
    // thread, to the cache if it is still there. While the bars change faster than they are drawn (the
    // wheel zooming), each image that comes back is shown until the last one is.
    QObject* loop = QCoreApplication::instance();
    std::weak_ptr<State> alive = m_state;
    QThreadPool::globalInstance()->start([key = std::move(key), drawing, alive, loop]() mutable {
        SignalStack::giveThisThread();
        QImage image = draw(key);
        QMetaObject::invokeMethod(
            loop,
            [alive, drawing, key = std::move(key), image = std::move(image)]() mutable {
                const std::shared_ptr<State> state = alive.lock();
                if (!state || drawing < state->shownDrawing)
                    return;
                if (drawing == state->sent)
                    state->wanted.reset();
                state->image = std::move(image);
                state->shown = std::move(key);
                state->shownDrawing = drawing;
                ++state->draws;
                state->drawn();
            },
            Qt::QueuedConnection);
    });
    return state.image;
}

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
    const std::vector<G::Tick> ticks = G::ticks(viewport, date, width);
    // In one call: the painter hands each call's fill to its thread pool and waits for it, which a busy
    // machine makes slow once per call.
    std::vector<QLineF> tickLines;
    tickLines.reserve(ticks.size());
    for (const G::Tick& tick : ticks)
        tickLines.emplace_back(QPointF(tick.x, 0), QPointF(tick.x, plot));
    painter.setPen(QPen(tint(isDark, 0.06), 1));
    painter.drawLines(tickLines.data(), int(tickLines.size()));
    for (const G::Tick& tick : ticks) {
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
        if (cache) {
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QImage& image =
                cache->imageFor({.bars = std::move(bars), .pixels = (size * ratio).toSize(), .ratio = ratio});
            if (!image.isNull())
                painter.drawImage(QPointF(0, 0), image);
        } else {
            drawBars(painter, bars);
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
