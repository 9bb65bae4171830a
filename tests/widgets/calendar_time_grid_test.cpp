/*
 * Sends mouse events straight to the blocks and grips of a one-day time grid and checks the times
 * it reports. GridWindow sets up the grid with a single task from 9:00 to 10:00 and records moves,
 * resizes and copies in separate lists, so a test can also see that the wrong callback stayed
 * silent. One pixel stands for one minute throughout, which is why the pixel offsets reappear as
 * minutes in the expected values.
 */
#include "widgets/calendar_time_grid.h"

#include "fakes/qstring_printer.h"
#include "services/theme/theme_service.h"
#include "widgets/task_drag.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace calendar_time_grid_test {

namespace {

// Midnight, so minutes added to it are minutes of the day: 540 is 9:00.
const DateTime kDay = DateTime::local(2026, 3, 2);

Task timed(const char* id, DateTime start, DateTime end) {
    Task t({});
    t.id = QString::fromLatin1(id);
    t.title = QString::fromLatin1(id);
    t.status = QStringLiteral("scheduled");
    t.scheduledStart = start;
    t.scheduledEnd = end;
    return t;
}

// `button` is the one that changed, so none for a move, and `held` are those down after the event,
// so none on release. The local position is worked out from the global one for each event, because
// the widget may have moved or grown since the last.
void send(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses on `widget` at `from`, moves by `dy` in steps and lets go there.
void dragBy(QWidget* widget, QPoint from, int dy) {
    send(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A `dy` of 37 gives moves to 9, 18, 27 and 37; with 0 each move stays on the point of the
    // press.
    for (int step = 1; step <= 4; ++step)
        send(widget, QEvent::MouseMove, from + QPoint(0, dy * step / 4), Qt::NoButton, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, from + QPoint(0, dy), Qt::LeftButton, Qt::NoButton);
}

// A one-day grid in a shown window, recording what it hands back.
struct GridWindow {
    QWidget window;
    CalendarTimeGrid* grid;
    std::vector<std::pair<QString, DateTime>> moves, resizes, copies;
    int rebuilds = 0;

    // The callbacks keep `this`, so a GridWindow must stay where it was built. The grid is a child
    // of `window`, which deletes it.
    GridWindow() {
        grid = new CalendarTimeGrid(
            {.onSelectTask = {},
             .onSelectDay = {},
             .onScheduleCopy = [this](const Task& t, const QString&,
                                      const DateTime& time) { copies.emplace_back(*t.id, time); },
             .onMove = [this](const Task& t, const DateTime& start) { moves.emplace_back(*t.id, start); },
             .onResize = [this](const Task& t, const DateTime& end) { resizes.emplace_back(*t.id, end); },
             .onShowDay = {}},
            &window);
        grid->setTheme(ThemeService::buildTheme(DesktopThemePlatform::linux, Brightness::light));
        CalendarTimeGrid::Inputs inputs;
        inputs.days = {kDay};
        inputs.gridKey = QStringLiteral("calendar-day-grid");
        // Three days after the day shown, so the current time does not fall into the column.
        inputs.now = DateTime::local(2026, 3, 5, 12);
        inputs.columns = {{timed("a", kDay.addMinutes(540), kDay.addMinutes(600))}};
        inputs.selectedTaskId = QStringLiteral("a");
        grid->setInputs(inputs);
        window.resize(500, 900);
        grid->resize(500, 900);
        window.show();
        // Lets the pending layout work run, so the tests read final positions.
        QApplication::processEvents();
    }
    QWidget* find(const QString& key) const { return window.findChild<QWidget*>(key); }
};

} // namespace

TEST(CalendarTimeGrid, ADraggedBlockMovesBySnappedMinutesWithoutRebuildingTheGrid) {
    GridWindow g;
    QWidget* block = g.find(QStringLiteral("scheduled-task-a"));
    ASSERT_TRUE(block);
    // Fixed in global coordinates before the drag, so the later offsets all count from the same
    // point.
    const QPoint centre = block->mapToGlobal(block->rect().center());
    send(block, QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton);
    send(block, QEvent::MouseMove, centre + QPoint(0, 20), Qt::NoButton, Qt::LeftButton);
    send(block, QEvent::MouseMove, centre + QPoint(0, 37), Qt::NoButton, Qt::LeftButton);
    // Only the drag image's label follows the pointer; the block is the same widget.
    auto* image = g.find(QStringLiteral("time-grid-drag-image"));
    ASSERT_TRUE(image);
    // 37 px are snapped to 35 minutes while the drag still goes on: 9:00 becomes 9:35, and the end
    // moves along, so the length of an hour is kept.
    EXPECT_EQ(image->findChild<QLabel*>()->text(), QStringLiteral("9:35 AM \u2013 10:35 AM"));
    EXPECT_EQ(g.find(QStringLiteral("scheduled-task-a")), block);
    send(block, QEvent::MouseButtonRelease, centre + QPoint(0, 37), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(g.moves.size(), 1u);
    // 540 + 35 = 575, the same snapped start the label showed.
    EXPECT_EQ(g.moves[0].second, kDay.addMinutes(575));
    EXPECT_FALSE(g.find(QStringLiteral("time-grid-drag-image")));
    // A block of the grid itself is moved; only a task from elsewhere comes in through the copy
    // callback.
    EXPECT_TRUE(g.copies.empty());
}

TEST(CalendarTimeGrid, TheGripResizesTheEndAndAReturnToTheStartStoresNothing) {
    GridWindow g;
    QWidget* grip = g.find(QStringLiteral("resize-handle-a"));
    QWidget* block = g.find(QStringLiteral("scheduled-task-a"));
    ASSERT_TRUE(grip && block);
    // The grip's centre lies 2 px above the block's bottom edge.
    EXPECT_EQ(grip->geometry().top() + 3, block->geometry().top() + block->height() - 2);
    const QPoint at = grip->mapToGlobal(grip->rect().center());
    send(grip, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(grip, QEvent::MouseMove, at + QPoint(0, 37), Qt::NoButton, Qt::LeftButton);
    // The block grows before the release: 60 px for its hour plus the snapped 35.
    EXPECT_EQ(block->height(), 95);
    send(grip, QEvent::MouseButtonRelease, at + QPoint(0, 37), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(g.resizes.size(), 1u);
    // The old end plus the snapped drag: 600 + 35 = 635, which is 10:35.
    EXPECT_EQ(g.resizes[0].second, kDay.addMinutes(635));

    // Pressed and released on the same point, so the end does not change and the count stays at
    // the one resize from before.
    dragBy(grip, at, 0);
    QApplication::processEvents();
    EXPECT_EQ(g.resizes.size(), 1u);
}

TEST(CalendarTimeGrid, ADropFromElsewhereTakesTheTimeUnderTheImageTopEdge) {
    GridWindow g;
    // Scrolled, so that a time worked out from the visible part instead of the whole column would
    // be off by 300 minutes.
    g.grid->scrollArea()->verticalScrollBar()->setValue(300);
    QWidget* column = g.find(QStringLiteral("day-column-0"));
    ASSERT_TRUE(column);
    Task backlog({});
    backlog.id = QStringLiteral("b");
    backlog.status = QStringLiteral("backlog");
    // The image's top edge is at 617 in the column while the pointer is at 640. The pointer only
    // finds the column; the time comes from the edge, 617 minutes or 10:17, and is not snapped as
    // a move is.
    const QPoint topLeft = column->mapToGlobal(QPoint(10, 617));
    QWidget* target = TaskDragGesture::targetAt(&g.window, column->mapToGlobal(QPoint(10, 640)), backlog);
    ASSERT_TRUE(target);
    dynamic_cast<TaskDropTarget*>(target)->dropTask(backlog, topLeft);
    ASSERT_EQ(g.copies.size(), 1u);
    EXPECT_EQ(g.copies[0].second, kDay.addMinutes(617));
    EXPECT_TRUE(g.moves.empty());
}

} // namespace calendar_time_grid_test
