#include "controllers/dashboard/daily_timeline_controller.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace TimelineHitTest {

DateTime instantAt(const DateTime& date, const TimelineViewport& viewport, double x, double width) {
    const double minute = viewport.start() + (width > 0 ? x / width : 0) * viewport.span();
    return date.localMidnight().addMinutes(qint64(std::trunc(minute)));
}

qint64 snapMarginSeconds(double span) {
    return std::max<qint64>(30, std::llround(span / 1440.0 * 600.0));
}

std::optional<size_t> blockAt(const std::vector<SessionBlock>& blocks, const DateTime& instant,
                              qint64 marginSeconds) {
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].start.addSeconds(-marginSeconds) < instant &&
            instant < blocks[i].end.addSeconds(marginSeconds))
            return i;
    return std::nullopt;
}

std::optional<size_t> sessionAt(const std::vector<AppSession>& sessions, const DateTime& instant,
                                qint64 marginSeconds) {
    for (size_t i = 0; i < sessions.size(); ++i) {
        const AppSession& s = sessions[i];
        if (s.durationSeconds.value_or(0) < 1)
            continue;
        const DateTime start = SessionBlock::toNominalLocal(s.startTime);
        const DateTime end = SessionBlock::toNominalLocal(s.effectiveEnd());
        if (start < instant && instant < end)
            return i;
    }
    std::optional<size_t> best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (size_t i = 0; i < sessions.size(); ++i) {
        const AppSession& s = sessions[i];
        if (s.durationSeconds.value_or(0) < 1)
            continue;
        const qint64 distance = std::llabs(SessionBlock::toNominalLocal(s.startTime).secondsTo(instant));
        if (distance < bestDistance && distance <= marginSeconds) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace TimelineHitTest

DailyTimelineController::DailyTimelineController(QObject* parent) : QObject(parent) {}

void DailyTimelineController::setData(std::shared_ptr<const std::vector<AppSession>> sessions, DateTime date,
                                      std::vector<Task> tasks) {
    m_sessions = sessions ? std::move(sessions) : std::make_shared<const std::vector<AppSession>>();
    m_date = date;
    m_tasks = std::move(tasks);
    m_blocks = SessionBlock::groupWithTasks(*m_sessions, m_tasks);
    auto taskBlocks = std::make_shared<std::vector<SessionBlock>>();
    for (const SessionBlock& block : m_blocks)
        if (block.task)
            taskBlocks->push_back(block);
    m_taskBlocks = std::move(taskBlocks);
    // The block under a resting pointer is looked up again in the new blocks.
    m_hovered.reset();
    if (m_hovering)
        m_hovered = TimelineHitTest::blockAt(
            m_blocks, TimelineHitTest::instantAt(m_date, m_viewport, m_hoverX, m_width),
            TimelineHitTest::snapMarginSeconds(m_viewport.span()));
    emit changed();
}

void DailyTimelineController::setCategories(std::optional<EffectiveCategories> categories) {
    m_categories = std::move(categories);
    emit changed();
}

bool DailyTimelineController::scroll(double x, double width, double dx, double dy) {
    if (width <= 0)
        return false;
    const double anchor = std::clamp(x / width, 0.0, 1.0);
    const TimelineViewport next = std::abs(dx) > std::abs(dy)
                                      ? m_viewport.panByFraction(dx * 0.002)
                                      : m_viewport.zoomBy(std::exp(dy * 0.005), anchor);
    if (next == m_viewport)
        return false;
    m_viewport = next;
    m_hovered.reset();
    emit changed();
    return true;
}

void DailyTimelineController::hover(double x, double width) {
    if (x < 0 || x > width) {
        exit();
        return;
    }
    const DateTime instant = TimelineHitTest::instantAt(m_date, m_viewport, x, width);
    m_hovering = true;
    m_hoverX = x;
    m_width = width;
    m_hovered =
        TimelineHitTest::blockAt(m_blocks, instant, TimelineHitTest::snapMarginSeconds(m_viewport.span()));
    emit changed();
}

void DailyTimelineController::exit() {
    if (!m_hovering && !m_hovered)
        return;
    m_hovering = false;
    m_hovered.reset();
    emit changed();
}

std::optional<AppSession> DailyTimelineController::tap(double x, double width) const {
    if (x < 0 || x > width || width <= 0)
        return std::nullopt;
    const DateTime instant = TimelineHitTest::instantAt(m_date, m_viewport, x, width);
    const std::optional<size_t> index = TimelineHitTest::sessionAt(
        *m_sessions, instant, TimelineHitTest::snapMarginSeconds(m_viewport.span()));
    if (!index)
        return std::nullopt;
    return (*m_sessions)[*index];
}
