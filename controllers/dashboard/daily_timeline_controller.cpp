/*
 * Keeps the state behind the daily timeline: the visible stretch of the day, the block under the
 * pointer and the session chosen by keyboard. Pixel positions become instants through the
 * viewport, and the hit tests match those against blocks for hovering and against single sessions
 * for tapping. Pointer and keyboard share the hovered block and its x position, so showCurrent()
 * restores the keyboard's block when the pointer leaves or the view changes. The stored indices
 * refer to the current session and block lists and are worked out again whenever setData()
 * replaces them.
 */
#include "controllers/dashboard/daily_timeline_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace TimelineHitTest {

DateTime instantAt(const DateTime& date, const TimelineViewport& viewport, double x, double width) {
    // With a view starting at minute 480 and spanning 240, x = 300 in a width of 1200 gives 480 +
    // 0.25 * 240 = 540, which is 09:00. A width of zero yields the left edge. Fractions of a
    // minute are cut off.
    const double minute = viewport.start() + (width > 0 ? x / width : 0) * viewport.span();
    return date.localMidnight().addMinutes(qint64(std::trunc(minute)));
}

qint64 snapMarginSeconds(double span) {
    // Ten minutes for the whole day, shrinking with the view: a span of 144 minutes gives 60
    // seconds, and one of 60 minutes would give 25 but is held at 30.
    return std::max<qint64>(30, std::llround(span / 1440.0 * 600.0));
}

std::optional<size_t> blockAt(const std::vector<SessionBlock>& blocks, const DateTime& instant,
                              qint64 marginSeconds) {
    // With a margin of 600 seconds, a block from 09:00 to 09:30 answers between 08:50 and 09:40,
    // both excluded. Where widened blocks overlap, the first in the list wins.
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].start.addSeconds(-marginSeconds) < instant &&
            instant < blocks[i].end.addSeconds(marginSeconds))
            return i;
    return std::nullopt;
}

std::optional<size_t> sessionAt(const std::vector<AppSession>& sessions, const DateTime& instant,
                                qint64 marginSeconds) {
    // First pass: a session that really contains the instant wins over a near one, whatever the
    // margin. Sessions without a duration or shorter than a second are passed over in both loops.
    for (size_t i = 0; i < sessions.size(); ++i) {
        const AppSession& s = sessions[i];
        if (s.durationSeconds.value_or(0) < 1)
            continue;
        const DateTime start = SessionBlock::toNominalLocal(s.startTime);
        const DateTime end = SessionBlock::toNominalLocal(s.effectiveEnd());
        if (start < instant && instant < end)
            return i;
    }
    // Second pass: the nearest start within the margin, and the earlier entry on a tie. An instant
    // exactly on a start ends up here with distance 0, because the first pass excludes the edges.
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

namespace {

bool sameSession(const AppSession& a, const AppSession& b) {
    // The start and application also match sessions whose ids are absent or differ.
    return (a.id && a.id == b.id) || (a.startTime == b.startTime && a.appName == b.appName);
}

// One notch of the wheel, in the chart's scroll steps.
constexpr double kNotch = 100;

} // namespace

DailyTimelineController::DailyTimelineController(QObject* parent) : QObject(parent) {}

void DailyTimelineController::setData(std::shared_ptr<const std::vector<AppSession>> sessions, DateTime date,
                                      std::vector<Task> tasks) {
    // A null list becomes an empty one, so the other methods can dereference m_sessions without a
    // test.
    m_sessions = sessions ? std::move(sessions) : std::make_shared<const std::vector<AppSession>>();
    m_date = date;
    m_tasks = std::move(tasks);
    m_blocks = SessionBlock::groupWithTasks(*m_sessions, m_tasks);
    // A fresh vector each time: whoever still holds the previous pointer keeps an unchanged list.
    auto taskBlocks = std::make_shared<std::vector<SessionBlock>>();
    for (const SessionBlock& block : m_blocks)
        if (block.task)
            taskBlocks->push_back(block);
    m_taskBlocks = std::move(taskBlocks);
    // The keyboard stays on the same session when it is still there.
    if (m_current) {
        // The old index means nothing in the new list, so the session is searched for by its kept
        // copy. One that has shrunk below a second counts as gone.
        const std::optional<AppSession> before = m_currentSession;
        m_current.reset();
        for (size_t i = 0; before && i < m_sessions->size(); ++i)
            if (sameSession((*m_sessions)[i], *before) && (*m_sessions)[i].durationSeconds.value_or(0) >= 1)
                m_current = i;
        if (!m_current)
            m_keyboard = false;
    }
    // The block under a resting pointer is looked up again in the new blocks.
    m_hovered.reset();
    // The keyboard's session goes before a resting pointer.
    if (m_keyboard)
        showCurrent(m_width);
    else if (m_hovering)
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
    // The stronger direction decides, and a tie zooms. A dx of 50 pans by 0.1 of the view; a dy of
    // 100 zooms by about 1.65 and one of -100 by its inverse, so the two undo each other unless a
    // limit of the viewport steps in.
    const TimelineViewport next = std::abs(dx) > std::abs(dy)
                                      ? m_viewport.panByFraction(dx * 0.002)
                                      : m_viewport.zoomBy(std::exp(dy * 0.005), anchor);
    if (next == m_viewport)
        return false;
    m_viewport = next;
    // Another block may lie under the pointer now; the next hover() looks it up.
    m_hovered.reset();
    if (m_keyboard)
        showCurrent(width);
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
    // Nothing to take back, so no signal either.
    if (!m_hovering && !m_hovered)
        return;
    m_hovering = false;
    m_hovered.reset();
    if (m_keyboard)
        showCurrent(m_width);
    emit changed();
}

// Looks among the sessions, not the blocks, and returns a copy. The controller's state is left as
// it was.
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

// The positions in m_sessions of the sessions long enough to be drawn, by local start time. Equal
// starts keep their order in the list, so stepping through them is repeatable.
std::vector<size_t> DailyTimelineController::drawnOrder() const {
    std::vector<size_t> order;
    for (size_t i = 0; i < m_sessions->size(); ++i)
        if ((*m_sessions)[i].durationSeconds.value_or(0) >= 1)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return SessionBlock::toNominalLocal((*m_sessions)[a].startTime) <
               SessionBlock::toNominalLocal((*m_sessions)[b].startTime);
    });
    return order;
}

