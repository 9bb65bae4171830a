#include "views/calendar_view.h"

#include "controllers/calendar/calendar_graph.h"
#include "fakes/qstring_printer.h"
#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "widgets/calendar_time_grid.h"
#include "widgets/task_details_panel.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
        // The guided tour would cover the screen.
        calendar.graph.preferences->setBool(QStringLiteral("has_completed_tour_calendar"), true);
    }
    std::unique_ptr<CalendarView> shownView(bool dark = false) {
        ThemeApplier::applyToApplication(
            ThemeService::buildTheme(DesktopThemePlatform::windows,
                                     dark ? Brightness::dark : Brightness::light),
            QStringLiteral("en"));
        auto view = std::make_unique<CalendarView>(
            new CalendarController(ScreenContext{.container = &calendar.container()}), dark,
            DesktopThemePlatform::windows);
        view->resize(1280, 720);
        view->show();
        CalendarGraph::settle();
        return view;
    }
    template <class T = QWidget> T* key(QWidget& view, const QString& name) {
        return view.findChild<T*>(name);
    }

    CalendarGraph calendar{at(2, 10, 15)};
};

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

TEST_F(CalendarViewTest, ATapChangesTheSelectionOnceItsWidgetIsDoneWithTheRelease) {
    // Each tap rebuilds what holds the tapped widget; the widget must outlive its own release.
    const auto byTip = [](QWidget& view, const QString& tip) -> QWidget* {
        for (QWidget* widget : view.findChildren<QWidget*>())
            if (widget->toolTip() == tip)
                return widget;
        return nullptr;
    };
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

} // namespace

} // namespace calendar_view_test
