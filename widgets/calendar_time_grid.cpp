/*
 * Draws one or more days as columns of timed task and event blocks under an optional week header,
 * and turns drags, drops, taps and keys on them into callbacks. Data comes in through setInputs,
 * which calls rebuild; that refills the standing columns when the days, today and the theme are
 * unchanged, and otherwise makes the canvas anew. While a gesture counted by beginGesture and
 * endGesture runs, the rebuild waits, so the widget under the pointer is not deleted. Callbacks
 * that may lead to a rebuild are mostly posted to the event loop for the same reason. The all-day
 * strip at the end stands apart and shares just the event colour and title helpers.
 */
#include "widgets/calendar_time_grid.h"

#include "controllers/calendar/calendar_dates.h"
#include "controllers/calendar/calendar_drag_drop.h"
#include "controllers/calendar/task_details.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "services/metrics/chart_data_helper.h"
#include "services/tasks/task_layout_helper.h"
#include "services/theme/color_scheme.h"
#include "ui/theme_applier.h"
#include "utils/us_date_format.h"
#include "widgets/accessible_control.h"
#include "widgets/calendar_accessible.h"
#include "widgets/calendar_task_block.h"
#include "widgets/screen_icon.h"
#include "widgets/task_drag.h"
#include "widgets/time_grid_drag.h"
#include "widgets/time_grid_geometry.h"
#include "widgets/tinted_icon.h"
#include "widgets/wrap_row_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <map>

namespace Grid = TimeGridGeometry;

namespace {

// The scheme's highest surface container (neutral tone 90 when light, 22 when dark), which our
// colour scheme does not carry among its roles.
QColor surfaceContainerHighest(const AppTheme& theme) {
    const bool dark = theme.brightness() == Brightness::dark;
    return ColorScheme::tone(theme.colors.primary, 4, dark ? 22 : 90);
}

// An event whose colour text does not parse takes the neutral surface colour, so it still gets a
// visible block.
QColor eventColor(const ExternalCalendarEvent& event, const AppTheme& theme) {
    return Grid::parseHexColor(event.colorHex).value_or(surfaceContainerHighest(theme));
}

// A missing title and an empty one are treated alike: both give the translated "untitled" text, so
// a block or chip has something to show.
QString eventTitle(const ExternalCalendarEvent& event) {
    if (event.title && !event.title->isEmpty())
        return *event.title;
    return t()->calendar.untitled_event();
}

bool sameDay(const DateTime& a, const DateTime& b) {
    return CalendarDates::isSameDay(a, b);
}

// The grid as assistive technology names it: its day, or its first and last day.
QString spokenDays(const std::vector<DateTime>& days) {
    // No days give an empty reading. With several days just the first and last are named, so the
    // caller must pass them in order.
    if (days.empty())
        return {};
    if (days.size() == 1)
        return CalendarDates::spokenDay(days.front());
    return CalendarDates::spokenDay(days.front()) + QStringLiteral(" \u2013 ") + CalendarDates::spokenDay(days.back());
}

} // namespace

// The 24 hour labels, 60 px apart.
class CalendarTimeGrid::HourLabels : public QWidget {
  public:
    HourLabels(const AppTheme& theme, QWidget* parent) : QWidget(parent), m_theme(theme) {
        setFixedSize(int(Grid::kHourLabelWidth), int(Grid::kDayHeight));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(m_theme.colors.onSurfaceVariant);
        // Each label starts 2 px below its hour line: with 60 px an hour, the one for 9 stands at
        // 9 * 60 + 2 = 542.
        for (int h = 0; h < 24; ++h)
            p.drawText(QRectF(4, h * Grid::kHourHeight + 2, Grid::kHourLabelWidth - 6, 16),
                       Qt::AlignLeft | Qt::AlignTop, Grid::hourLabel(h));
    }

  private:
    AppTheme m_theme;
};

