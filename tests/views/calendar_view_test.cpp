#include "views/calendar_view.h"

#include "controllers/calendar/calendar_graph.h"
#include "fakes/accessibility_events.h"
#include "fakes/accessibility_heard.h"
#include "fakes/accessibility_updates.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "fakes/recording_shell_services.h"
#include "fakes/widget_screenshot.h"
#include "i18n/locale_settings.h"
#include "platform/sqlite/sqlite_database.h"
#include "providers/integration_read_models.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/theme/theme_service.h"
#include "services/tour/tour_controller.h"
#include "ui/theme_applier.h"
#include "views/dashboard_view.h"
#include "views/shown_calendar.h"
#include "widgets/calendar_month_view.h"
#include "widgets/calendar_year_view.h"
#include "widgets/calendar_side_panel.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/coach_mark_tour.h"
#include "utils/us_date_format.h"
#include "widgets/task_details_panel.h"
#include "widgets/time_picker_dialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace calendar_view_test {

namespace {

DateTime at(int day, int h, int m = 0) {
    return DateTime::local(2026, 3, day, h, m);
}

// Monday 2 March 2026 at 10:15, with two overlapping tasks and a lone one today.
class CalendarViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calendar.scheduled(QStringLiteral("Write report"), at(2, 9), at(2, 11));
        calendar.scheduled(QStringLiteral("Design review"), at(2, 10), at(2, 11, 30));
        calendar.scheduled(QStringLiteral("Lunch walk"), at(2, 12, 30), at(2, 13, 15));
        calendar.scheduled(QStringLiteral("Plan sprint"), at(4, 14), at(4, 15));
        awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    }
    std::unique_ptr<CalendarView> shownView(bool dark = false) { return shownCalendar(calendar, dark); }
    // The details panel's title field, showing the task nearest to now, focused with its text
    // selected to be typed over.
    QLineEdit* titleToTypeOver(CalendarView& view) {
        QLineEdit* field = view.detailsPanel()->titleField();
        EXPECT_EQ(field->text(), QStringLiteral("Design review"));
        field->setFocus();
        field->selectAll();
        return field;
    }
    template <class T = QWidget> T* key(QWidget& view, const QString& name) {
        return view.findChild<T*>(name);
    }

    CalendarGraph calendar{at(2, 10, 15)};

    Task stored(const QString& title) {
        for (const Task& task : awaitTask(calendar.service->getTasksInRange(at(1, 0), at(8, 0))))
            if (task.title == title)
                return task;
        for (const Task& task : awaitTask(calendar.service->getBacklog()))
            if (task.title == title)
                return task;
        ADD_FAILURE() << "no task " << title.toStdString();
        return Task({});
    }
    // What a sync pull does behind the screen: a task changes in the store, then the read models
    // recompute and the screen rebuilds.
    void renameBehindTheScreen(const QString& from, const QString& to) {
        awaitTask(calendar.service->renameTask(stored(from), to));
        calendar.refresh();
    }
    // Presses on `grabbed`, moves halfway to `target`, lets a refresh with a change from elsewhere
    // arrive, then moves on and lets go there.
    void holdAcrossARefresh(CalendarView& view, QWidget* grabbed, QPoint target);
};

QWidget* byTip(QWidget& view, const QString& tip) {
    for (QWidget* widget : view.findChildren<QWidget*>())
        if (widget->toolTip() == tip && widget->isVisible())
            return widget;
    return nullptr;
}

// A pointer held down on `held`: events go to it while it lives (as to the widget that grabbed the
// mouse), else to whatever lies under the pointer.
struct HeldPointer {
    QWidget* window;
    QPointer<QWidget> held;
    QPoint at;

    void send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        at = global;
        QWidget* to = held ? held.data() : window->childAt(window->mapFromGlobal(global));
        ASSERT_TRUE(to);
        QMouseEvent event(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void press() { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint global) {
        const QPoint from = at;
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + (global - from) * step / 4, Qt::NoButton, Qt::LeftButton);
    }
    void release() { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
};

void CalendarViewTest::holdAcrossARefresh(CalendarView& view, QWidget* grabbed, QPoint target) {
    HeldPointer pointer{&view, grabbed, grabbed->mapToGlobal(grabbed->rect().center())};
    pointer.press();
    pointer.moveTo(pointer.at + (target - pointer.at) / 2);
    renameBehindTheScreen(QStringLiteral("Write report"), QStringLiteral("Write summary"));
    pointer.moveTo(target);
    pointer.release();
    CalendarGraph::settle();
    EXPECT_TRUE(byTip(view, QStringLiteral("Write summary")));
    EXPECT_FALSE(key(view, "time-grid-drag-image"));
    EXPECT_FALSE(key(view, "backlog-drag-image"));
}

TEST_F(CalendarViewTest, DayViewPlacesOverlappingTasksSideBySide) {
    auto view = shownView();
    EXPECT_TRUE(key<QScrollArea>(*view, "calendar-day-grid"));
    EXPECT_FALSE(key(*view, "week-day-header-0"));
    EXPECT_TRUE(key(*view, "calendar-now-indicator"));
    QWidget* first = nullptr;
    QWidget* second = nullptr;
    for (QWidget* block : view->findChildren<QWidget*>()) {
        if (block->toolTip() == QStringLiteral("Write report"))
            first = block;
        if (block->toolTip() == QStringLiteral("Design review"))
            second = block;
    }
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->y(), 540);
    EXPECT_EQ(second->y(), 600);
    EXPECT_LT(first->x() + first->width(), second->x());
    // The details panel shows the task running now with the latest start.
    ASSERT_TRUE(view->detailsPanel()->task());
    EXPECT_EQ(view->detailsPanel()->titleField()->text(), QStringLiteral("Design review"));
}

TEST_F(CalendarViewTest, WeekViewShowsSevenDaysAndOpensADayFromItsHeader) {
    auto view = shownView();
    view->controller()->setMode(CalendarViewMode::week);
    CalendarGraph::settle();
    EXPECT_TRUE(key<QScrollArea>(*view, "calendar-week-grid"));
    EXPECT_TRUE(key(*view, "day-column-6"));
    EXPECT_FALSE(key(*view, "day-column-7"));
    QWidget* wednesday = key(*view, "week-day-header-3");
    ASSERT_TRUE(wednesday);
    QTest::mouseClick(wednesday, Qt::LeftButton);
    CalendarGraph::settle();
    EXPECT_EQ(view->controller()->mode(), CalendarViewMode::day);
    EXPECT_EQ(view->controller()->selectedDay(), at(4, 0));
    EXPECT_EQ(view->detailsPanel()->titleField()->text(), QStringLiteral("Plan sprint"));
}

TEST_F(CalendarViewTest, TheNewTaskFieldAddsToTheBacklog) {
    auto view = shownView();
    auto* field = key<QLineEdit>(*view, "calendar-add-task-field");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("  Call the bank "));
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(key(
        *view, "backlog-task-" + [&] {
            for (const Task& t : awaitTask(calendar.service->getBacklog()))
                if (t.title == QStringLiteral("Call the bank"))
                    return *t.id;
            return QString();
        }()));
}