std::pair<double, double> DailyTimelineController::minutesOf(const AppSession& session) const {
    const DateTime midnight = m_date.localMidnight();
    const auto minute = [&](const DateTime& time) {
        // Held within the day: a session begun before midnight starts at 0, and one running past
        // the next midnight ends at 1440. 09:30 gives 570.
        return std::clamp(double(midnight.secondsTo(SessionBlock::toNominalLocal(time))) / 60.0, 0.0, 1440.0);
    };
    return {minute(session.startTime), minute(session.effectiveEnd())};
}

bool DailyTimelineController::moveCurrent(int step, double width) {
    const std::vector<size_t> order = drawnOrder();
    if (order.empty())
        return false;
    size_t next = 0;
    // m_current is an index into m_sessions, while steps are counted in drawn order, so its place
    // there is found first.
    const auto at = m_current ? std::find(order.begin(), order.end(), *m_current) : order.end();
    if (at == order.end()) {
        // From nowhere: the first session the view shows, else the first of the day.
        for (size_t i = 0; i < order.size(); ++i) {
            const auto [start, end] = minutesOf((*m_sessions)[order[i]]);
            if (end >= m_viewport.start() && start <= m_viewport.start() + m_viewport.span()) {
                next = i;
                break;
            }
        }
    } else {
        const qint64 moved = qint64(at - order.begin()) + step;
        if (moved < 0 || moved >= qint64(order.size())) {
            // At either end there is no move, but a session whose keyboard mark was released is
            // shown again.
            if (!m_keyboard)
                setCurrent(size_t(at - order.begin()), width);
            return false;
        }
        next = size_t(moved);
    }
    setCurrent(next, width);
    return true;
}

// Takes a position in drawnOrder(), not an index into m_sessions; one past the end is ignored.
void DailyTimelineController::setCurrent(size_t drawnIndex, double width) {
    const std::vector<size_t> order = drawnOrder();
    if (drawnIndex >= order.size())
        return;
    m_current = order[drawnIndex];
    m_currentSession = (*m_sessions)[*m_current];
    m_keyboard = true;
    const auto [start, end] = minutesOf(*m_currentSession);
    // The view moves only when the session is not wholly in it, to centre it.
    if (start < m_viewport.start() || end > m_viewport.start() + m_viewport.span())
        m_viewport = TimelineViewport((start + end) / 2 - m_viewport.span() / 2, m_viewport.span());
    showCurrent(width);
    emit changed();
}

void DailyTimelineController::showCurrent(double width) {
    m_width = width;
    if (!m_current) {
        m_hovered.reset();
        return;
    }
    const AppSession& session = (*m_sessions)[*m_current];
    const auto [start, end] = minutesOf(session);
    // The middle of the session as a pixel: minutes 540 to 600 in a view of 480 to 720 and a width
    // of 1200 give 90 / 240 * 1200 = 450. It is held within the chart when the middle is out of
    // view.
    m_hoverX = width > 0 ? std::clamp(((start + end) / 2 - m_viewport.start()) / m_viewport.span() * width, 0.0,
                                      width)
                         : 0;
    m_hovered.reset();
    // The block is found by the session it holds, not by position, since a neighbour's snap margin
    // could claim the same spot.
    for (size_t i = 0; i < m_blocks.size() && !m_hovered; ++i)
        for (const AppSession& held : m_blocks[i].sessions)
            if (sameSession(held, session)) {
                m_hovered = i;
                break;
            }
}

void DailyTimelineController::releaseKeyboard() {
    if (!m_keyboard)
        return;
    // m_current stays, so the next moveCurrent() goes on from the same session.
    m_keyboard = false;
    if (!m_hovering)
        m_hovered.reset();
    emit changed();
}

bool DailyTimelineController::zoomStep(int direction, double width) {
    if (width <= 0)
        return false;
    double anchor = 0.5;
    if (m_current) {
        const auto [start, end] = minutesOf((*m_sessions)[*m_current]);
        // The zoom centres on the middle of the current session, or on the middle of the view when
        // there is none. scroll() divides the width out again, so it receives a pixel position.
        anchor = std::clamp(((start + end) / 2 - m_viewport.start()) / m_viewport.span(), 0.0, 1.0);
    }
    // The same step as one wheel notch: toward the user (down) zooms out.
    return scroll(anchor * width, width, 0, direction > 0 ? -kNotch : kNotch);
}