// A read-only event of an outside calendar.
class CalendarTimeGrid::EventBlock : public QWidget {
  public:
    // Colour, title and icon are worked out once here and kept, so a changed event or theme needs
    // a new block; the column's fill makes new ones each time.
    EventBlock(const ExternalCalendarEvent& event, const AppTheme& theme, QWidget* parent)
        : QWidget(parent), m_color(eventColor(event, theme)), m_title(eventTitle(event)),
          m_text(theme.colors.onSurface),
          m_icon(tintedIcon(QStringLiteral("event"), 12, theme.colors.onSurface, devicePixelRatioF())) {
        setObjectName(QStringLiteral("external-event-") + event.id);
        setToolTip(t()->calendar.external_event_tooltip(m_title));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        p.setClipPath(clip);
        p.fillRect(box, withAlpha(m_color, 0.3));
        p.fillRect(QRectF(0, 0, 3, box.height()), m_color);
        p.drawPixmap(QPointF(6, 3), m_icon);
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(m_text);
        // The title starts at 22, right of the icon, and ends 2 px before the edge: a block 100 px
        // wide leaves 76 px for it, and longer titles are elided.
        const int width = int(box.width() - 24);
        p.drawText(QRectF(22, 1, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(m_title, Qt::ElideRight, width));
    }

  private:
    QColor m_color;
    QString m_title;
    QColor m_text;
    QPixmap m_icon;
};

// One day: hour lines, a faint left border, the task and event blocks and, today, the now line.
class CalendarTimeGrid::DayColumn : public QWidget, public TaskDropTarget {
  public:
    DayColumn(int index, DateTime day, const CalendarTimeGrid::Inputs& inputs, const AppTheme& theme,
              std::function<void(const Task&)> onTap, CalendarTimeGrid* grid, QWidget* parent)
        : QWidget(parent), m_index(index), m_grid(grid), m_day(day), m_theme(theme), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("day-column-") + QString::number(index));
        setMinimumHeight(int(Grid::kDayHeight));
        // The first fill finds no old blocks to keep, so it makes every part; later ones reuse the
        // task blocks.
        fill(inputs, nullptr);
    }

    // Shows the newest inputs of the day. A block whose task is still on it stays and shows its task
    // where it now stands (`keep`, the focused one, among them): a screen reader hears only what
    // changed, not every block of the day named again.
    void fill(const CalendarTimeGrid::Inputs& inputs, TaskBlock* keep) {
        // The old blocks are sorted first: those whose task is still on this day go into `kept` by
        // id, the others are deleted at once. What the layout loop below does not take out of
        // `kept` is deleted after it.
        std::map<QString, TaskBlock*> kept;
        const std::vector<Task>& today = inputs.columns[std::size_t(m_index)];
        for (const Placed& placed : m_tasks) {
            const std::optional<QString>& id = placed.block->task().id;
            const bool stays = id && std::any_of(today.begin(), today.end(), [&](const Task& t) { return t.id == id; });
            // One block is kept for an id, so a second block with the same id is dropped. A task
            // without an id cannot be matched with its new self, and its block is made again.
            if (placed.block == keep || (stays && !kept.count(*id)))
                kept[id.value_or(QString())] = placed.block;
            else
                delete placed.block;
        }
        m_tasks.clear();
        // The grip belongs to the selected block's index in m_tasks, which was just cleared, so it
        // goes too and is made again if a selected task is laid out.
        delete m_grip;
        m_grip = nullptr;
        qDeleteAll(m_eventBlocks);
        m_eventBlocks.clear();
        m_events.clear();
        delete m_now;
        m_now = nullptr;
        // Made after the column is shown, a part shows by itself.
        const bool shown = isVisible();
        const auto place = [shown](QWidget* part) {
            if (shown)
                part->show();
        };
        // An event that runs over several days is taken by the column of each day it overlaps.
        for (const ExternalCalendarEvent& event : inputs.events)
            if (event.overlapsDay(m_day))
                m_events.push_back(event);
        const std::vector<Task>& tasks = inputs.columns[std::size_t(m_index)];
        for (const TaskColumnSlot& slot : TaskLayoutHelper::layout(tasks)) {
            // Tracked time is counted within the task's scheduled range, up to `now` for the
            // inputs given. Both times are read without a check, so the layout must return
            // scheduled tasks only.
            const qint64 tracked = ChartDataHelper::trackedSecondsForRange(
                inputs.sessions, *slot.task.scheduledStart, *slot.task.scheduledEnd, inputs.now);
            const bool selected = slot.task.id && slot.task.id == inputs.selectedTaskId;
            const auto stays = slot.task.id ? kept.find(*slot.task.id) : kept.end();
            TaskBlock* block = stays != kept.end() ? stays->second : nullptr;
            if (block) {
                // Taken out of `kept` so that the clean-up after the loop does not delete a block
                // in use.
                kept.erase(stays);
                block->refresh(slot.task, selected, tracked);
            } else {
                block = new TaskBlock(slot.task, selected, tracked, m_theme, m_onTap, m_grid, this);
                place(block);
            }
            // In Qt, raising a widget also moves it to the end of its parent's child list. The tab
            // order is built from that list, so this keeps kept and new blocks in layout order for
            // the Tab key as well.
            block->raise(); // drawn in the order laid out, kept or new
            m_tasks.push_back({slot, block});
            if (selected) {
                addResizeGrip(m_tasks.size() - 1);
                place(m_grip);
            }
        }
        // Blocks that were kept but got no slot in the new layout go here.
        for (const auto& [id, unused] : kept)
            delete unused;
        for (const ExternalCalendarEvent& event : m_events) {
            m_eventBlocks.push_back(new EventBlock(event, m_theme, this));
            place(m_eventBlocks.back());
        }
        if (sameDay(m_day, inputs.now)) {
            // This widget paints nothing: it marks where the now line is and can be found by its
            // name. The column's paintEvent draws the dot and line itself, from m_nowTop, when
            // m_now is set.
            m_now = new QWidget(this);
            m_now->setObjectName(QStringLiteral("calendar-now-indicator"));
            m_now->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_nowTop = Grid::nowMarkerTop(m_day, inputs.now);
            place(m_now);
        }
        // Needed even when the width is unchanged, since no resize event would then place the new
        // parts.
        placeParts();
        update();
    }
    int index() const { return m_index; }
    TaskBlock* blockOf(const QString& taskId) const {
        for (const Placed& placed : m_tasks)
            if (placed.slot.task.id == taskId)
                return placed.block;
        return nullptr;
    }

  protected:
    void resizeEvent(QResizeEvent*) override { placeParts(); }
    // Works out the geometry from the present width, so it runs after each fill and each resize.
    // Tasks are told whether the day has events, because both share the column's width.
    void placeParts() {
        const double w = width();
        const bool hasEvents = !m_events.empty();
        for (const auto& [slot, block] : m_tasks)
            block->setGeometry(Grid::taskBlock(m_day, slot, w, hasEvents).toRect());
        // m_events and m_eventBlocks run in parallel: fill adds one block for each event, in the
        // same order.
        for (std::size_t i = 0; i < m_events.size(); ++i)
            m_eventBlocks[i]->setGeometry(Grid::eventBlock(m_day, m_events[i], w).toRect());
        if (m_now) {
            m_now->setGeometry(0, int(m_nowTop), width(), 8);
            m_now->raise();
        }
        // Comes last because, while the grip is dragged, it replaces the selected block's stored
        // geometry with the one that follows the pointer.
        placeResized();
    }

    // A column takes a task of whatever status; dropOnColumn then decides whether the drop is a
    // move or a new scheduling.
    bool acceptsTask(const Task&) const override { return true; }
    void dropTask(const Task& task, const QPoint& imageTopLeft) override {
        if (m_grid)
            m_grid->dropOnColumn(m_index, task, imageTopLeft);
    }

    // The selected task's end can be dragged with a grip at its bottom edge; the block follows the
    // pointer in 5-minute steps and a label shows the range, and only the release stores it.
    void addResizeGrip(std::size_t placed) {
        // A copy, which the grip's handlers hold by value: the range is measured from the task as
        // it was when the grip was made, even if newer inputs arrive during the drag.
        const Task task = m_tasks[placed].slot.task;
        m_grip =
            new TimeGridResizeGrip(task.id.value_or(QString()),
                                   {.started =
                                        [this] {
                                            // Counted once for a resize: a second start while one
                                            // is running adds nothing, which matches the single
                                            // endGesture on release.
                                            if (m_grid && !m_resizing)
                                                m_grid->beginGesture();
                                            m_resizeDelta = 0;
                                            m_resizing = true;
                                            delete m_resizePill;
                                            // The label starts empty; placeResized fills in the
                                            // range and shows it.
                                            m_resizePill = makeTimePill(QString(), this);
                                            placeResized();
                                        },
                                    .moved =
                                        [this, task](double dy) {
                                            // The delta is measured from the press and replaces
                                            // the last one, so it does not add up from move to
                                            // move.
                                            m_resizeDelta = CalendarDragDrop::resizeDeltaMinutes(task, dy);
                                            placeResized();
                                        },
                                    .released =
                                        [this, task] {
                                            // Must be read before m_resizeDelta is set back to 0
                                            // below, or the new end would be lost.
                                            const std::optional<DateTime> end =
                                                CalendarDragDrop::resizedEnd(task, m_resizeDelta);
                                            // Remembered before the flag is cleared, so that a
                                            // release without a start does not end a gesture that
                                            // someone else began.
                                            const bool wasResizing = m_resizing;
                                            m_resizing = false;
                                            m_resizeDelta = 0;
                                            delete m_resizePill;
                                            // With the flag cleared, this puts the block back to
                                            // its stored end; the new end shows once the stored
                                            // task comes back through the inputs.
                                            placeResized();
                                            if (!m_grid)
                                                return;
                                            // Storing rebuilds the grid, this column among them: after the
                                            // release returns.
                                            if (end)
                                                QTimer::singleShot(0, m_grid, [grid = m_grid, task, end = *end] {
                                                    // Checked again because the grid may be gone by the
                                                    // time the timer runs. The task's newest data is
                                                    // looked up now, not at the press, so an edit made
                                                    // during the drag is not overwritten by the old
                                                    // copy.
                                                    if (grid && grid->m_callbacks.onResize)
                                                        grid->m_callbacks.onResize(grid->freshest(task), end);
                                                });
                                            // The gesture ends here, before the posted store runs,
                                            // so new inputs that the store brings are shown
                                            // without waiting.
                                            if (wasResizing)
                                                m_grid->endGesture();
                                        }},
                                   this);
        // An index, not a pointer: it holds until the next fill, which clears m_tasks and the grip
        // together.
        m_gripIndex = placed;
    }
    // Sets the selected block, its grip and the time label. At rest the block has its stored
    // range; during a resize just the shown end differs: a task from 9:00 to 10:00 with a delta of
    // 15 is drawn to 10:15 while the task itself still ends at 10:00.
    void placeResized() {
        if (!m_grip || m_gripIndex >= m_tasks.size())
            return;
        const auto& [slot, block] = m_tasks[m_gripIndex];
        std::optional<DateTime> shownEnd;
        if (m_resizing)
            shownEnd = slot.task.scheduledEnd->addMinutes(m_resizeDelta);
        const QRectF rect = Grid::taskBlock(m_day, slot, width(), !m_events.empty(), shownEnd);
        block->setGeometry(rect.toRect());
        m_grip->placeAt(rect);
        // The label exists only between start and release, when m_resizing is set too, so shownEnd
        // has a value here.
        if (m_resizePill) {
            auto* label = static_cast<QLabel*>(m_resizePill.data());
            label->setText(CalendarDragDrop::pillText(*slot.task.scheduledStart, *shownEnd, 0));
            label->adjustSize();
            label->move(int(rect.left()), int(rect.top() - CalendarDragDrop::kPillOffset));
            label->show();
            label->raise();
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor line = withAlpha(m_theme.colors.outlineVariant, 0.6);
        p.setPen(line);
        for (int h = 0; h < 24; ++h) {
            // The half pixel centres a 1 px line on a pixel row, so it stays sharp: the line of
            // 9:00 is at 540.5.
            const double y = h * Grid::kHourHeight + 0.5;
            p.drawLine(QPointF(0, y), QPointF(width(), y));
        }
        p.drawLine(QPointF(0.5, 0), QPointF(0.5, height()));
        if (m_now) {
            // A red dot 8 px across, then the line to the right edge, centred on the current minute.
            p.setRenderHint(QPainter::Antialiasing);
            const QColor red(0xE5, 0x39, 0x35);
            p.setPen(Qt::NoPen);
            p.setBrush(red);
            p.drawEllipse(QRectF(0, m_nowTop, 8, 8));
            // The line is 1.5 px thick and starts 3.25 px down, so its middle is at 3.25 + 0.75 =
            // 4, the centre of the 8 px dot.
            p.fillRect(QRectF(8, m_nowTop + 3.25, width() - 8, 1.5), red);
        }
    }

  private:
    // A laid-out task with the widget that shows it. The widget is a child of the column, and fill
    // decides whether it is reused or deleted.
    struct Placed {
        TaskColumnSlot slot;
        TaskBlock* block;
    };
    int m_index;
    // A guarded pointer, since handlers and posted calls may run when the grid is already gone.
    QPointer<CalendarTimeGrid> m_grid;
    DateTime m_day;
    AppTheme m_theme;
    std::function<void(const Task&)> m_onTap;
    std::vector<ExternalCalendarEvent> m_events;
    std::vector<Placed> m_tasks;
    TimeGridResizeGrip* m_grip = nullptr;
    std::size_t m_gripIndex = 0;
    bool m_resizing = false;
    // Minutes added to the stored end during a resize; negative when the block gets shorter, 0 at
    // rest.
    int m_resizeDelta = 0;
    QPointer<QWidget> m_resizePill;
    std::vector<EventBlock*> m_eventBlocks;
    QWidget* m_now = nullptr;
    double m_nowTop = 0;
};