TEST_F(CalendarViewTest, ATaskTheFullDiskRefusesIsSaidWithWhyAndItsTextStaysInTheField) {
    QStringList toasts;
    calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
    CalendarView view(
        new CalendarController(ScreenContext{.container = &calendar.container(),
                                             .toast =
                                                 [&](AppToastVariant variant, const QString& text, auto) {
                                                     if (variant == AppToastVariant::error)
                                                         toasts << text;
                                                 }}),
        false, DesktopThemePlatform::windows);
    view.resize(1280, 720);
    view.show();
    CalendarGraph::settle();
    // The disk is full: no page may be added, and the pages there are filled to the last byte.
    SqliteDatabase& db = calendar.graph.repository->database();
    const auto pages = db.query(QStringLiteral("PRAGMA page_count"));
    db.executeScript(QStringLiteral("PRAGMA max_page_count = %1")
                         .arg(std::get<std::int64_t>(pages[0].columns()[0].second)));
    int filler = 0;
    for (int size : {2000, 200, 20, 1}) {
        try {
            for (;; ++filler)
                db.execute(QStringLiteral("INSERT INTO Task (id, title) VALUES (?, ?)"),
                           {QStringLiteral("filler-%1").arg(filler), QString(size, QLatin1Char('x'))});
        } catch (const SqliteError&) {
        }
    }

    auto* field = key<QLineEdit>(view, "calendar-add-task-field");
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("Call the bank"));
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_EQ(field->text(), QStringLiteral("Call the bank"));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0],
              QStringLiteral("The task could not be added: the disk is full. What you typed is kept."));
    db.executeScript(QStringLiteral("PRAGMA max_page_count = 1073741823"));
}

TEST_F(CalendarViewTest, ATapChangesTheSelectionOnceItsWidgetIsDoneWithTheRelease) {
    // Each tap rebuilds what holds the tapped widget; the widget must outlive its own release.
    const struct {
        const char* what;
        std::function<QWidget*(CalendarView&)> find;
        std::function<void(CalendarView&)> check;
    } cases[] = {
        {"a backlog row",
         [&](CalendarView& view) {
             const auto backlog = awaitTask(calendar.service->getBacklog());
             return key(view, "backlog-task-" + *backlog.at(0).id);
         },
         [](CalendarView& view) {
             EXPECT_EQ(view.detailsPanel()->titleField()->text(), QStringLiteral("Read the paper"));
         }},
        {"a block on the grid", [&](CalendarView& view) { return byTip(view, QStringLiteral("Lunch walk")); },
         [](CalendarView& view) {
             EXPECT_EQ(view.detailsPanel()->titleField()->text(), QStringLiteral("Lunch walk"));
         }},
        {"a day of the week header",
         [&](CalendarView& view) {
             view.controller()->setMode(CalendarViewMode::week);
             CalendarGraph::settle();
             return key(view, "week-day-header-3");
         },
         [](CalendarView& view) {
             EXPECT_EQ(view.controller()->mode(), CalendarViewMode::day);
             EXPECT_EQ(view.controller()->selectedDay(), at(4, 0));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto view = shownView();
        const QPointer<QWidget> tapped = c.find(*view);
        ASSERT_TRUE(tapped);
        QTest::mouseClick(tapped, Qt::LeftButton, {}, tapped->rect().center());
        EXPECT_TRUE(tapped);
        CalendarGraph::settle();
        c.check(*view);
    }
}

// Refreshes come at any time (sync pulls, the agent server, the tray): the widget that carries a drag
// or a resize lives on until the user lets go, what the user did is stored, and the newest data shows
// once the gesture is over.
TEST_F(CalendarViewTest, ABlockDraggedAcrossARefreshIsMoved) {
    auto view = shownView();
    QWidget* block = byTip(*view, QStringLiteral("Lunch walk"));
    ASSERT_TRUE(block);
    holdAcrossARefresh(*view, block, block->mapToGlobal(block->rect().center()) + QPoint(0, 37));
    const Task moved = stored(QStringLiteral("Lunch walk"));
    EXPECT_EQ(moved.scheduledStart, at(2, 13, 5));
    EXPECT_EQ(moved.scheduledEnd, at(2, 13, 50));
}

TEST_F(CalendarViewTest, AnEndResizedAcrossARefreshIsStored) {
    auto view = shownView();
    QWidget* grip = key(*view, "resize-handle-" + *stored(QStringLiteral("Design review")).id);
    ASSERT_TRUE(grip);
    holdAcrossARefresh(*view, grip, grip->mapToGlobal(grip->rect().center()) + QPoint(0, 37));
    const Task resized = stored(QStringLiteral("Design review"));
    EXPECT_EQ(resized.scheduledStart, at(2, 10));
    EXPECT_EQ(resized.scheduledEnd, at(2, 12, 5));
}

TEST_F(CalendarViewTest, ABacklogRowDraggedAcrossARefreshIsScheduled) {
    auto view = shownView();
    QWidget* row = key(*view, "backlog-task-" + *stored(QStringLiteral("Read the paper")).id);
    QWidget* column = key(*view, "day-column-0");
    ASSERT_TRUE(row && column);
    holdAcrossARefresh(*view, row, column->mapToGlobal(QPoint(40, 14 * 60 + 10)));
    const auto day = awaitTask(calendar.service->getTasksInRange(at(2, 0), at(3, 0)));
    const auto copy = std::find_if(day.begin(), day.end(), [](const Task& task) {
        return task.title == QStringLiteral("Read the paper");
    });
    ASSERT_NE(copy, day.end());
    EXPECT_EQ(copy->scheduledStart, at(2, 14));
}

TEST_F(CalendarViewTest, TheTitleBeingTypedIsSavedOnlyByTheUser) {
    auto view = shownView();
    TaskDetailsPanel* panel = view->detailsPanel();
    QLineEdit* field = panel->titleField();
    ASSERT_EQ(field->text(), QStringLiteral("Design review"));
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" with"));

    // The same task comes back from a refresh: the text being typed stays, nothing is stored.
    renameBehindTheScreen(QStringLiteral("Plan sprint"), QStringLiteral("Plan the sprint"));
    EXPECT_EQ(field->text(), QStringLiteral("Design review with"));
    EXPECT_EQ(stored(QStringLiteral("Design review")).title, QStringLiteral("Design review"));

    // A task that starts later and runs now becomes the shown one: the half-typed title is dropped.
    calendar.scheduled(QStringLiteral("Standup"), at(2, 10, 10), at(2, 10, 30));
    calendar.refresh();
    EXPECT_EQ(field->text(), QStringLiteral("Standup"));
    field->clearFocus();
    CalendarGraph::settle();
    EXPECT_EQ(stored(QStringLiteral("Design review")).title, QStringLiteral("Design review"));
    EXPECT_EQ(stored(QStringLiteral("Standup")).title, QStringLiteral("Standup"));

    // The user's own Enter stores it.
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" call"));
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_EQ(stored(QStringLiteral("Standup call")).title, QStringLiteral("Standup call"));

    // A tap elsewhere while typing leaves the field: it stores what was typed for the task it was
    // typed for, before the tapped block becomes the shown task.
    field->setFocus();
    field->end(false);
    QTest::keyClicks(field, QStringLiteral("s"));
    QWidget* lunch = byTip(*view, QStringLiteral("Lunch walk"));
    ASSERT_TRUE(lunch);
    QTest::mouseClick(lunch, Qt::LeftButton, {}, lunch->rect().center());
    CalendarGraph::settle();
    EXPECT_EQ(stored(QStringLiteral("Standup calls")).title, QStringLiteral("Standup calls"));
    EXPECT_EQ(field->text(), QStringLiteral("Lunch walk"));
}

