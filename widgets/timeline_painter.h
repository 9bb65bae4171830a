#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/timeline_viewport.h"
#include "services/metrics/session_block.h"
#include "services/tracking/effective_categories.h"

#include <QFont>
#include <QSizeF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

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

    void paint(QPainter& painter, QSizeF size) const;
    // Lists and maps count as changed when they are other objects, whatever they hold.
    bool shouldRepaint(const TimelinePainter& old) const;
};