CalendarTimeGrid::CalendarTimeGrid(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)) {
    installCalendarAccessibility();
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    // The canvas takes the viewport's width, so the columns share the room there is; its height is
    // fixed to a whole day, which is what scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: the blocks and days are the stops, and it scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_layout->addWidget(m_scroll, 1);
}

void CalendarTimeGrid::setTheme(const AppTheme& theme) {
    m_theme = theme;
    // Columns and blocks copy the theme when they are made, so a refill would keep the old
    // colours. The flag forces a new canvas, and it stays set if the rebuild has to wait for a
    // gesture.
    m_themeChanged = true;
    if (m_gestures > 0)
        m_rebuildPending = true;
    else
        rebuild();
}

void CalendarTimeGrid::setInputs(Inputs inputs) {
    // Compared by calendar day, and before the new inputs replace the old ones. A mismatch, the
    // first inputs among them, scrolls to the present time; otherwise the user's scroll position
    // is left alone.
    bool daysMatch = inputs.days.size() == m_inputs.days.size();
    for (std::size_t i = 0; daysMatch && i < inputs.days.size(); ++i)
        daysMatch = sameDay(inputs.days[i], m_inputs.days[i]);
    m_inputs = std::move(inputs);
    AccessibleRoles::setReading(this, spokenDays(m_inputs.days));
    // The new data is already stored, so `freshest` finds it during the gesture; just the widgets
    // wait.
    if (m_gestures > 0) {
        m_rebuildPending = true;
        // Kept once set: if the days change and a second update with the same days follows in one
        // gesture, the scroll is still owed.
        m_scrollAfterGesture = m_scrollAfterGesture || !daysMatch;
        return;
    }
    rebuild();
    if (!daysMatch)
        scrollToNowLater();
}

