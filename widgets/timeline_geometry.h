#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/timeline_viewport.h"
#include "services/metrics/session_block.h"
#include "services/tracking/effective_categories.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// The geometry, colours and texts of the daily timeline, apart from its painting. A canvas of width W
// and height H holds the plot from (0, 0) to (W, P) with P = H − 24; the strip below holds the hour
// labels. Minutes count from the local midnight of the day shown.
namespace TimelineGeometry {

inline constexpr double kLabelStrip = 24;
inline const QColor kTaskColor = QColor::fromRgba(0xFFB388FF);
inline constexpr double kTooltipWidth = 240;
inline constexpr double kTooltipMargin = 12;
inline constexpr double kTooltipGap = 4;

double plotHeight(double height);
double xForMinutes(double minutes, const TimelineViewport& viewport, double width);
// The minute of `time` on the day of `date`, 0..1440.
double minuteOf(const DateTime& date, const DateTime& time);

struct Tick {
    double minute = 0;
    double x = 0;
    std::optional<QString> label; // none at the end of the day
};
// From the first step at or after the view's start to its end: "h AP" labels for steps of an hour and
// more ("2 PM"), else "h:mm AP" ("2:15 PM").
std::vector<Tick> ticks(const TimelineViewport& viewport, const DateTime& date, double width);

// A task band or the hovered block's highlight between two x positions: 4 px wider on each side and
// never narrower than 8 px.
QRectF bandRect(double startX, double endX, double plotHeight);
// The band of a task block; none when it lies wholly outside the view.
std::optional<QRectF> taskBandRect(const SessionBlock& block, const DateTime& date,
                                   const TimelineViewport& viewport, double width, double plotHeight);
QRectF highlightRect(const SessionBlock& block, const DateTime& date, const TimelineViewport& viewport,
                     double width, double plotHeight);

// A session's colour by its effective category's flags: focus, else work, else distraction, else grey.
QColor barColor(const AppSession& session, const EffectiveCategories* categories);
// Whether the block holds the session: the same id, or the same start and application.
bool blockHolds(const SessionBlock& block, const AppSession& session);
// 0.82 without a hovered block; 1 for a session the hovered block holds, else 0.15.
double barOpacity(const AppSession& session, const SessionBlock* hovered);

struct Bar {
    QRectF rect;
    QColor color; // with its opacity
};
// A session's bar; none without seconds or wholly outside the view.
std::optional<Bar> sessionBar(const AppSession& session, const DateTime& date,
                              const TimelineViewport& viewport, double width, double plotHeight,
                              const EffectiveCategories* categories, const SessionBlock* hovered);

// What a screen reader says for a session's bar: "Code, Development, 9:00 AM - 10:30 AM, 1h 30m".
QString sessionSpokenText(const AppSession& session, const EffectiveCategories* categories);

// The tooltip's left edge in the chart's coordinates: under the pointer, kept 12 px inside both edges.
// On a chart too narrow for that it is kept inside the left margin.
double tooltipLeft(double hoverX, double width);

struct TooltipContent {
    std::optional<QString> taskTitle;
    QString timeRange; // "9:00 AM - 10:30 AM"
    QString topApps;   // the two largest applications, "Code (45m), Slack (5m)"; may be empty
    QString activeDuration;
    QString focusScore; // "72/100"
    QString focusDuration;
    QString switches;
};
TooltipContent tooltipContent(const SessionBlock& block, const EffectiveCategories* categories);

} // namespace TimelineGeometry
