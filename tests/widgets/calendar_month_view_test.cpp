/*
 * Shows a month view and a year view with fixed dates from early 2026 and checks what they hand
 * back through callbacks. In the month test a drop and a click each have to report the day of the
 * cell they hit, and a cell outside the month must offer no drop target. The year test checks the
 * geometry of the painted days and then clicks one through its own rectangle. Both tests end by
 * saving pictures, which is done last because it changes the theme and palette of the view.
 */
#include "widgets/calendar_month_view.h"
#include "widgets/calendar_year_view.h"

#include "fakes/qstring_printer.h"
#include "fakes/widget_screenshot.h"
#include "services/theme/theme_service.h"
#include "widgets/task_drag.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace calendar_month_view_test {

namespace {

// The title doubles as the id, so a recorded drop can be told by name, and the end is 45 minutes
// after the start.
Task task(const QString& title, DateTime start, std::shared_ptr<const Category> category = nullptr) {
    Task t({});
    t.id = title;
    t.title = title;
    t.status = QStringLiteral("scheduled");
    t.scheduledStart = start;
    t.scheduledEnd = start.addMinutes(45);
    t.category = std::move(category);
    return t;
}

// Five tasks fall on 4 March, from 9:00 to 13:00 on the hour, so one cell is crowded; the last one
// starts on 31 March at 23:00 and ends at 23:45, still inside the month.
std::vector<Task> marchTasks() {
    std::vector<Task> tasks;
    const char* titles[] = {"Standup", "Design review", "Write report", "Call Ana", "Gym"};
    for (int i = 0; i < 5; ++i)
        tasks.push_back(task(QString::fromLatin1(titles[i]), DateTime::local(2026, 3, 4, 9 + i)));
    tasks.push_back(task(QStringLiteral("Plan sprint"), DateTime::local(2026, 3, 10, 14)));
    tasks.push_back(task(QStringLiteral("Dentist"), DateTime::local(2026, 3, 19, 8)));
    tasks.push_back(task(QStringLiteral("Ship"), DateTime::local(2026, 3, 31, 23)));
    return tasks;
}

AppTheme themeOf(bool dark) {
    return ThemeService::buildTheme(DesktopThemePlatform::linux, dark ? Brightness::dark : Brightness::light);
}

// Pictures of the view in the light and the dark theme, "<name>-light.png" and "<name>-dark.png".
template <class View> void saveLightAndDark(View& view, const QString& name) {
    const QDir folder(screenshotFolder(QStringLiteral("calendar")));
    for (bool dark : {false, true}) {
        const AppTheme theme = themeOf(dark);
        view.setTheme(theme);
        // The view is painted without a parent behind it, so it has to fill its own background; Qt
        // takes that colour from the Window role of the palette, which is set from the theme
        // below.
        view.setAutoFillBackground(true);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Window, theme.scaffoldBackground);
        palette.setColor(QPalette::WindowText, theme.colors.onSurface);
        view.setPalette(palette);
        EXPECT_TRUE(saveWidgetScreenshot(&view, folder.filePath(name + (dark ? "-dark.png" : "-light.png"))));
    }
}

} // namespace

TEST(CalendarMonthView, DaysTakeDropsAndTapsFillersTakeNothing) {
    std::vector<std::pair<QString, DateTime>> drops;
    std::vector<DateTime> taps;
    CalendarMonthView view(
        {.onSelectDay = [&](const DateTime& day) { taps.push_back(day); },
         .onScheduleOnDay = [&](const Task& t, const DateTime& day) { drops.emplace_back(*t.id, day); }});
    view.setTheme(themeOf(false));
    view.setInputs(DateTime::local(2026, 3, 1), marchTasks(), DateTime::local(2026, 3, 10, 12));
    view.resize(900, 640);
    view.show();

    auto* day4 = view.findChild<QWidget*>(QStringLiteral("month-day-4"));
    ASSERT_TRUE(day4);
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("month-day-32")));
    // The task is dated 1 March but dropped on the 4th, so the date checked below can come only
    // from the cell.
    const Task backlog = task(QStringLiteral("b"), DateTime::local(2026, 3, 1));
    QWidget* target = TaskDragGesture::targetAt(&view, day4->mapToGlobal(day4->rect().center()), backlog);
    ASSERT_EQ(target, day4);
    dynamic_cast<TaskDropTarget*>(target)->dropTask(backlog, QPoint());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].second, DateTime::local(2026, 3, 4));

    // March 2026 starts on a Sunday and has 31 days: the last row ends with four fillers.
    auto* day31 = view.findChild<QWidget*>(QStringLiteral("month-day-31"));
    // One and a half widths from the left edge of the 31st is the middle of the next cell to the
    // right, the first filler.
    const QPoint filler = day31->mapToGlobal(QPoint(day31->width() * 3 / 2, day31->height() / 2));
    EXPECT_EQ(TaskDragGesture::targetAt(&view, filler, backlog), nullptr);

    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("month-day-19")), Qt::LeftButton);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], DateTime::local(2026, 3, 19));

    saveLightAndDark(view, QStringLiteral("month"));
}

TEST(CalendarYearView, TwelveMonthsOfShadedDaysOpenADay) {
    std::vector<DateTime> taps;
    CalendarYearView view([&](const DateTime& day) { taps.push_back(day); });
    std::map<DateTime, qint64> activity;
    for (int d = 1; d <= 28; ++d)
        activity[DateTime::local(2026, 2, d)] = d * 600;
    activity[DateTime::local(2026, 3, 10)] = 4 * 3600;
    view.setTheme(themeOf(false));
    view.setInputs(2026, activity, DateTime::local(2026, 3, 10, 12));
    view.resize(1000, 640);
    view.show();
    for (int m = 1; m <= 12; ++m)
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("year-month-%1").arg(m))) << m;
    // findChildren searches all levels, so a widget nested inside a month would raise the count
    // above 12 too.
    EXPECT_EQ(view.findChildren<QWidget*>().size(), 12u) << "the days are painted, not a widget each";
    // January 2026 starts on a Thursday: four empty cells before the 1st.
    const QRectF first = view.dayRect(1, 1);
    // With Sunday as the first column, Thursday the 1st sits in column 4 and Sunday the 4th in
    // column 0 of the next row: four widths to the left and lower down.
    const QRectF sunday = view.dayRect(1, 4);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NEAR(sunday.left(), first.left() - 4 * first.width(), 1);
    EXPECT_GT(sunday.top(), first.top());
    QWidget* march = view.findChild<QWidget*>(QStringLiteral("year-month-3"));
    // The click position is relative to the month's widget, which is also what dayRect measures
    // from.
    QTest::mouseClick(march, Qt::LeftButton, {}, view.dayRect(3, 10).center().toPoint());
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0], DateTime::local(2026, 3, 10));

    saveLightAndDark(view, QStringLiteral("year"));
}

} // namespace calendar_month_view_test