// A count, not a flag, because gestures nest: a block's drag is still running when the drop on a
// column begins its own. Each call needs one endGesture, or the grid stops updating.
void CalendarTimeGrid::beginGesture() {
    ++m_gestures;
}

// The last gesture to end starts the rebuild that was held back, if there is one. An extra call at
// 0 does not push the count below it.
void CalendarTimeGrid::endGesture() {
    if (m_gestures > 0)
        --m_gestures;
    if (m_gestures > 0 || !m_rebuildPending)
        return;
    // Posted, because the caller is often a handler of a block or column that the rebuild deletes.
    // Both conditions are checked again inside: a new gesture may have begun meanwhile, or an
    // earlier posted call may have done the rebuild.
    QTimer::singleShot(0, this, [this] {
        if (m_gestures > 0 || !m_rebuildPending)
            return;
        m_rebuildPending = false;
        rebuild();
        if (std::exchange(m_scrollAfterGesture, false))
            scrollToNowLater();
    });
}

// Gives the newest data of a task with the times it had when the gesture began, because the new
// time was measured from those. A title changed during a drag is thus kept. A task without an id,
// or one no longer in the columns, comes back as it was held.
Task CalendarTimeGrid::freshest(const Task& held) const {
    for (const std::vector<Task>& column : m_inputs.columns)
        for (const Task& task : column)
            if (task.id && task.id == held.id) {
                Task fresh = task;
                fresh.scheduledStart = held.scheduledStart;
                fresh.scheduledEnd = held.scheduledEnd;
                return fresh;
            }
    return held;
}

