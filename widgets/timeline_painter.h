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

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The session bars of a timeline, drawn once into an image and drawn from it while they stay the same:
// the raster engine takes tens of milliseconds for a day's bars, and a repaint of the window, the
// pointer moving along the chart or a refresh that brings the same sessions leaves them as they were.
class TimelineBarCache {
  public:
    // How many times the bars were drawn anew.
    int draws() const { return m_draws; }

  private:
    friend struct TimelinePainter;
    std::vector<std::pair<QRectF, QRgba64>> m_bars;
    QImage m_image;
    int m_draws = 0;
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