// The first and the last of the field's character boundaries that it shows: those nearest to the
// left and the right edge of its text area, as it is painted now.
std::pair<int, int> shownBoundaries(QLineEdit* field) {
    field->grab(); // painting settles how far the text is scrolled
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = 0;
    const QRect area = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    return {field->cursorPositionAt(QPoint(area.left(), area.center().y())),
            field->cursorPositionAt(QPoint(area.right(), area.center().y()))};
}

// A title typed key by key, Enter pressed at once, with the screen rebuilt by refreshes in between:
// every letter reaches the store, and the field shows every letter of a title that fits its width,
// its start while typing at the end and its end once shown from the start.
TEST_F(CalendarViewTest, ATitleTypedFastAndEnteredAtOnceIsStoredWhole) {
    auto view = shownView();
    QLineEdit* field = titleToTypeOver(*view);
    const QString typed = QStringLiteral("Write parser unit tests");
    // It fits the field (the card's width): every letter can be shown at once.
    ASSERT_LT(field->fontMetrics().horizontalAdvance(typed), field->width() - 8);
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClick(field, typed.at(i).toLatin1());
        if (i % 5 == 4)
            calendar.refresh(); // the tracker's and the clock's refreshes go on while the user types
    }
    EXPECT_EQ(shownBoundaries(field), std::make_pair(0, int(typed.size())));
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_EQ(stored(typed).title, typed);
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_EQ(shownBoundaries(field), std::make_pair(0, int(typed.size())));

    // As a window receives them: every key queued before the first is handled, a rebuild of the
    // panel among them, Enter last.
    field->setFocus();
    field->selectAll();
    const QString again = QStringLiteral("Write parser unit tests again");
    for (int i = 0; i < again.size(); ++i) {
        const int key = again.at(i).toUpper().unicode();
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, again.mid(i, 1)));
        QCoreApplication::postEvent(field,
                                    new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, again.mid(i, 1)));
        if (i == again.size() - 2)
            QMetaObject::invokeMethod(
                view->detailsPanel(), [panel = view->detailsPanel()] { panel->refresh(); },
                Qt::QueuedConnection);
    }
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    CalendarGraph::settle();
    EXPECT_EQ(stored(again).title, again);
}

// A rebuild of the screen while an entered title is still being stored (its push to a connected
// service under way) carries the old title: the field keeps what was entered, then shows the stored
// title once the save is done.
TEST_F(CalendarViewTest, ARebuildWhileTheEnteredTitleIsStoredKeepsIt) {
    ManualGate push;
    calendar.sync->onPushScheduled = [&push]() -> QCoro::Task<void> { co_await push.wait(); };
    auto view = shownView();
    QLineEdit* field = titleToTypeOver(*view);
    const QString typed = QStringLiteral("Write parser unit tests");
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    ASSERT_EQ(push.waitingCount(), 1);

    view->controller()->setShowDone(true);
    CalendarGraph::settle();
    EXPECT_EQ(field->text(), typed);

    push.open();
    CalendarGraph::settle();
    EXPECT_EQ(stored(typed).title, typed);
    EXPECT_EQ(field->text(), typed);
    EXPECT_FALSE(field->isModified());
    // Settled: the field follows the stored title again, as a rename from elsewhere shows.
    renameBehindTheScreen(typed, QStringLiteral("Write the parser's unit tests"));
    EXPECT_EQ(field->text(), QStringLiteral("Write the parser's unit tests"));
}

// The screen as the shell shows it: right of the 52 px activity rail (and its divider).
struct HostedCalendar {
    QWidget window;
    CalendarView* view = nullptr;
};

// A calendar with every import service connected and a long title, for the layout.
class CalendarLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calendar.scheduled(QStringLiteral("Write report"), at(2, 9), at(2, 11));
        calendar.scheduled(QStringLiteral("Quarterly planning review with the whole product team"), at(2, 10),
                           at(2, 11, 30));
        calendar.scheduled(QStringLiteral("Lunch walk"), at(2, 12, 30), at(2, 13));
        awaitTask(calendar.service->completeTask(
            calendar.scheduled(QStringLiteral("Inbox zero"), at(2, 8), at(2, 8, 45))));
        calendar.scheduled(QStringLiteral("Plan sprint"), at(4, 14), at(4, 15));
        awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
        calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
        LocaleSettings::setInstance(locales.get());
    }
    void TearDown() override { LocaleSettings::setInstance(nullptr); }

    std::unique_ptr<HostedCalendar> hosted(QSize size, bool dark, AppLocale locale) {
        ThemeApplier::applyToApplication(
            ThemeService::buildTheme(DesktopThemePlatform::windows,
                                     dark ? Brightness::dark : Brightness::light),
            locale.languageCode());
        awaitTask(locales->setLocale(locale));
        auto host = std::make_unique<HostedCalendar>();
        auto* row = new QHBoxLayout(&host->window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(53);
        host->view =
            new CalendarView(new CalendarController(ScreenContext{.container = &calendar.container()}), dark,
                             DesktopThemePlatform::windows);
        row->addWidget(host->view, 1);
        host->window.setFixedSize(size);
        host->window.show();
        CalendarGraph::settle();
        return host;
    }

    CalendarGraph calendar{at(2, 10, 15),
                           false,
                           {connectedTaskSourcesProvider.overrideWithValue(
                               QStringList{"trello", "github", "asana", "monday", "jira", "linear", "todoist",
                                           "notion", "slack", "teams", "gmail"})}};
    std::shared_ptr<LocaleSettings> locales =
        std::make_shared<LocaleSettings>(calendar.graph.preferences, nullptr);
};

// Every visible widget under `root` that is cut: one that passes the window's right or bottom edge,
// or the right edge of a scroll area it lies in (none scrolls sideways), and every text or button
// squeezed below the width its text needs while it sets no smaller minimum of its own.
QStringList cutWidgets(QWidget* window, QWidget* root) {
    QStringList cut;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->isWindow() || widget->size().isEmpty())
            continue;
        const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
        int right = window->width();
        bool scrolled = false;
        for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            if (up->objectName() == QLatin1String("qt_scrollarea_viewport")) {
                scrolled = true;
                right = std::min(right, up->mapTo(window, QPoint(up->width(), 0)).x());
            }
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        if (box.right() >= right || (!scrolled && box.bottom() >= window->height()))
            cut << name + QStringLiteral(" past the edge");
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                          (button && !button->text().isEmpty());
        if (text && widget->minimumWidth() == 0 &&
            widget->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored &&
            widget->width() < widget->minimumSizeHint().width())
            cut << name + QStringLiteral(" squeezed");
    }
    return cut;
}