// Puts the focus on the grid itself, read as this single day. The next setInputs sets the reading
// back to the days shown.
void CalendarTimeGrid::takeFocusFor(const DateTime& day) {
    AccessibleRoles::setReading(this, spokenDays({day}));
    setFocus(Qt::OtherFocusReason);
}

void CalendarTimeGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring's room is made only while it shows.
    m_layout->setContentsMargins(2, 2, 2, 2);
    update();
}

void CalendarTimeGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_layout->setContentsMargins(0, 0, 0, 0);
    update();
}

void CalendarTimeGrid::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_theme.colors.onSurface, 2));
    p.setBrush(Qt::NoBrush);
    // The 2 px pen, drawn 1 px in, fills just the 2 px margin that focusInEvent makes; without
    // that margin the scroll area would cover the ring.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

// Makes up for a scroll asked for while the grid was hidden.
void CalendarTimeGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_scrollPending)
        scrollToNowLater();
}

// Scrolls to the present time if today is among the days shown, and otherwise leaves the position
// as it is. While the grid is hidden the request is just remembered, since the viewport has no
// final height yet.
void CalendarTimeGrid::scrollToNowLater() {
    bool todayShown = false;
    for (const DateTime& day : m_inputs.days)
        todayShown = todayShown || sameDay(day, m_inputs.now);
    if (!todayShown)
        return;
    if (!isVisible()) {
        m_scrollPending = true;
        return;
    }
    m_scrollPending = false;
    // After the next layout pass, when the viewport has its height.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        bar->setValue(int(Grid::scrollToNow(m_inputs.now, m_scroll->viewport()->height(), bar->maximum())));
    });
}

// A day of the week header: its weekday over its number; a tap, Enter or Space opens it.
class CalendarTimeGrid::HeaderCell : public AccessibleControl {
  public:
    HeaderCell(const DateTime& day, std::function<void()> onOpen, const AppTheme& theme, QWidget* parent)
        : AccessibleControl(QAccessible::Button, parent), m_onOpen(std::move(onOpen)), m_ring(theme.colors.onSurface) {
        setAccessibleName(CalendarDates::spokenDay(day));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_label = new QLabel(this);
        m_label->setAlignment(Qt::AlignCenter);
        // The label covers the whole cell, so it lets the mouse through; otherwise the cell would
        // not get the release that opens the day.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(m_label);
    }
    QLabel* label() const { return m_label; }

  protected:
    void activate() override { m_onOpen(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the cell opens nothing, so a press can be taken back by moving away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            activate();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), m_ring, 6);
    }

  private:
    std::function<void()> m_onOpen;
    QColor m_ring;
    QLabel* m_label;
};

