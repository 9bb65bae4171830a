#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/task.h"
#include "models/timeline_viewport.h"
#include "services/metrics/session_block.h"
#include "services/tracking/effective_categories.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

// Where the pointer is on the timeline, apart from any widget. `x` is in the chart area's coordinates
// and `width` is its width; a minute of the view is measured in elapsed time from the local midnight of
// the day, as the bars are drawn, so a hit lands on what is drawn under the pointer also on a day
// whose clock changes.
namespace TimelineHitTest {

// Local midnight of `date`'s day plus the whole minute under `x`.
DateTime instantAt(const DateTime& date, const TimelineViewport& viewport, double x, double width);
// How far outside a block or a session start the pointer still hits it: max(30, round(span / 1440 × 600)).
qint64 snapMarginSeconds(double span);
// The first block, by start, with start − margin < instant < end + margin.
std::optional<size_t> blockAt(const std::vector<SessionBlock>& blocks, const DateTime& instant,
                              qint64 marginSeconds);
// The first session (in list order, with at least one second) that runs across the instant; else the
// one whose start is nearest, within the margin (ties: the earlier in the list).
std::optional<size_t> sessionAt(const std::vector<AppSession>& sessions, const DateTime& instant,
                                qint64 marginSeconds);

} // namespace TimelineHitTest

// The daily timeline's state and input handling: the visible part of the day (zoom and pan by the
// scroll wheel), the hover line, the block under the pointer and the session a click opens. The widget
// forwards its pointer events and paints what this holds; the viewport survives new data.
class DailyTimelineController : public QObject {
    Q_OBJECT
  public:
    explicit DailyTimelineController(QObject* parent = nullptr);

    // The day's sessions (any order), the day shown and its tasks; the blocks are derived from them.
    void setData(std::shared_ptr<const std::vector<AppSession>> sessions, DateTime date,
                 std::vector<Task> tasks);
    // The effective categories; none while they load or after they failed.
    void setCategories(std::optional<EffectiveCategories> categories);

    // Shared with the painter: a new list is a new object, which repaints.
    const std::shared_ptr<const std::vector<AppSession>>& sessions() const { return m_sessions; }
    const DateTime& date() const { return m_date; }
    const std::vector<SessionBlock>& blocks() const { return m_blocks; }
    // The blocks that belong to a scheduled task, by start.
    const std::shared_ptr<const std::vector<SessionBlock>>& taskBlocks() const { return m_taskBlocks; }
    const EffectiveCategories* categories() const { return m_categories ? &*m_categories : nullptr; }

    const TimelineViewport& viewport() const { return m_viewport; }
    bool isHovering() const { return m_hovering; }
    double hoverX() const { return m_hoverX; }
    // The block under the pointer: its tooltip is shown while there is one.
    const SessionBlock* hoveredBlock() const { return m_hovered ? &m_blocks[*m_hovered] : nullptr; }

    // A wheel step at `x`: a mostly horizontal one (|dx| > |dy|) pans by dx × 0.002 of the span, any
    // other zooms by e^(dy × 0.005) around the pointer. Answers whether the view changed; when it did,
    // the hovered block is dropped (the hover line stays).
    bool scroll(double x, double width, double dx, double dy);
    void hover(double x, double width);
    void exit();
    // The session a click at `x` opens; none in an empty stretch.
    std::optional<AppSession> tap(double x, double width) const;

    // The keyboard's session, an index into sessions(). While the keyboard is on the chart its block is
    // shown as the hovered one (highlight and tooltip) and the view follows it.
    std::optional<size_t> currentSession() const { return m_current; }
    // The sessions that are drawn (at least one second), by start: the order the arrows follow.
    std::vector<size_t> drawnOrder() const;
    // Moves the keyboard's session `step` places by start; from none, to the first session in view (else
    // the first of the day). Answers false when there is no session to move to.
    bool moveCurrent(int step, double width);
    // Makes `index` (in drawnOrder()) the keyboard's session.
    void setCurrent(size_t drawnIndex, double width);
    // The keyboard left the chart: its block is no longer shown; the session is kept for its return.
    void releaseKeyboard();
    // One wheel notch of zoom from the keyboard: in for +1, out for -1, around the keyboard's session
    // (else the middle of the view). Answers whether the view changed.
    bool zoomStep(int direction, double width);

  signals:
    // Anything drawn changed.
    void changed();

  private:
    // The minutes of a session's start and end on the day.
    std::pair<double, double> minutesOf(const AppSession& session) const;
    // Shows the keyboard's session: its block hovered, the tooltip under it, the view moved to hold it.
    void showCurrent(double width);

    std::shared_ptr<const std::vector<AppSession>> m_sessions =
        std::make_shared<const std::vector<AppSession>>();
    DateTime m_date;
    std::vector<Task> m_tasks;
    std::vector<SessionBlock> m_blocks;
    std::shared_ptr<const std::vector<SessionBlock>> m_taskBlocks =
        std::make_shared<const std::vector<SessionBlock>>();
    std::optional<EffectiveCategories> m_categories;
    TimelineViewport m_viewport;
    bool m_hovering = false;
    double m_hoverX = 0;
    std::optional<size_t> m_hovered;
    std::optional<size_t> m_current;
    std::optional<AppSession> m_currentSession; // found again by identity in new data
    bool m_keyboard = false; // the keyboard's session is shown
    double m_width = 0; // of the chart area at the last pointer move
};