TEST_F(CalendarLayoutTest, NothingIsCutFromTheSmallestWindowToAMaximisedOneInAnyLanguage) {
    for (const QSize size : {QSize(960, 700), QSize(1920, 1040)})
        for (int index = 0; index < AppLocale::count; ++index) {
            const AppLocale locale = AppLocale::values()[index];
            SCOPED_TRACE(locale.languageCode().toStdString() + " " + std::to_string(size.width()));
            auto host = hosted(size, false, locale);
            // Every view, then the day view again after the theme changed under it.
            for (const int step : {0, 1, 2, 3, 4}) {
                SCOPED_TRACE(step);
                if (step == 4)
                    ThemeApplier::applyToApplication(
                        ThemeService::buildTheme(DesktopThemePlatform::windows, Brightness::dark),
                        locale.languageCode());
                const CalendarViewMode mode = CalendarViewMode(step % 4);
                host->view->controller()->setMode(mode);
                CalendarGraph::settle();
                EXPECT_LE(host->view->width(), size.width() - 53);
                EXPECT_EQ(cutWidgets(&host->window, host->view), QStringList());
                if (mode == CalendarViewMode::day || mode == CalendarViewMode::week) {
                    QWidget* panel = host->view->detailsPanel();
                    EXPECT_LE(panel->mapTo(&host->window, QPoint(panel->width(), 0)).x(), size.width());
                    // The title field shows the beginning of a long title.
                    EXPECT_EQ(
                        panel->findChild<QLineEdit*>(QStringLiteral("task-details-title"))->cursorPosition(),
                        0);
                }
                if (mode == CalendarViewMode::month) {
                    QWidget* grid = host->view->monthView();
                    const QPoint corner = grid->mapTo(&host->window, QPoint(grid->width(), grid->height()));
                    EXPECT_LE(corner.x(), size.width());
                    EXPECT_LE(corner.y(), size.height());
                }
            }
        }
}

TEST_F(CalendarLayoutTest, Screenshots) {
    const QDir folder(screenshotFolder(QStringLiteral("calendar-fit")));
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"960x700", QSize(960, 700)}, {"maximised", QSize(1920, 1040)}};
    for (const AppLocale locale : {AppLocale(AppLocale::en), AppLocale(AppLocale::ja)})
        for (const bool dark : {false, true})
            for (const auto& size : sizes) {
                auto host = hosted(size.size, dark, locale);
                // Switching back and forth, as a user does, before each picture.
                const char* modes[] = {"day", "week", "month", "year"};
                for (int mode : {1, 0, 1, 2, 3}) {
                    host->view->controller()->setMode(CalendarViewMode(mode));
                    CalendarGraph::settle();
                    const QString file = QStringLiteral("%1-%2-%3-%4.png")
                                             .arg(QLatin1String(modes[mode]), locale.languageCode(),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                  QLatin1String(size.name));
                    ASSERT_TRUE(saveWidgetScreenshot(&host->window, folder.filePath(file)));
                }
            }
}

TEST_F(CalendarViewTest, TheSignedInWindowKeepsTheSectionAndEachVisitOpensItOnToday) {
    RecordingShellServices services;
    DashboardView shell(new DashboardShellController(services.dependencies()));
    calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
    shell.setSectionFactory([this](int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) -> QWidget* {
        if (index != DashboardShellController::kCalendar)
            return nullptr;
        return new CalendarView(new CalendarController(ScreenContext{.container = &calendar.container()}), isDark,
                                platform, parent);
    });
    shell.resize(1280, 720);
    shell.show();
    shell.controller()->selectNav(DashboardShellController::kCalendar);
    CalendarGraph::settle();
    QPointer<CalendarView> view = qobject_cast<CalendarView*>(shell.currentPage());
    ASSERT_TRUE(view);
    CalendarController* controller = view->controller();
    controller->setMode(CalendarViewMode::month);
    controller->navigate(1);
    controller->setShowDone(true);
    controller->selectTask(*stored(QStringLiteral("Write report")).id);
    QTest::keyClicks(view->sidePanel()->newTaskField(), QStringLiteral("Half typed"));
    const QString readKey = QStringLiteral("backlog-task-") + *stored(QStringLiteral("Read the paper")).id;

    shell.controller()->selectNav(DashboardShellController::kDashboard);
    CalendarGraph::settle();
    ASSERT_TRUE(view) << "kept";
    EXPECT_FALSE(view->isVisible());
    // Changed meanwhile: drawn once the section is back, not while another is shown.
    QPointer<QLabel> title = key<QLabel>(*view, QStringLiteral("calendar-title"));
    const QString monthTitle = title->text();
    const Task lunch = stored(QStringLiteral("Lunch walk"));
    awaitTask(calendar.service->completeTask(lunch));
    awaitTask(calendar.service->createTask(QStringLiteral("Call the bank")));
    calendar.refresh();
    EXPECT_FALSE(key(*view, QStringLiteral("backlog-task-") + *lunch.id)) << "the Done list is not drawn meanwhile";

    shell.controller()->selectNav(DashboardShellController::kCalendar);
    CalendarGraph::settle();
    EXPECT_EQ(shell.currentPage(), view.data()) << "shown again, not built anew";
    EXPECT_EQ(controller->mode(), CalendarViewMode::day);
    EXPECT_EQ(controller->selectedDay(), at(2, 10, 15));
    EXPECT_FALSE(controller->showDone());
    EXPECT_FALSE(controller->selectedTaskId());
    EXPECT_EQ(view->sidePanel()->newTaskField()->text(), QString());
    EXPECT_NE(title->text(), monthTitle);
    EXPECT_TRUE(key(*view, readKey));
    EXPECT_TRUE(key(*view, QStringLiteral("backlog-task-") + *stored(QStringLiteral("Call the bank")).id));
}

// --- the keyboard and assistive technology ---