QWidget* CalendarTimeGrid::buildWeekHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    // The side margins match the hour labels on the left and the scroll bar on the right, so that
    // the cells, which share the width equally, stand above their day columns.
    row->setContentsMargins(int(Grid::kHourLabelWidth), 4, m_scroll->verticalScrollBar()->sizeHint().width(),
                            4);
    row->setSpacing(0);
    for (std::size_t i = 0; i < m_inputs.days.size(); ++i) {
        const DateTime day = m_inputs.days[i];
        const bool today = sameDay(day, m_inputs.now);
        // Opening the day rebuilds the header, the tapped cell among them: after the release.
        auto* cell = new HeaderCell(
            day,
            [this, day] {
                // The day is captured by value, because m_inputs may hold other days when the call
                // runs.
                QTimer::singleShot(0, this, [this, day] {
                    if (m_callbacks.onSelectDay)
                        m_callbacks.onSelectDay(day);
                });
            },
            m_theme, header);
        cell->setObjectName(QStringLiteral("week-day-header-") + QString::number(i));
        cell->setCursor(Qt::PointingHandCursor);
        const QString number = QString::number(day.day());
        // Today's number gets a filled background in the primary colour; the other days show the
        // plain number.
        const QString circle =
            today ? QStringLiteral(
                        "<span style='background:%1;color:%2;border-radius:10px;'>&nbsp;%3&nbsp;</span>")
                        .arg(m_theme.colors.primary.name(), m_theme.colors.onPrimary.name(), number)
                  : number;
        cell->label()->setText(
            QStringLiteral(
                "<div style='font-size:11px;color:%1'>%2</div><div style='font-size:14px;'>%3</div>")
                .arg(m_theme.colors.onSurfaceVariant.name(), formatUsDate(day, QStringLiteral("ddd")),
                     circle));
        row->addWidget(cell, 1);
    }
    return header;
}

void CalendarTimeGrid::rebuild() {
    // The canvas can stay only if what is fixed at its making still holds: the theme, the days and
    // which day is today. Past midnight the header must mark another cell, so that needs a new
    // canvas. The size checks also guard the refill, which reads one column of tasks for each day.
    bool sameCanvas = m_canvas && !m_themeChanged && m_canvasDays.size() == m_inputs.days.size() &&
                      sameDay(m_canvasToday, m_inputs.now) && m_columns.size() == m_inputs.days.size() &&
                      m_inputs.columns.size() >= m_inputs.days.size();
    for (std::size_t i = 0; sameCanvas && i < m_inputs.days.size(); ++i)
        sameCanvas = sameDay(m_canvasDays[i], m_inputs.days[i]);
    if (sameCanvas)
        return refill();
    // Read before the canvas is replaced and set again at the end, so the view does not jump.
    const int offset = m_scroll->verticalScrollBar()->value();
    // A focused block hands the focus straight to its new self; anything else focused here hands it to
    // the grid until the block it was takes it back.
    QWidget* focused = window()->focusWidget();
    std::optional<QString> focusedBlock;
    if (focused && isAncestorOf(focused) && focused != this) {
        const QString name = focused->objectName();
        if (m_canvas && m_canvas->isAncestorOf(focused) && name.startsWith(QStringLiteral("scheduled-task-")))
            focusedBlock = name.mid(QStringLiteral("scheduled-task-").size());
        else
            setFocus(Qt::OtherFocusReason);
    }
    // Deleted directly, together with its cells, which is why a cell posts its callback instead of
    // calling it from the release.
    delete m_header;
    m_header = nullptr;
    delete m_headerDivider;
    m_headerDivider = nullptr;
    // A single day has no header; m_header then stays null, and the tab order skips it.
    if (m_inputs.days.size() > 1) {
        m_header = buildWeekHeader();
        m_layout->insertWidget(0, m_header);
        m_headerDivider = new QWidget(this);
        m_headerDivider->setFixedHeight(1);
        m_headerDivider->setAutoFillBackground(true);
        m_headerDivider->setStyleSheet(QStringLiteral("background:%1;").arg(m_theme.dividerColor.name()));
        m_layout->insertWidget(1, m_headerDivider);
    }
    m_scroll->setObjectName(m_inputs.gridKey);
    // Made in its place: a canvas made elsewhere is restyled, every block of it, as it moves in.
    auto* canvas = new QWidget(m_scroll->viewport());
    canvas->setFixedHeight(int(Grid::kDayHeight));
    auto* row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new HourLabels(m_theme, canvas));
    m_columns.clear();
    // Stops at the shorter of the two lists, because a column reads its tasks by its index as soon
    // as it is made.
    for (std::size_t i = 0; i < m_inputs.days.size() && i < m_inputs.columns.size(); ++i) {
        m_columns.push_back(new DayColumn(int(i), m_inputs.days[i], m_inputs, m_theme, tapHandler(), this, canvas));
        row->addWidget(m_columns.back(), 1);
    }
    // Done while the old canvas still exists, so the focus goes from the old block to the new one
    // without falling to some other widget in between. If the task has no block now, the grid
    // holds the focus and remembers the id.
    if (focusedBlock) {
        if (QWidget* block = canvas->findChild<QWidget*>(QStringLiteral("scheduled-task-") + *focusedBlock)) {
            block->setFocus(Qt::OtherFocusReason);
        } else {
            m_focusTaskId = focusedBlock;
            setFocus(Qt::OtherFocusReason);
        }
    }
    // The scroll area deletes its former widget here, with the old columns and blocks, so no
    // pointer into the old canvas may be used after this.
    m_scroll->setWidget(canvas);
    m_canvas = canvas;
    // What this canvas was made for; the next rebuild compares the new inputs with it.
    m_canvasDays = m_inputs.days;
    m_canvasToday = m_inputs.now;
    m_themeChanged = false;
    placeControlsInTabOrder();
    m_scroll->verticalScrollBar()->setValue(offset);
    restoreFocus();
}

