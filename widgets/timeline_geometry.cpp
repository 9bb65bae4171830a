/*
 * Turns a day's sessions and blocks into x positions, rectangles, colours and texts. Times become
 * minutes through minuteOf, then pixels through xForMinutes, and the rectangles for bands,
 * highlights and bars are built from those pixels. The functions keep no state between calls; the
 * only statics are empty category sets that stand in when the caller passes null.
 */
#include "widgets/timeline_geometry.h"

#include "controllers/dashboard/dashboard_figures.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "services/tracking/url_domain.h"
#include "utils/duration_text.h"
#include "utils/us_date_format.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace TimelineGeometry {

double plotHeight(double height) {
    // A canvas lower than the label strip gives 0 rather than a negative height, and
    // TimelinePainter::paint then draws nothing.
    return std::max(0.0, height - kLabelStrip);
}

double xForMinutes(double minutes, const TimelineViewport& viewport, double width) {
    // With a view from 480 spanning 480 minutes on 960 px, minute 600 lands at 240. Minutes
    // outside the view are not clamped: they give x below 0 or above the width, which the
    // visibility tests below rely on. The span must not be zero.
    return (minutes - viewport.start()) / viewport.span() * width;
}

double minuteOf(const DateTime& date, const DateTime& time) {
    return ChartDataHelper::minutesFromDayStart(date, time);
}

std::vector<Tick> ticks(const TimelineViewport& viewport, const DateTime& date, double width) {
    const double step = viewport.tickIntervalMinutes();
    const QString pattern = step >= 60 ? QStringLiteral("h AP") : QStringLiteral("h:mm AP");
    const DateTime midnight = date.localMidnight();
    std::vector<Tick> result;
    // Ticks sit on multiples of the step counted from midnight, not from the view's start, so they
    // keep their times while the view moves: a start of 500 with a step of 60 gives 540 first. The
    // step must be above zero for the loop to end.
    for (double m = std::ceil(viewport.start() / step) * step; m <= viewport.start() + viewport.span();
         m += step) {
        Tick tick{m, xForMinutes(m, viewport, width), std::nullopt};
        // Minute 1440 is the next midnight and would read "12 AM" a second time; its line is kept
        // without a label.
        if (m < 1440)
            tick.label = formatUsTime(midnight.addMinutes(std::llround(m)), pattern);
        result.push_back(tick);
    }
    return result;
}

QRectF bandRect(double startX, double endX, double plotHeight) {
    // From 100 to 110 the band runs from 96 to 114. Equal ends already give 8, so the minimum only
    // takes effect when the end lies left of the start.
    return QRectF(startX - 4, 2, std::max(endX - startX + 8, 8.0), plotHeight - 4);
}

std::optional<QRectF> taskBandRect(const SessionBlock& block, const DateTime& date,
                                   const TimelineViewport& viewport, double width, double plotHeight) {
    const double startX = xForMinutes(minuteOf(date, block.start), viewport, width);
    const double endX = xForMinutes(minuteOf(date, block.end), viewport, width);
    // Tested on the bare positions, before bandRect widens them; a block that just touches an edge
    // still counts as visible.
    if (endX < 0 || startX > width)
        return std::nullopt;
    return bandRect(startX, endX, plotHeight);
}

QRectF highlightRect(const SessionBlock& block, const DateTime& date, const TimelineViewport& viewport,
                     double width, double plotHeight) {
    // There is no visibility test here, unlike in taskBandRect: a block outside the view gives a
    // rectangle outside the plot.
    return bandRect(xForMinutes(minuteOf(date, block.start), viewport, width),
                    xForMinutes(minuteOf(date, block.end), viewport, width), plotHeight);
}

QColor barColor(const AppSession& session, const EffectiveCategories* categories) {
    // Being a static of the same type, it lets the conditional below bind a reference without
    // copying the caller's set.
    static const EffectiveCategories none;
    const Category* category =
        DashboardFigures::effectiveCategoryOf(session, categories ? *categories : none);
    if (!category)
        return QColor::fromRgba(0xFF8395A7);
    // The order settles categories with several flags: one marked both focus and work takes the
    // focus colour.
    if (category->isFocusCategory)
        return QColor::fromRgba(0xFF10AC84);
    if (category->isWorkCategory)
        return QColor::fromRgba(0xFF54A0FF);
    if (category->isDistractionCategory)
        return QColor::fromRgba(0xFFFF4757);
    return QColor::fromRgba(0xFF8395A7);
}

