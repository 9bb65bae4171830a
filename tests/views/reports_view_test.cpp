/*
 * Checks the reports screen from its first spinner to its finished page, with records, tasks and
 * insights fed in by the test. The controller takes the read models and computes the report; the
 * view then swaps its spinner, failure text and sections, while the task block and the AI card
 * follow states of their own. Much of this happens on later turns of the event loop, so the tests
 * run events, in bounded loops where the number of turns is open, before they look.
 */
#include "views/reports_view.h"

#include "fakes/accessibility_events.h"
#include "fakes/accessibility_heard.h"
#include "fakes/await_task.h"
#include "views/shown_reports.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_report_records.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "widgets/ai_insights_card.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/habit_spotlight_grid.h"
#include "widgets/report_interval_selector.h"
#include "widgets/report_range_selector.h"
#include "widgets/reports_insights_panel.h"
#include "widgets/reports_task_block.h"
#include "widgets/task_block_section.h"
#include "widgets/task_chip.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace reports_view_test {

namespace {

using Screen = ShownReports;

// The page needs both of its read models: today's sessions alone, even as an empty list, leave the
// spinner up, while one failure is enough to replace it. When both have failed, the text shown is
// the one for today's sessions.
TEST(ReportsView, ShowsASpinnerUntilItsReadModelsLoadAndTheirErrorsInPlaceOfThePage) {
    Screen screen;
    EXPECT_EQ(screen.view->shownPage(), QStringLiteral("loading"));
    screen.view->controller()->setTodaySessions(std::make_shared<const std::vector<AppSession>>());
    EXPECT_EQ(screen.view->shownPage(), QStringLiteral("loading"));
    screen.view->controller()->setDailySummariesFailed(QStringLiteral("no such table"));
    EXPECT_EQ(screen.view->shownPage(), QStringLiteral("failed"));
    EXPECT_EQ(screen.view->failureText(), QStringLiteral("Error loading daily summaries: no such table"));
    screen.view->controller()->setTodaySessionsFailed(QStringLiteral("closed"));
    EXPECT_EQ(screen.view->failureText(), QStringLiteral("Error loading today's sessions: closed"));

    // Now the computation itself fails rather than a read model, and its message takes the place
    // of the earlier ones.
    screen.records->failing = true;
    screen.load();
    EXPECT_EQ(screen.view->failureText(), QStringLiteral("Error loading reports: disk I/O error"));
    // The next computation with data brings the page back.
    screen.records->failing = false;
    screen.view->controller()->selectInterval(ReportInterval::weekly);
    // The wait ends as soon as the sections show and gives up after 50 passes, so a page that
    // never comes back fails the check below instead of hanging the run.
    for (int i = 0; i < 50 && !screen.view->showsSections(); ++i)
        processEvents(1);
    EXPECT_TRUE(screen.view->showsSections());
}

// The sections wait under the spinner while the report is computed: they are built on the turn after the
// screen's first frame, so that frame does not wait for them.
TEST(ReportsView, BuildsItsSectionsOnTheTurnAfterTheScreensFirstFrame) {
    Screen screen;
    screen.view->resize(1180, 900);
    screen.view->show();
    EXPECT_EQ(screen.view->insightsPanel(), nullptr);
    EXPECT_EQ(screen.view->findChild<QWidget*>(ReportsView::kHabitSpotlightKey), nullptr);
    // Only queued calls are delivered here, no paint events. That tells a build tied to the first
    // frame from one that was merely queued when the screen was shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    EXPECT_EQ(screen.view->insightsPanel(), nullptr) << "not before the first frame";
    screen.view->grab(); // a frame of the screen
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_NE(screen.view->insightsPanel(), nullptr) << "the turn after it";
    // The key is the object name of the spotlight, so the search by name and the accessor must
    // give the same widget.
    EXPECT_EQ(screen.view->findChild<QWidget*>(ReportsView::kHabitSpotlightKey), screen.view->habitSpotlight());
    EXPECT_FALSE(screen.view->showsSections()) << "under the spinner until the report is there";
    screen.load();
    EXPECT_TRUE(screen.view->showsSections());
}

// The chevrons keep the focus while the period changes beside them: the new period is told at once.
TEST(ReportsView, APeriodChangeIsAnnounced) {
    Screen screen;
    screen.view->resize(1180, 900);
    screen.view->show();
    screen.load();
    // Listening starts after the load, so the list holds only what the two clicks announce.
    AccessibilityEvents heard;
    screen.view->rangeSelector()->backButton()->click();
    // The label has to be read between the clicks, since the forward click replaces it. The
    // expected alerts are then the earlier period followed by the one returned to, each told once
    // and without a turn of the event loop in between.
    const QString before = screen.view->controller()->rangeLabel();
    screen.view->rangeSelector()->forwardButton()->click();
    EXPECT_EQ(heard.alerts(), (QStringList{before, screen.view->controller()->rangeLabel()}));
}

// The click goes to the selector's own segment, not to the controller, so this also covers the
// connection between the two. The report is computed again for the week, and the figures are read
// only after the wait.
TEST(ReportsView, LaysOutTheWeekAndFollowsTheIntervalSelector) {
    Screen screen;
    screen.view->resize(1180, 900);
    screen.view->show();
    screen.load();
    ASSERT_TRUE(screen.view->showsSections());
    screen.view->intervalSelector()->segment(ReportInterval::weekly)->click();
    EXPECT_EQ(screen.view->controller()->interval(), ReportInterval::weekly);
    for (int i = 0; i < 50 && !screen.view->showsSections(); ++i)
        processEvents(1);
    const auto metrics = screen.view->insightsPanel()->metrics();
    EXPECT_EQ(metrics[5].value, QStringLiteral("10:00 AM")); // the 10 o'clock blocks are the week's longest
    EXPECT_EQ(screen.view->habitSpotlight()->shownPage(HabitSpotlightGrid::domains).rows.at(0).name,
              QStringLiteral("github.com"));

    // The task block and the AI card follow their own read models.
    EXPECT_TRUE(screen.view->taskBlock()->isLoading());
    // The chip's object name ends in the id of its task, so the task with id "a" is found as
    // "task-block-chip-a".
    screen.tasks(AsyncValue<ReportsTaskBlockController::TaskList>::data({sample::task(
        QStringLiteral("a"), DateTime::local(2026, 3, 4, 9), DateTime::local(2026, 3, 4, 10))}));
    ASSERT_NE(screen.view->taskBlock()->section(), nullptr);
    EXPECT_EQ(screen.view->taskBlock()->section()->chips().at(0)->objectName(),
              QStringLiteral("task-block-chip-a"));
    // An error after good data replaces the chips with the exception's own text behind the "Error:
    // " prefix.
    screen.tasks(AsyncValue<ReportsTaskBlockController::TaskList>::error(
        std::make_exception_ptr(std::runtime_error("locked"))));
    EXPECT_EQ(screen.view->taskBlock()->errorLabel()->text(), QStringLiteral("Error: locked"));

    // An empty optional is a finished load that found no row, which is different from still
    // loading: the card makes its offer, and there is nothing to generate anew.
    screen.insights(AiInsightsCardController::RowState::data(std::nullopt));
    EXPECT_EQ(screen.view->aiInsightsCard()->shownBody(), QStringLiteral("cta"));
    // isVisibleTo asks whether the button would show if the view does, so the answer comes from
    // the card's own choice and not from the state of the window.
    EXPECT_FALSE(screen.view->aiInsightsCard()->regenerateButton()->isVisibleTo(screen.view.get()));
}

// A tour can only point at widgets that are on screen. Running events before the load therefore
// starts none, and it may take some turns after the load until it appears.
TEST(ReportsView, RunsItsTourOnceTheSectionsAreShownAndMarksItDone) {
    Screen screen;
    screen.view->resize(1180, 800);
    screen.view->show();
    processEvents();
    EXPECT_EQ(screen.view->activeTour(), nullptr) << "its targets are not on screen yet";
    screen.load();
    for (int i = 0; i < 20 && !screen.view->activeTour(); ++i)
        processEvents(1);
    ASSERT_NE(screen.view->activeTour(), nullptr);
    EXPECT_EQ(ReportsView::tourTargets(false).size(), 5u);
    QPushButton* skip = nullptr;
    // The button has no name to look for here, so it is found by its text among all the tour's
    // buttons.
    for (QPushButton* button : screen.view->activeTour()->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Skip"))
            skip = button;
    ASSERT_NE(skip, nullptr);
    skip->click();
    // Skipping counts as completing: the one click reports the tour as done, and does so once.
    EXPECT_EQ(screen.tourCompletions, 1);
}

// Pictures of the screen in each interval, light and dark, for review.
TEST(ReportsView, Screenshots) {
    // Each look gets a screen of its own, built with that look from the start.
    for (bool dark : {false, true}) {
        Screen screen(dark);
        // Set before the screen is shown, so that no tour starts and covers the pictures.
        screen.tourCompleted = true;
        screen.view->resize(1180, 1900);
        screen.view->show();
        screen.load();
        // The braces make a JSON object because each entry is a pair that begins with a string.
        // The two tips are both plain strings, so that inner list becomes an array and not another
        // object.
        screen.insights(AiInsightsCardController::RowState::data(nlohmann::ordered_json{
            {"eod_summary", "You tracked 6 h 10 min, 70% of it deep work."},
            {"productivity_insights",
             {"Block 90 minutes for focus tomorrow.", "Batch mail into two slots."}}}));
        screen.shownTasks = AsyncValue<ReportsTaskBlockController::TaskList>::data(
            {sample::task(QStringLiteral("a"), DateTime::local(2026, 3, 9, 9),
                          DateTime::local(2026, 3, 9, 10, 30)),
             sample::task(QStringLiteral("b"), DateTime::local(2026, 3, 9, 11),
                          DateTime::local(2026, 3, 9, 13), QStringLiteral("completed"))});
        screen.tasks(*screen.shownTasks);
        for (ReportInterval interval : kReportIntervals) {
            screen.view->controller()->selectInterval(interval);
            for (int i = 0; i < 50 && !screen.view->showsSections(); ++i)
                processEvents(1);
            ASSERT_TRUE(screen.view->showsSections());
            // The look is part of the name, so the dark pictures do not overwrite the light ones
            // of the same interval.
            const QString name = QStringLiteral("reports-%1-%2.png")
                                     .arg(reportIntervalName(interval),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(saveWidgetScreenshot(
                screen.view.get(), QDir(screenshotFolder(QStringLiteral("reports"))).filePath(name)));
        }
    }
}

} // namespace

// A refresh pressed by the keyboard keeps it on its button while it runs and after: the focus never
// passes on to the next control (the intervals).
TEST(ReportsView, ARefreshKeepsTheKeyboardOnItsButton) {
    Screen screen;
    screen.tourCompleted = true;
    screen.view->resize(1180, 900);
    screen.view->show();
    ASSERT_TRUE(screen.load());
    auto* refresh = screen.view->findChild<QToolButton*>(QStringLiteral("reports-refresh"));
    ASSERT_TRUE(refresh);
    // Qt gives the keyboard focus only to widgets of the active window, so without this hasFocus
    // could be false however well the refresh behaves.
    QApplication::setActiveWindow(screen.view.get());
    refresh->setFocus(Qt::TabFocusReason);
    QStringList moved;
    // Every move of the focus is noted by the name of the widget that got it, or "nothing" when
    // none did. Checking only the end would miss a focus that left the button and came back.
    const QMetaObject::Connection seen = QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        moved << (now ? now->objectName() : QStringLiteral("nothing"));
    });
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());
    reader.remember(screen.view.get());
    // A tool button is clicked when the space key is released; keyClick sends both the press and
    // the release.
    QTest::keyClick(refresh, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.view->controller()->isRefreshing(); }, 5000));
    // The list dies before the screen does, being declared after it. Closing the view can move the
    // focus again, and a connection still in place would then write to a list that is gone.
    QObject::disconnect(seen);
    EXPECT_TRUE(moved.isEmpty()) << moved.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(refresh->hasFocus());
    // The same figures again: a screen reader hears none of them named anew.
    EXPECT_EQ(reader.repeated(), QStringList());
}

} // namespace reports_view_test