// Updates the standing columns without a new canvas. The column that now has the focused task is
// filled first, so that the focus has somewhere to go before the old block is deleted. It relies
// on the checks in rebuild for the number of columns.
void CalendarTimeGrid::refill() {
    const int offset = m_scroll->verticalScrollBar()->value();
    QWidget* focused = window()->focusWidget();
    DayColumn* source = nullptr;
    TaskBlock* block = nullptr;
    // `block` is set only if the focus is on a task block; with the focus on another part, or
    // elsewhere, it stays null and no focus is moved.
    for (DayColumn* column : m_columns)
        if (focused && column->isAncestorOf(focused) && (block = dynamic_cast<TaskBlock*>(focused)))
            source = column;
    const std::optional<QString> id = block ? block->task().id : std::nullopt;
    DayColumn* target = nullptr;
    // Finds the column that has the task in the new inputs, which may be another one than the
    // block stands in.
    for (std::size_t i = 0; id && i < m_columns.size(); ++i)
        for (const Task& task : m_inputs.columns[i])
            if (task.id == id)
                target = m_columns[i];
    if (block && !target) {
        // Its task left the days shown: the grid holds the focus until the block is back.
        m_focusTaskId = id;
        setFocus(Qt::OtherFocusReason);
    }
    if (target) {
        // On the same day the block itself is handed over to be kept, and so keeps the focus.
        // Otherwise this fill makes a block in the new column while the old one still stands in
        // its own.
        target->fill(m_inputs, target == source ? block : nullptr);
        // Moved to another day: its new self takes the focus before the old one goes.
        if (target != source)
            if (TaskBlock* moved = target->blockOf(*id))
                moved->setFocus(Qt::OtherFocusReason);
    }
    // The column the task left is filled here, which deletes the old block after the focus has
    // moved on.
    for (DayColumn* column : m_columns)
        if (column != target)
            column->fill(m_inputs, nullptr);
    m_canvasToday = m_inputs.now;
    placeControlsInTabOrder();
    m_scroll->verticalScrollBar()->setValue(offset);
    restoreFocus();
}

// One handler for mouse and keys alike, given to the columns for their blocks. The task is copied
// into the posted call, since the block that owns it may be deleted before the call runs.
std::function<void(const Task&)> CalendarTimeGrid::tapHandler() {
    return [this](const Task& task) {
        // Selecting rebuilds the grid, the tapped block among them: after the release returns.
        QTimer::singleShot(0, this, [this, task] {
            if (m_callbacks.onSelectTask)
                m_callbacks.onSelectTask(task);
        });
    };
}

void CalendarTimeGrid::placeControlsInTabOrder() {
    // In screen order after the grid's place: the header's days, then the blocks of each day from the
    // morning on (widgets made anew would otherwise come last in the window).
    QList<QWidget*> controls;
    // Children are found in the order of their parent's child list: the columns from left to
    // right, and within a column the blocks in the order that fill raised them.
    for (QWidget* part : {m_header, m_canvas})
        if (part)
            for (AccessibleControl* control : part->findChildren<AccessibleControl*>())
                controls << control;
    placeInTabOrderAfter(m_scroll, controls);
}

// Handles a drop on a day in two ways: the grid's own dragged block is moved, another task is
// scheduled as a copy with a new id. The index is checked against the present days, which may have
// changed during the drag.
void CalendarTimeGrid::dropOnColumn(int index, const Task& task, const QPoint& imageTopLeft) {
    if (index < 0 || std::size_t(index) >= m_inputs.days.size())
        return;
    const DateTime day = m_inputs.days[std::size_t(index)];
    // Storing rebuilds the grid at once; the column that takes the drop lives until the drop is over.
    beginGesture();
    // Ends the gesture on each of the ways out below, the early returns too.
    const auto over = qScopeGuard([this] { endGesture(); });
    // The id is set when a block's drag starts and cleared when it ends, so the drop has to arrive
    // before the drag's end. The move uses the snapped minutes of the drag, not the drop point: a
    // 9:00 block dragged 30 minutes down onto the next day's column asks for 9:30 there.
    if (task.scheduledStart && task.id && task.id == m_draggingTaskId) {
        const Task moved = CalendarDragDrop::movedTask(task, day, m_dragDeltaMinutes);
        if (m_callbacks.onMove)
            m_callbacks.onMove(freshest(task), *moved.scheduledStart);
        return;
    }
    // The column's top is minute 0 of its day, wherever the grid is scrolled.
    QWidget* column =
        m_canvas ? m_canvas->findChild<QWidget*>(QStringLiteral("day-column-") + QString::number(index))
                 : nullptr;
    if (!column)
        return;
    // The top edge of the dragged image, not the pointer, gives the start time. The image's
    // position is in screen coordinates, and mapping it into the column takes the scrolling into
    // account.
    const double y = column->mapFromGlobal(QPointF(imageTopLeft)).y();
    // The id is made here and handed to the callback along with the task, whose own id stays as it
    // is.
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_callbacks.onScheduleCopy)
        m_callbacks.onScheduleCopy(task, newId, CalendarDragDrop::dropTime(day, y));
}