QAccessibleInterface* readingOf(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

// Sends a key to the widget that has the focus in `view`'s window, as a key press does.
void press(QWidget& view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* to = view.window()->focusWidget();
    ASSERT_TRUE(to) << "nothing has the focus";
    QTest::keyClick(to, Qt::Key(key), modifiers);
    CalendarGraph::settle();
}

// The details panel's cards are a screen's worth of widgets: built when it first has a task to show (the
// one chosen, or the one nearest to now), not when the calendar opens on a day without tasks nor for the
// month view, which hides the panel; once built they are reached and used by the keys.
TEST(CalendarDetailsPanelTest, ItsCardsAreBuiltForTheFirstTaskShownAndWorkByTheKeys) {
    CalendarGraph calendar(at(2, 10, 15));
    const Task paper = awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    calendar.scheduled(QStringLiteral("Plan sprint"), at(4, 14), at(4, 15));
    auto view = shownCalendar(calendar);
    TaskDetailsPanel* panel = view->detailsPanel();
    ASSERT_TRUE(panel);
    const auto built = [&] { return panel->findChild<QWidget*>(QStringLiteral("task-details-identity-card")) != nullptr; };
    EXPECT_FALSE(built()) << "no task today";
    auto* empty = panel->findChild<QLabel*>(QStringLiteral("task-details-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No task nearby. Drag a task onto the grid to schedule it."));
    view->controller()->setMode(CalendarViewMode::month);
    CalendarGraph::settle();
    view->controller()->setMode(CalendarViewMode::day);
    CalendarGraph::settle();
    EXPECT_FALSE(built()) << "nor for the month's task while the month view hid the panel";

    // The backlog's task chosen by the keys: the cards are built, showing it.
    QApplication::setActiveWindow(view.get());
    QWidget* row = view->findChild<QWidget*>(QStringLiteral("backlog-task-") + *paper.id);
    ASSERT_TRUE(row);
    row->setFocus(Qt::TabFocusReason);
    press(*view, Qt::Key_Return);
    ASSERT_TRUE(built());
    ASSERT_TRUE(panel->task());
    EXPECT_EQ(panel->task()->id, paper.id);
    EXPECT_EQ(panel->titleField()->text(), QStringLiteral("Read the paper"));
    EXPECT_FALSE(empty->isVisible());

    // Its title and choices take the focus and say what they are; its button completes the task by Enter.
    QLineEdit* title = panel->titleField();
    EXPECT_TRUE(title->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(readingOf(title)->text(QAccessible::Name), QStringLiteral("Task title"));
    title->setFocus(Qt::TabFocusReason);
    press(*view, Qt::Key_Tab);
    QWidget* status = view->window()->focusWidget();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->objectName(), QStringLiteral("task-details-status-dropdown"));
    EXPECT_EQ(readingOf(status)->text(QAccessible::Name), QStringLiteral("Status, Backlog"));
    QWidget* complete = panel->findChild<QWidget*>(QStringLiteral("task-details-complete-button"));
    ASSERT_TRUE(complete && complete->isVisible());
    complete->setFocus(Qt::TabFocusReason);
    press(*view, Qt::Key_Return);
    EXPECT_EQ(awaitTask(calendar.service->getTaskById(*paper.id))->statusEnum(), TaskStatus::completed);
}

TEST_F(CalendarViewTest, TheViewSwitcherIsOneTabStopWhoseArrowsChooseTheViewKeepingTheFocus) {
    auto view = shownView();
    QWidget* switcher = key(*view, "calendar-view-switcher");
    ASSERT_TRUE(switcher);
    QWidget* day = key(*view, "calendar-view-switcher-0");
    ASSERT_TRUE(day);
    int stops = 0;
    for (int i = 0; i < 4; ++i)
        stops += (key(*view, "calendar-view-switcher-" + QString::number(i))->focusPolicy() & Qt::TabFocus) ? 1 : 0;
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(day->focusPolicy() & Qt::TabFocus) << "the chosen view is the Tab stop";
    day->setFocus();
    const struct {
        int key;
        CalendarViewMode mode;
        const char* name;
    } steps[] = {{Qt::Key_Right, CalendarViewMode::week, "Week"},
                 {Qt::Key_Right, CalendarViewMode::month, "Month"},
                 {Qt::Key_Left, CalendarViewMode::week, "Week"},
                 {Qt::Key_Down, CalendarViewMode::month, "Month"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        press(*view, step.key);
        EXPECT_EQ(view->controller()->mode(), step.mode);
        QWidget* focused = view->window()->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->parentWidget(), switcher) << "the focus stays on the choice";
        QAccessibleInterface* segment = readingOf(focused);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        EXPECT_EQ(segment->text(QAccessible::Name), QString::fromLatin1(step.name));
        EXPECT_TRUE(segment->state().checked);
        EXPECT_TRUE(focused->focusPolicy() & Qt::TabFocus);
    }
    QAccessibleInterface* group = readingOf(switcher);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("View"));
    EXPECT_FALSE(readingOf(day)->state().checked);
}

TEST_F(CalendarViewTest, AScheduledBlockMovedAndResizedByKeysIsStoredAndKeepsTheFocus) {
    auto view = shownView();
    const QString name = QStringLiteral("scheduled-task-") + *stored(QStringLiteral("Lunch walk")).id;
    QWidget* block = key(*view, name);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->focusPolicy() & Qt::TabFocus);
    block->setFocus();
    const struct {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        DateTime start;
        DateTime end;
    } steps[] = {
        {"a step later", Qt::Key_Down, Qt::NoModifier, at(2, 12, 45), at(2, 13, 30)},
        {"a step earlier", Qt::Key_Up, Qt::NoModifier, at(2, 12, 30), at(2, 13, 15)},
        {"a day later: the view follows", Qt::Key_Right, Qt::NoModifier, at(3, 12, 30), at(3, 13, 15)},
        {"its end a step later", Qt::Key_Down, Qt::ShiftModifier, at(3, 12, 30), at(3, 13, 30)},
        {"its end a step earlier", Qt::Key_Up, Qt::ShiftModifier, at(3, 12, 30), at(3, 13, 15)},
        {"a day earlier", Qt::Key_Left, Qt::NoModifier, at(2, 12, 30), at(2, 13, 15)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        press(*view, step.key, step.modifiers);
        const Task moved = stored(QStringLiteral("Lunch walk"));
        EXPECT_EQ(moved.scheduledStart, step.start);
        EXPECT_EQ(moved.scheduledEnd, step.end);
        EXPECT_TRUE(CalendarDates::isSameDay(view->controller()->selectedDay(), step.start));
        QWidget* focused = view->window()->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), name) << "the moved block keeps the focus";
        EXPECT_EQ(readingOf(focused)->text(QAccessible::Name),
                  QStringLiteral("Lunch walk, ") + formatUsDate(step.start, QStringLiteral("dddd, MMMM d, ")) +
                      formatUsTime(step.start, QStringLiteral("h:mm AP")) +
                      QStringLiteral(" \u2013 ") + formatUsTime(step.end, QStringLiteral("h:mm AP")));
    }
    // Enter opens its details, and the focus stays on it.
    press(*view, Qt::Key_Return);
    EXPECT_EQ(view->detailsPanel()->titleField()->text(), QStringLiteral("Lunch walk"));
    EXPECT_EQ(view->window()->focusWidget()->objectName(), name);
}

// The focus stays in the field that added a task: the task added is told.
TEST_F(CalendarViewTest, AnAddedTaskIsAnnounced) {
    auto view = shownView();
    QLineEdit* field = view->sidePanel()->newTaskField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("  Buy milk "));
    AccessibilityEvents heard;
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());
    reader.remember(view.get());
    QTest::keyClick(field, Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_EQ(heard.alerts(), QStringList{QStringLiteral("Task added: Buy milk")});
    // What a screen reader hears: the task added, once; nothing that stayed is named again.
    QStringList alerts;
    for (const AccessibilityHeard::Event& alert : reader.of(QAccessible::Alert))
        alerts << alert.name;
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Task added: Buy milk")});
    EXPECT_EQ(reader.repeated(), QStringList()) << reader.describe(QAccessible::NameChanged).toStdString();
    EXPECT_LE(reader.of(QAccessible::NameChanged).size(), 3) << reader.describe(QAccessible::NameChanged).toStdString();
}