QString sessionSpokenText(const AppSession& session, const EffectiveCategories* categories) {
    static const EffectiveCategories none;
    const auto texts = t();
    const Category* category =
        DashboardFigures::effectiveCategoryOf(session, categories ? *categories : none);
    const QString pattern = QStringLiteral("h:mm AP");
    // A session without an end is read as still active, and a missing duration is spoken as that
    // of 0 seconds.
    const QString end = session.endTime ? formatUsTime(*session.endTime, pattern) : texts->dashboard.active_now();
    // Named as its panel is titled: by the site a browser showed, then by the browser.
    const std::optional<QString> site = extractUrlDomain(session.appName, session.windowTitle.value_or(QString()));
    return texts->dashboard.a11y_session(site ? *site + QStringLiteral(", ") + session.appName : session.appName,
                                         category ? category->displayName : texts->dashboard.uncategorized(),
                                         formatUsTime(session.startTime, pattern) + QStringLiteral(" - ") + end,
                                         durationText(session.durationSeconds.value_or(0)));
}

bool blockHolds(const SessionBlock& block, const AppSession& session) {
    return std::any_of(block.sessions.begin(), block.sessions.end(), [&](const AppSession& held) {
        // An id must be present to match, since two empty optionals compare equal and would make
        // all sessions without ids the same. Those are matched by start and application instead.
        return (held.id && held.id == session.id) ||
               (held.startTime == session.startTime && held.appName == session.appName);
    });
}

double barOpacity(const AppSession& session, const SessionBlock* hovered) {
    if (!hovered)
        return 0.82;
    return blockHolds(*hovered, session) ? 1.0 : 0.15;
}

std::optional<Bar> sessionBar(const AppSession& session, const DateTime& date,
                              const TimelineViewport& viewport, double width, double plotHeight,
                              const EffectiveCategories* categories, const SessionBlock* hovered) {
    // A missing duration counts as 0, so such a session gets no bar even if it is still running.
    if (session.durationSeconds.value_or(0) < 1)
        return std::nullopt;
    const DateTime start = SessionBlock::toNominalLocal(session.startTime);
    const DateTime end = SessionBlock::toNominalLocal(session.effectiveEnd());
    const double startX = xForMinutes(minuteOf(date, start), viewport, width);
    const double endX = xForMinutes(minuteOf(date, end), viewport, width);
    if (endX < 0 || startX > width)
        return std::nullopt;
    QColor color = barColor(session, categories);
    color.setAlphaF(float(barOpacity(session, hovered)));
    // From 100 to 160 the bar runs from 100.5 to 159.5, so with the painter's 1 px outline it
    // fills exactly its own span and does not overlap a neighbour that starts at 160. Very short
    // sessions keep 2 px to stay visible.
    return Bar{QRectF(startX + 0.5, 4, std::max(endX - startX - 1, 2.0), plotHeight - 8), color};
}

double tooltipLeft(double hoverX, double width) {
    const double low = kTooltipMargin;
    // At a width of 800 the bounds are 12 and 548: a pointer at 50 gives 12, one at 400 gives 280.
    // At a width of 200 the upper bound is -52, and std::clamp is undefined when its bounds are
    // reversed.
    const double high = width - kTooltipWidth - kTooltipMargin;
    // A chart narrower than the card and its margins: the bounds cross, so they are put in order.
    return std::clamp(hoverX - kTooltipWidth / 2, std::min(low, high), std::max(low, high));
}

TooltipContent tooltipContent(const SessionBlock& block, const EffectiveCategories* categories) {
    TooltipContent content;
    if (block.task)
        content.taskTitle = block.task->title;
    const QString pattern = QStringLiteral("h:mm AP");
    content.timeRange =
        formatUsTime(block.start, pattern) + QStringLiteral(" - ") + formatUsTime(block.end, pattern);

    std::vector<std::pair<QString, qint64>> perApp; // by first occurrence, so ties keep it
    for (const AppSession& session : block.sessions) {
        auto at = std::find_if(perApp.begin(), perApp.end(),
                               [&](const auto& e) { return e.first == session.appName; });
        if (at == perApp.end())
            perApp.emplace_back(session.appName, session.durationSeconds.value_or(0));
        else
            at->second += session.durationSeconds.value_or(0);
    }
    // Stable, so equal totals stay in order of first appearance: Code 600, Mail 300, Chat 300
    // lists Code and Mail.
    std::stable_sort(perApp.begin(), perApp.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList top;
    for (size_t i = 0; i < perApp.size() && i < 2; ++i)
        top << QStringLiteral("%1 (%2)").arg(perApp[i].first, durationText(perApp[i].second));
    content.topApps = top.join(QStringLiteral(", "));

    const ChartDataHelper::TodayMetrics metrics = block.metricsWith(categories);
    content.activeDuration = durationText(block.totalDurationSeconds());
    // Truncated, not rounded: 99.9 shows as 99/100, so 100 appears only for a full score.
    content.focusScore = QStringLiteral("%1/100").arg(int(std::trunc(metrics.score)));
    content.focusDuration = durationText(metrics.focusSeconds);
    content.switches = QString::number(metrics.switches);
    return content;
}

} // namespace TimelineGeometry