// Moves by minutes for Up and Down or by days for Left and Right; the block's key handler passes 0
// for the other. The task must have a start, which that handler checks first.
void CalendarTimeGrid::moveByKeys(const Task& task, int minutes, int days) {
    const DateTime day = CalendarDates::dayStart(*task.scheduledStart).addDays(days);
    const Task moved = CalendarDragDrop::movedTask(task, day, minutes);
    // A move that ends where it began stores nothing and causes no rebuild.
    if (moved.scheduledStart == task.scheduledStart)
        return;
    const DateTime start = *moved.scheduledStart;
    // Posted, since storing may delete the block whose key event is still being handled.
    QTimer::singleShot(0, this, [this, task, start] {
        // The grid shows the move once, where it went: not the day without the block on the way.
        beginGesture();
        if (m_callbacks.onMove)
            m_callbacks.onMove(freshest(task), start);
        // Checked after the move is stored, against the days shown by then. A task moved out of
        // view, say left from the first day shown, has its new day opened.
        bool shown = false;
        for (const DateTime& visible : m_inputs.days)
            shown = shown || sameDay(visible, start);
        // The block keeps the focus where it went.
        if (!shown && m_callbacks.onShowDay)
            m_callbacks.onShowDay(CalendarDates::dayStart(start));
        // Storing and changing the day may each bring new inputs; both were held back, and one
        // rebuild now shows the result.
        endGesture();
    });
}

// The minutes are passed where a drag passes pixels. That works because an hour is 60 px high, so
// one pixel is one minute, and keys follow the same limits as the grip.
void CalendarTimeGrid::resizeByKeys(const Task& task, int minutes) {
    const std::optional<DateTime> end =
        CalendarDragDrop::resizedEnd(task, CalendarDragDrop::resizeDeltaMinutes(task, minutes));
    // No end means there is nothing to store, as with a release of the grip.
    if (!end)
        return;
    QTimer::singleShot(0, this, [this, task, end = *end] {
        if (m_callbacks.onResize)
            m_callbacks.onResize(freshest(task), end);
    });
}

void CalendarTimeGrid::restoreFocus() {
    // Only while the focus waits on the grid itself: one the user took elsewhere stays there.
    if (!m_focusTaskId || !m_canvas || window()->focusWidget() != this)
        return;
    // If the block is not there yet, the id is kept and the next rebuild or refill tries again.
    if (QWidget* block = m_canvas->findChild<QWidget*>(QStringLiteral("scheduled-task-") + *m_focusTaskId)) {
        m_focusTaskId.reset();
        block->setFocus(Qt::OtherFocusReason);
    }
}

// --- all-day strip ---

CalendarAllDayStrip::CalendarAllDayStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("calendar-all-day-strip"));
    // The label, then the chips as a run that wraps onto further lines.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    m_label = new QLabel(this);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_chips = new QWidget(this);
    // Becomes the layout of m_chips, from which setEvents later takes the old chips and to which
    // it adds the new ones.
    new WrapRowLayout(m_chips, 6, 4);
    row->addWidget(m_chips, 1);
    setMinimumHeight(30);
}

// The colours are written into the chips' text and style sheets, so a new theme means making the
// chips again from the stored events.
void CalendarAllDayStrip::setTheme(const AppTheme& theme) {
    m_theme = theme;
    setEvents(m_events);
}

void CalendarAllDayStrip::setEvents(const std::vector<ExternalCalendarEvent>& events) {
    m_events = events;
    QLayout* chips = m_chips->layout();
    // takeAt hands over the layout item but leaves its widget as a child of m_chips, so both are
    // deleted; without the first the old chips would stay on screen.
    while (QLayoutItem* item = chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Set on each call rather than in the constructor, so the label follows the language and theme
    // in use at that time.
    m_label->setText(t()->calendar.all_day());
    m_label->setStyleSheet(
        QStringLiteral("font-size:11px;color:%1;padding-top:2px;").arg(m_theme.colors.onSurfaceVariant.name()));
    for (const ExternalCalendarEvent& event : m_events) {
        const QColor color = eventColor(event, m_theme);
        auto* chip = new QLabel(m_chips);
        chip->setObjectName(QStringLiteral("all-day-event-") + event.id);
        // The chip is rich text because of its coloured dot, so the title is escaped: one such as
        // "a < b" is shown as written. Both values go into a single arg call, so a "%1" inside a
        // title is not replaced.
        chip->setText(QStringLiteral("<span style='color:%1'>\u25CF</span> %2")
                          .arg(color.name(), eventTitle(event).toHtmlEscaped()));
        chip->setStyleSheet(QStringLiteral("font-size:11px;border-radius:8px;padding:1px 8px;background:%1;")
                                .arg(cssColor(withAlpha(color, 0.3))));
        chips->addWidget(chip);
    }
}
