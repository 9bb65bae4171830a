#pragma once

#include "models/app_session.h"
#include "models/date_time.h"
#include "models/task.h"
#include "services/integrations/external_calendar_event.h"
#include "services/theme/app_theme.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The body of the calendar's day and week views: a scrolling 24-hour scale with one column per day,
// the day's timed tasks side by side where they overlap, outside events to their right and the red
// line of the current time in today's column; above it, in the week view, a header row naming the
// days. It draws what it is given and reports taps; it keeps only its scroll position. While a block
// is dragged or resized, new inputs wait until the gesture is over, so the widgets that carry it live
// on; the newest inputs are shown the moment it ends. By the keys a focused block opens on Enter and
// Space, moves a step by Up and Down and a day by Left and Right, and its end moves a step by Shift+Up
// and Shift+Down, through the same callbacks as the drag; it keeps the focus across the rebuild.
class CalendarTimeGrid : public QWidget {
    Q_OBJECT
  public:
    struct Inputs {
        std::vector<DateTime> days;                // local midnights
        QString gridKey;                           // "calendar-day-grid" / "calendar-week-grid"
        DateTime now;                              // taken when the screen was rebuilt
        std::vector<std::vector<Task>> columns;    // per day, the tasks it shows
        std::vector<AppSession> sessions;          // today's
        std::vector<ExternalCalendarEvent> events; // the timed events of the visible days
        std::optional<QString> selectedTaskId;
    };
    struct Callbacks {
        std::function<void(const Task&)> onSelectTask;
        std::function<void(const DateTime&)> onSelectDay;
        // A task dropped from elsewhere: a copy under `newId` at the unsnapped drop time.
        std::function<void(const Task&, const QString& newId, const DateTime& time)> onScheduleCopy;
        std::function<void(const Task&, const DateTime& start)> onMove;
        std::function<void(const Task&, const DateTime& end)> onResize;
        // A block moved by the keys to a day that is not shown: the view goes to that day.
        std::function<void(const DateTime&)> onShowDay;
    };

    explicit CalendarTimeGrid(Callbacks callbacks, QWidget* parent = nullptr);

    void setTheme(const AppTheme& theme);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // Scrolls the present hour into sight once shown (when today is among the days), as a new grid does.
    void scrollToNowLater();
    // Takes the focus as the grid of `day`, which it is about to be given: a day opened by the keys
    // elsewhere is the one the focus is on, and the one heard.
    void takeFocusFor(const DateTime& day);

  protected:
    void showEvent(QShowEvent* event) override;
    // The grid itself holds the focus for a day opened by the keys: a ring around it shows where.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // How far Up and Down move a block, and Shift+Up and Shift+Down its end: the grid's slot.
    static constexpr int kKeyStepMinutes = 15;

  private:
    class HourLabels;
    class DayColumn;
    class TaskBlock;
    class EventBlock;
    class HeaderCell;

    // The keys' move and resize of a block, once the key press has returned (storing rebuilds the grid).
    void moveByKeys(const Task& task, int minutes, int days);
    void resizeByKeys(const Task& task, int minutes);
    // After a rebuild the block that had the focus (found by its task) takes it back.
    void restoreFocus();

    void rebuild();
    // The days shown are the same: each column shows its newest inputs, the focused block staying the
    // very widget it was (so the focus neither moves nor is told again for nothing).
    void refill();
    void placeControlsInTabOrder();
    // What a tap on a block does: selects its task once the release has returned.
    std::function<void(const Task&)> tapHandler();
    // A drag, a resize or a drop is under way: rebuilding now would delete the widgets it runs on.
    void beginGesture();
    // The gesture is over: inputs that came meanwhile are shown once the current event returns.
    void endGesture();
    // The newest inputs' form of a task the user took hold of earlier, at the times the user saw
    // (what a background refresh changed meanwhile is kept); the task itself when it is not shown.
    Task freshest(const Task& held) const;
    QWidget* buildWeekHeader();
    // A task let go over the column `index`: a move of the block being dragged, else a copy.
    void dropOnColumn(int index, const Task& task, const QPoint& imageTopLeft);

    Callbacks m_callbacks;
    Inputs m_inputs;
    AppTheme m_theme;
    QVBoxLayout* m_layout;
    QWidget* m_header = nullptr;
    QWidget* m_headerDivider = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_canvas = nullptr;
    std::vector<DayColumn*> m_columns;
    // What the canvas was built for: other days, another today or another theme build it anew.
    std::vector<DateTime> m_canvasDays;
    DateTime m_canvasToday;
    bool m_themeChanged = true;
    bool m_scrollPending = false;
    int m_gestures = 0;
    bool m_rebuildPending = false;
    bool m_scrollAfterGesture = false;
    // The drag of a block; the offset stays until the next drag starts.
    std::optional<QString> m_draggingTaskId;
    int m_dragDeltaMinutes = 0;
    // The task whose block had the focus when the grid was last rebuilt, until its block takes it back.
    std::optional<QString> m_focusTaskId;
};

// The all-day events of the day view as a wrapping run of chips after the label "all-day".
class CalendarAllDayStrip : public QWidget {
    Q_OBJECT
  public:
    explicit CalendarAllDayStrip(QWidget* parent = nullptr);
    void setTheme(const AppTheme& theme);
    void setEvents(const std::vector<ExternalCalendarEvent>& events);

  private:
    AppTheme m_theme;
    std::vector<ExternalCalendarEvent> m_events;
    QLabel* m_label;
    QWidget* m_chips;
};