namespace reports_view_test {

// The task block builds its chips again only for tasks it would show otherwise: the range's tasks read
// anew and unchanged keep the section. While the screen is left (a kept section) it builds nothing, however
// often the tasks change; shown again, it builds once, the tasks last read.
TEST(ReportsView, TheTaskBlockBuildsOnlyWhatChangedAndOnlyWhileShown) {
    using TaskList = ReportsTaskBlockController::TaskList;
    Screen screen;
    screen.tourCompleted = true;
    screen.view->resize(1180, 900);
    screen.view->show();
    ASSERT_TRUE(screen.load());
    // Both lists have the same ids and times, and only the title of the second task varies. A
    // rebuild can therefore be put down to that title alone.
    const auto tasks = [](const QString& secondTitle) {
        TaskList list{sample::task(QStringLiteral("a"), DateTime::local(2026, 3, 9, 9), DateTime::local(2026, 3, 9, 10)),
                      sample::task(QStringLiteral("b"), DateTime::local(2026, 3, 9, 11), DateTime::local(2026, 3, 9, 12))};
        list[1].title = secondTitle;
        return AsyncValue<TaskList>::data(std::move(list));
    };
    ReportsTaskBlock* block = screen.view->taskBlock();
    // The sections made since `from` (kept, or deleted meanwhile).
    QList<QPointer<TaskBlockSection>> made;
    // The count never falls: a deleted section leaves a null pointer in the list and keeps its
    // place. It also means that a new section made at the address of a deleted one is still
    // counted, since the old entry no longer compares equal to it.
    const auto count = [&] {
        for (TaskBlockSection* section : block->findChildren<TaskBlockSection*>())
            if (!made.contains(section))
                made << section;
        return made.size();
    };
    screen.tasks(tasks(QStringLiteral("Review")));
    ASSERT_NE(block->section(), nullptr);
    TaskBlockSection* first = block->section();
    EXPECT_EQ(count(), 1);

    screen.tasks(tasks(QStringLiteral("Review"))); // read anew, as it was
    EXPECT_EQ(block->section(), first) << "the same tasks keep their section";
    EXPECT_EQ(count(), 1);

    screen.view->hide();
    // Three different titles would give three builds if the block followed each change. The events
    // run afterwards give a delayed build its chance to show up too.
    for (const char* title : {"Plan", "Plan the week", "Write"})
        screen.tasks(tasks(QString::fromLatin1(title)));
    processEvents();
    EXPECT_EQ(count(), 1) << "nothing is built while the screen is left";

    screen.view->show();
    processEvents();
    EXPECT_EQ(count(), 2) << "shown again, the block is built once";
    ASSERT_NE(block->section(), nullptr);
    // The old section may be deleted by now, so its pointer is only compared and never followed.
    EXPECT_NE(block->section(), first);
    ASSERT_EQ(block->section()->chips().size(), 2u);
    ASSERT_NE(block->section()->chips()[1], nullptr);
    // Only the last of the three titles reaches a chip; "Plan" and "Plan the week" were never
    // built.
    EXPECT_EQ(block->section()->chips()[1]->task().title, QStringLiteral("Write"));

    // Being hidden and shown is no reason to build by itself: the tasks are handed over again with
    // the title already on the chips, so the count stays at 2.
    screen.view->hide();
    screen.tasks(tasks(QStringLiteral("Write")));
    screen.view->show();
    processEvents();
    EXPECT_EQ(count(), 2) << "left and shown again with the same tasks, nothing is built";
}

} // namespace reports_view_test
