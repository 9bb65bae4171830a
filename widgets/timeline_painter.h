#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/timeline_viewport.h"
#include "services/metrics/session_block.h"
#include "services/tracking/effective_categories.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QRgba64>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The session bars of a timeline, drawn once into an image and drawn from it while they stay the same:
// the raster engine takes tens of milliseconds for a day's bars, and a repaint of the window, the
// pointer moving along the chart or a refresh that brings the same sessions leaves them as they were.
// Once `drawElsewhere` is called the images are drawn on a worker thread: until the image of the present
// bars is back the last one drawn is shown (none at first), so no paint of the window waits for them.
class TimelineBarCache {
  public:
    TimelineBarCache();
    // How many times the bars were drawn anew.
    int draws() const;
    // From now on the images are drawn on a worker thread; `drawn` is called on this thread when one is
    // back (the chart paints again). Whatever `drawn` holds must let it be called after its owner is gone.
    void drawElsewhere(std::function<void()> drawn);

  private:
    friend struct TimelinePainter;
    using Bars = std::vector<std::pair<QRectF, QRgba64>>;
    // What an image shows: the bars, at a size in device pixels and a pixel ratio.
    struct Key {
        Bars bars;
        QSize pixels;
        qreal ratio = 1;
        bool operator==(const Key&) const = default;
    };
    struct State;
    // The image of `key` when it is drawn; else the last image drawn (null at first) while `key` is drawn
    // on the worker, or `key`'s image drawn here without one.
    const QImage& imageFor(Key key);
    static QImage draw(const Key& key);

    std::shared_ptr<State> m_state;
};

// Draws the daily timeline: background, time grid with labels, baseline, task bands, the hovered
// block's highlight, one bar per session and the hover line. It holds no state: the chart makes a new
// one for every change and repaints only when `shouldRepaint` says so.
struct TimelinePainter {
    std::shared_ptr<const std::vector<AppSession>> sessions;
    bool isDark = false;
    DateTime date;
    const SessionBlock* hoveredBlock = nullptr;
    std::optional<double> hoverX;
    std::shared_ptr<const std::vector<SessionBlock>> taskBlocks;
    const EffectiveCategories* categories = nullptr;
    TimelineViewport viewport;
    QFont labelFont;
    QColor labelColor;

    // With `bars`, the session bars come from that cache when they are the ones it holds.
    void paint(QPainter& painter, QSizeF size, TimelineBarCache* bars = nullptr) const;
    // Lists and maps count as changed when they are other objects, whatever they hold.
    bool shouldRepaint(const TimelinePainter& old) const;
};