TEST_F(CalendarViewTest, ABacklogChipIsScheduledOnTheSelectedDayByKeys) {
    auto view = shownView();
    const Task backlog = stored(QStringLiteral("Read the paper"));
    const QString name = QStringLiteral("backlog-task-") + *backlog.id;
    QWidget* row = key(*view, name);
    ASSERT_TRUE(row);
    // The key that schedules it is told where the pointer and the screen reader look.
    EXPECT_EQ(row->toolTip(), QStringLiteral("Ctrl+Enter schedules it on the selected day"));
    EXPECT_EQ(readingOf(row)->text(QAccessible::Description),
              QStringLiteral("Backlog. Ctrl+Enter schedules it on the selected day"));
    row->setFocus();
    // Enter and Space open its details, as a tap does.
    press(*view, Qt::Key_Space);
    EXPECT_EQ(view->detailsPanel()->titleField()->text(), QStringLiteral("Read the paper"));
    ASSERT_EQ(view->window()->focusWidget()->objectName(), name);
    // Ctrl+Enter asks for a time on the selected day, as a drop on a day of the month does.
    press(*view, Qt::Key_Return, Qt::ControlModifier);
    auto* picker = view->findChild<TimePickerDialog*>();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->isVisible());
    // A dialog known by what it asks.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name),
              QStringLiteral("Schedule \u201cRead the paper\u201d at"));
    picker->setTime(QTime(14, 30));
    AccessibilityEvents heard;
    QTest::keyClick(picker->focusWidget(), Qt::Key_Return);
    CalendarGraph::settle();
    EXPECT_EQ(heard.alerts(), QStringList{QStringLiteral("Read the paper scheduled at 2:30 PM")});
    const auto day = awaitTask(calendar.service->getTasksInRange(at(2, 0), at(3, 0)));
    const auto copy = std::find_if(day.begin(), day.end(),
                                   [](const Task& task) { return task.title == QStringLiteral("Read the paper"); });
    ASSERT_NE(copy, day.end());
    EXPECT_EQ(copy->scheduledStart, at(2, 14, 30));
    EXPECT_EQ(copy->scheduledEnd, at(2, 15));
    const auto backlogNow = awaitTask(calendar.service->getBacklog());
    EXPECT_TRUE(std::any_of(backlogNow.begin(), backlogNow.end(), [&](const Task& task) { return task.id == backlog.id; }))
        << "the backlog task stays";
    EXPECT_TRUE(key(*view, QStringLiteral("scheduled-task-") + *copy->id));
    QWidget* focused = view->window()->focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), name) << "the focus is back on the chip";
}

// The year view is one Tab stop after the header: one day holds the focus, the arrows move it, and
// Enter opens it as a tap does; each day is read with its date, whether it is today and its tasks.
TEST_F(CalendarViewTest, TheYearsDaysAreReachedReadMovedByTheKeysAndOpened) {
    auto view = shownView();
    QApplication::setActiveWindow(view.get());
    view->controller()->setMode(CalendarViewMode::year);
    CalendarGraph::settle();
    QWidget* year = key(*view, "calendar-year-grid");
    ASSERT_TRUE(year);
    key(*view, "calendar-next-period")->setFocus(Qt::TabFocusReason);
    press(*view, Qt::Key_Tab);
    ASSERT_EQ(view->window()->focusWidget(), year) << "Tab from the header reaches the year";

    QAccessibleInterface* march = readingOf(key(*view, "year-month-3"));
    ASSERT_TRUE(march);
    EXPECT_EQ(march->text(QAccessible::Name), QStringLiteral("March 2026"));
    ASSERT_EQ(march->childCount(), 31);
    QAccessibleInterface* today = march->child(1);
    ASSERT_TRUE(today);
    EXPECT_EQ(today->role(), QAccessible::Button);
    EXPECT_EQ(today->text(QAccessible::Name),
              QStringLiteral("Monday, March 2, 2026, Today, Write report, 9:00 AM \u2013 11:00 AM; Design review, "
                             "10:00 AM \u2013 11:30 AM; Lunch walk, 12:30 PM \u2013 1:15 PM"));
    EXPECT_TRUE(today->state().focused) << "the focus starts on the selected day";
    EXPECT_EQ(march->child(3)->text(QAccessible::Name),
              QStringLiteral("Wednesday, March 4, 2026, Plan sprint, 2:00 PM \u2013 3:00 PM"));
    EXPECT_FALSE(march->child(3)->state().focused);
    EXPECT_EQ(readingOf(key(*view, "year-month-12"))->child(30)->text(QAccessible::Name),
              QStringLiteral("Thursday, December 31, 2026"));

    const struct {
        int key;
        const char* day;
    } steps[] = {
        {Qt::Key_Right, "Tuesday, March 3, 2026"},   {Qt::Key_Down, "Tuesday, March 10, 2026"},
        {Qt::Key_Left, "Monday, March 9, 2026"},     {Qt::Key_Up, "Monday, March 2, 2026"},
        {Qt::Key_PageDown, "Thursday, April 2, 2026"}, {Qt::Key_End, "Thursday, April 30, 2026"},
        {Qt::Key_Home, "Wednesday, April 1, 2026"},  {Qt::Key_PageUp, "Sunday, March 1, 2026"},
        {Qt::Key_Left, "Saturday, February 28, 2026"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.day);
        press(*view, step.key);
        ASSERT_EQ(view->window()->focusWidget(), year) << "the focus stays on the year";
        QAccessibleInterface* focused = readingOf(year)->focusChild();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused->text(QAccessible::Name).startsWith(QString::fromLatin1(step.day)));
        EXPECT_TRUE(focused->state().focused);
    }
    EXPECT_EQ(view->controller()->mode(), CalendarViewMode::year) << "the arrows only move";
    press(*view, Qt::Key_Return);
    EXPECT_EQ(view->controller()->mode(), CalendarViewMode::day);
    EXPECT_EQ(view->controller()->selectedDay(), DateTime::local(2026, 2, 28));

    // A day's press opens it too.
    view->controller()->setMode(CalendarViewMode::year);
    CalendarGraph::settle();
    QAccessibleInterface* twentieth = readingOf(key(*view, "year-month-3"))->child(19);
    ASSERT_TRUE(twentieth && twentieth->actionInterface());
    EXPECT_EQ(twentieth->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    twentieth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    CalendarGraph::settle();
    EXPECT_EQ(view->controller()->mode(), CalendarViewMode::day);
    EXPECT_EQ(view->controller()->selectedDay(), at(20, 0));
}

// Focus moves in a window, counted: each move is one thing a screen reader announces.
struct FocusMoves {
    QStringList names;
    QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, qApp, [this](QWidget*, QWidget* now) {
            names << (now ? QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name) : QStringLiteral("<none>"));
        });
    ~FocusMoves() { QObject::disconnect(watch); }
};

// A day opened by the keys from the month or the year: the day view's grid, named by that day, has the
// focus, and the focus went nowhere else on the way.
TEST_F(CalendarViewTest, ADayOpenedByTheKeysTakesTheFocusInTheDayView) {
    auto view = shownView();
    QApplication::setActiveWindow(view.get());
    for (const CalendarViewMode from : {CalendarViewMode::month, CalendarViewMode::year}) {
        SCOPED_TRACE(int(from));
        view->controller()->setMode(from);
        CalendarGraph::settle();
        if (from == CalendarViewMode::month) {
            key(*view, "month-day-2")->setFocus();
            press(*view, Qt::Key_Right);
            press(*view, Qt::Key_Right);
        } else {
            // The year's focus starts on the selected day, the 2nd; Tab reaches it from the header.
            key(*view, "calendar-next-period")->setFocus();
            view->controller()->selectDay(at(2, 0));
            CalendarGraph::settle();
            press(*view, Qt::Key_Tab);
            press(*view, Qt::Key_Right);
            press(*view, Qt::Key_Right);
        }
        FocusMoves moves;
        press(*view, Qt::Key_Return);
        EXPECT_EQ(view->controller()->mode(), CalendarViewMode::day);
        EXPECT_EQ(view->controller()->selectedDay(), at(4, 0));
        QWidget* focused = view->window()->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(focused->isVisible());
        EXPECT_EQ(readingOf(focused)->text(QAccessible::Name), QStringLiteral("Wednesday, March 4, 2026"));
        EXPECT_EQ(moves.names, QStringList{QStringLiteral("Wednesday, March 4, 2026")});
        // Tab goes on to the day's block.
        press(*view, Qt::Key_Tab);
        EXPECT_EQ(view->window()->focusWidget()->objectName(),
                  QStringLiteral("scheduled-task-") + *stored(QStringLiteral("Plan sprint")).id);
    }
}

// A block moved by the keys stays the one widget with the focus while it is stored and the screen
// rebuilds, and says its new day and time.
TEST_F(CalendarViewTest, ABlockMovedByTheKeysKeepsItsFocusAndSaysItsDay) {
    auto view = shownView();
    view->controller()->setMode(CalendarViewMode::week);
    CalendarGraph::settle();
    QPointer<QWidget> block = key(*view, QStringLiteral("scheduled-task-") + *stored(QStringLiteral("Lunch walk")).id);
    ASSERT_TRUE(block);
    block->setFocus();
    CalendarGraph::settle();
    const struct {
        int key;
        QString name;
    } steps[] = {
        {Qt::Key_Down, QStringLiteral("Lunch walk, Monday, March 2, 12:45 PM \u2013 1:30 PM")},
        {Qt::Key_Right, QStringLiteral("Lunch walk, Tuesday, March 3, 12:45 PM \u2013 1:30 PM")},
        {Qt::Key_Up, QStringLiteral("Lunch walk, Tuesday, March 3, 12:30 PM \u2013 1:15 PM")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        FocusMoves moves;
        AccessibilityUpdates heard;
        AccessibilityHeard reader;
        ASSERT_TRUE(reader.listening());
        reader.remember(view.get());
        press(*view, step.key);
        // What the store and the read models bring afterwards.
        calendar.refresh();
        QWidget* focused = view->window()->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(readingOf(focused)->text(QAccessible::Name), step.name);
        // A step is heard once: the block moved within its day tells its new reading, once; the blocks
        // and days that stay as they were say nothing again.
        const QString told = reader.describe(QAccessible::NameChanged);
        EXPECT_EQ(reader.repeated(), QStringList()) << told.toStdString();
        if (step.key != Qt::Key_Right) {
            EXPECT_EQ(heard.names(), QStringList{step.name});
            QStringList names;
            for (const AccessibilityHeard::Event& e : reader.of(QAccessible::NameChanged))
                names << e.name;
            EXPECT_EQ(names, QStringList{step.name}) << told.toStdString();
        } else {
            EXPECT_LE(heard.names().size(), 1) << heard.names().join(QStringLiteral(" | ")).toStdString();
            // The block made anew on its new day names itself as it is made.
            EXPECT_LE(reader.of(QAccessible::NameChanged).size(), 1) << told.toStdString();
        }
        EXPECT_LE(moves.names.size(), 1) << moves.names.join(QStringLiteral(" | ")).toStdString();
        if (!moves.names.isEmpty()) {
            EXPECT_EQ(moves.names.front(), step.name);
        }
        if (step.key != Qt::Key_Right) {
            EXPECT_EQ(focused, block.data()) << "within its day the block is the same widget";
        }
        block = focused;
    }
}

// The header's controls stand where they stand in the day view whichever view is shown, as the
// details panel comes and goes.
TEST_F(CalendarViewTest, TheHeadersControlsStayPutFromViewToView) {
    auto view = shownView();
    QWidget* switcher = key(*view, "calendar-view-switcher");
    QWidget* next = key(*view, "calendar-next-period");
    ASSERT_TRUE(switcher && next);
    const auto where = [&] {
        return std::pair{switcher->mapTo(view.get(), QPoint()), next->mapTo(view.get(), QPoint())};
    };
    const auto inTheDayView = where();
    for (const CalendarViewMode mode :
         {CalendarViewMode::week, CalendarViewMode::month, CalendarViewMode::year, CalendarViewMode::day}) {
        SCOPED_TRACE(int(mode));
        view->controller()->setMode(mode);
        CalendarGraph::settle();
        EXPECT_EQ(where(), inTheDayView);
    }
}

// Tab walks the screen as it reads: from the field that adds a task to the backlog's tasks below it,
// the small month, then the header and the day's blocks.
TEST_F(CalendarViewTest, TabReachesTheBacklogsTasksAndTheDaysBlocksInTheScreensOrder) {
    auto view = shownView();
    QApplication::setActiveWindow(view.get());
    QWidget* field = key(*view, "calendar-add-task-field");
    ASSERT_TRUE(field);
    field->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(view->window()->focusWidget(), Qt::Key_Tab);
        QWidget* focused = view->window()->focusWidget();
        if (!focused || focused == field)
            break;
        order << focused->objectName();
    }
    const QString paper = QStringLiteral("backlog-task-") + *stored(QStringLiteral("Read the paper")).id;
    const QString lunch = QStringLiteral("scheduled-task-") + *stored(QStringLiteral("Lunch walk")).id;
    const QString month = QStringLiteral("calendar-mini-month-previous");
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), paper) << order.join(QStringLiteral(", ")).toStdString();
    EXPECT_LT(order.indexOf(paper), order.indexOf(month));
    EXPECT_GT(order.indexOf(lunch), order.indexOf(month)) << order.join(QStringLiteral(", ")).toStdString();
    EXPECT_LT(order.indexOf(lunch), order.indexOf(QStringLiteral("task-details-title"))) << "the grid before the details";
}

TEST_F(CalendarViewTest, TheCalendarsItemsTakeTheFocusAndSayWhatTheyAre) {
    auto view = shownView();
    const QString report = *stored(QStringLiteral("Write report")).id;
    const QString paper = *stored(QStringLiteral("Read the paper")).id;
    QWidget* chip = key(*view, "backlog-task-" + paper);
    ASSERT_TRUE(chip);
    QWidget* circle = nullptr;
    for (QWidget* child : chip->findChildren<QWidget*>())
        if (readingOf(child) && readingOf(child)->role() == QAccessible::CheckBox)
            circle = child;
    const struct {
        const char* what;
        QWidget* widget;
        QAccessible::Role role;
        QString name;
        bool tabStop;
    } items[] = {
        {"a block", key(*view, "scheduled-task-" + report), QAccessible::Button,
         QStringLiteral("Write report, Monday, March 2, 9:00 AM \u2013 11:00 AM"), true},
        {"a backlog chip", chip, QAccessible::Button, QStringLiteral("Read the paper"), true},
        {"its completion circle", circle, QAccessible::CheckBox, QStringLiteral("Completed"), false},
        {"the selected day of the small month", key(*view, "calendar-mini-month-day-2"), QAccessible::Button,
         QStringLiteral("Monday, March 2, 2026"), true},
        {"another day of the small month", key(*view, "calendar-mini-month-day-20"), QAccessible::Button,
         QStringLiteral("Friday, March 20, 2026"), false},
        {"the small month's previous month", key(*view, "calendar-mini-month-previous"), QAccessible::Button,
         QStringLiteral("Previous month"), true},
        {"the sync", key(*view, "calendar-refresh-button"), QAccessible::Button, QStringLiteral("Sync now"), true},
        {"the previous period", key(*view, "calendar-previous-period"), QAccessible::Button,
         QStringLiteral("Previous period"), true},
        {"the next period", key(*view, "calendar-next-period"), QAccessible::Button, QStringLiteral("Next period"),
         true},
        {"the task's title", key(*view, "task-details-title"), QAccessible::EditableText, QStringLiteral("Task title"),
         true},
        {"the choice of Backlog or Done", key(*view, "calendar-filter-pill"), QAccessible::Grouping,
         QStringLiteral("Tasks"), false},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.what);
        ASSERT_TRUE(item.widget);
        QAccessibleInterface* reading = readingOf(item.widget);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->role(), item.role);
        EXPECT_EQ(reading->text(QAccessible::Name), item.name);
        EXPECT_EQ(bool(item.widget->focusPolicy() & Qt::TabFocus), item.tabStop);
    }
    EXPECT_FALSE(readingOf(circle)->state().checked);
    // A choice of the details is told by what it chooses, its chosen entry being its value.
    QAccessibleInterface* status = readingOf(key(*view, "task-details-status-dropdown"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->role(), QAccessible::ComboBox);
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Status, Scheduled"));
    EXPECT_EQ(status->text(QAccessible::Value), QStringLiteral("Scheduled"));
    EXPECT_TRUE(readingOf(key(*view, "calendar-mini-month-day-2"))->state().selected);
    // A day of the small month is chosen by the keys; the focus stays on it.
    key(*view, "calendar-mini-month-day-2")->setFocus();
    press(*view, Qt::Key_Right);
    press(*view, Qt::Key_Down);
    EXPECT_EQ(view->window()->focusWidget()->objectName(), QStringLiteral("calendar-mini-month-day-10"));
    EXPECT_EQ(view->controller()->selectedDay(), at(2, 10, 15)) << "the arrows only move";
    press(*view, Qt::Key_Return);
    EXPECT_EQ(view->controller()->selectedDay(), at(10, 0));
    EXPECT_EQ(view->window()->focusWidget()->objectName(), QStringLiteral("calendar-mini-month-day-10"));
    EXPECT_TRUE(readingOf(key(*view, "calendar-mini-month-day-10"))->state().selected);
}

TEST_F(CalendarViewTest, Screenshots) {
    const QDir folder(screenshotFolder(QStringLiteral("calendar")));
    for (const bool dark : {false, true}) {
        auto view = shownView(dark);
        const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), folder.filePath("calendar-day-" + name + ".png")));
        view->controller()->setMode(CalendarViewMode::week);
        CalendarGraph::settle();
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), folder.filePath("calendar-week-" + name + ".png")));
    }
}

// --- header, events and tour ---

ExternalCalendarEvent event(const char* id, DateTime start, DateTime end, bool allDay) {
    ExternalCalendarEvent e;
    e.id = QString::fromLatin1(id);
    e.title = QString::fromLatin1(id);
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    return e;
}

TEST(CalendarHeader, TheOfflineMarkerTheEventsAndTheSpinnerOfAManualSync) {
    bool offline = true;
    CalendarGraph calendar{
        at(2, 10, 15),
        false,
        {externalEventsForDayProvider.overrideWith(
            [&offline](Ref& ref, const DateTime& day) -> QCoro::Task<std::vector<ExternalCalendarEvent>> {
                ref.watch(dashboardRefreshProvider);
                if (offline)
                    throw CalendarIntegrationException(CalendarIntegrationErrorType::offline,
                                                       QStringLiteral("no network"));
                if (day != at(2, 0))
                    co_return std::vector<ExternalCalendarEvent>{};
                co_return std::vector<ExternalCalendarEvent>{event("holiday", at(2, 0), at(3, 0), true),
                                                             event("trip", at(1, 0), at(4, 0), true),
                                                             event("call", at(2, 14), at(2, 15), false)};
            })}};
    auto view = shownCalendar(calendar);
    auto* marker = view->findChild<QLabel*>(QStringLiteral("calendar-events-offline"));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->isVisibleTo(view.get()));
    EXPECT_EQ(marker->toolTip(), QStringLiteral("Calendar events are unavailable while offline"));
    EXPECT_FALSE(marker->pixmap().isNull());

    // Back online: no marker; the all-day events as chips, the timed one on the grid in the fallback
    // colour with its tooltip.
    offline = false;
    calendar.refresh();
    EXPECT_FALSE(marker->isVisibleTo(view.get()));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("all-day-event-holiday")));
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("all-day-event-trip")));
    QWidget* call = view->findChild<QWidget*>(QStringLiteral("external-event-call"));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->toolTip(), QStringLiteral("call \u00B7 Google Calendar"));
    // The week view lists no all-day events.
    view->controller()->setMode(CalendarViewMode::week);
    CalendarGraph::settle();
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("all-day-event-holiday")));

    // A manual sync shows the spinner in place of the button until every pull is over.
    ManualGate gate;
    calendar.sync->onPull = [&gate]() -> QCoro::Task<void> { co_await gate.wait(); };
    QWidget* button = view->findChild<QWidget*>(QStringLiteral("calendar-refresh-button"));
    QWidget* spinner = view->findChild<QWidget*>(QStringLiteral("calendar-refresh-spinner"));
    ASSERT_TRUE(button && spinner);
    EXPECT_FALSE(spinner->isVisibleTo(view.get()));
    QTest::mouseClick(button, Qt::LeftButton);
    CalendarGraph::settle();
    EXPECT_TRUE(spinner->isVisibleTo(view.get()));
    EXPECT_FALSE(button->isVisibleTo(view.get()));
    gate.open();
    CalendarGraph::settle();
    EXPECT_FALSE(spinner->isVisibleTo(view.get()));
    EXPECT_TRUE(button->isVisibleTo(view.get()));
}

TEST(CalendarTour, FiveStepsOnTheScreensControlsShownOnceAndASkipCounts) {
    CalendarGraph calendar{at(2, 10, 15)};
    {
        auto view = shownCalendar(calendar, false, true);
        CalendarGraph::settle();
        auto* tour = view->window()->findChild<CoachMarkTour*>();
        ASSERT_TRUE(tour);
        ASSERT_TRUE(tour->isVisible());
        const std::vector<TourTarget>& steps = tour->controller()->targets();
        ASSERT_EQ(steps.size(), 5u);
        QStringList names;
        for (const TourTarget& step : steps) {
            names << step.identify;
            QWidget* anchor = view->findChild<QWidget*>(step.key);
            EXPECT_TRUE(anchor && anchor->isVisibleTo(view.get())) << step.key.toStdString();
        }
        EXPECT_EQ(names,
                  (QStringList{"view_switcher", "add_task", "task_list", "mini_month", "calendar_grid"}));
        EXPECT_FALSE(calendar.graph.preferences->getBool(QStringLiteral("has_completed_tour_calendar"))
                         .value_or(false));
        tour->controller()->skip();
        CalendarGraph::settle();
        EXPECT_TRUE(calendar.graph.preferences->getBool(QStringLiteral("has_completed_tour_calendar"))
                        .value_or(false));
    }
    // Never again.
    auto again = std::make_unique<CalendarView>(
        new CalendarController(ScreenContext{.container = &calendar.container()}), false,
        DesktopThemePlatform::windows);
    again->show();
    CalendarGraph::settle();
    EXPECT_FALSE(again->findChild<CoachMarkTour*>());
}

} // namespace

} // namespace calendar_view_test
