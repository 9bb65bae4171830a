/*
 * Drives the dashboard and report widgets with simulated key presses and checks where the focus
 * lands, what gets chosen or opened, and what a screen reader is told. A keyboard test makes its
 * window active through showActive, puts the focus on a starting widget and sends keys with QTest.
 * It then reads the outcome from the widget, from a signal, or from the accessible children by
 * childNames and focusedChild. Many expected texts are literal, so a change of wording or rounding
 * in a widget shows up here.
 */
#include "controllers/categories/categories_fixture.h"
#include "controllers/dashboard/session_detail_controller.h"
#include "fakes/accessibility_heard.h"
#include "fakes/await_task.h"
#include "fakes/qstring_printer.h"
#include "views/session_detail_panel.h"
#include "widgets/daily_timeline_chart.h"
#include "widgets/macro_doughnut_chart.h"
#include "widgets/report_interval_selector.h"
#include "widgets/report_range_selector.h"
#include "widgets/reports_insights_panel.h"
#include "widgets/today_focus_metrics.h"
#include "widgets/top_activities_list.h"

#include <QAccessible>
#include <QImage>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace dashboard_keyboard_test {

namespace {

// Shows `window` as the window the keyboard types into.
void showActive(QWidget* window) {
    // The order matters: the window is shown before it is made active, and the events run last let
    // the activation settle before a caller sets or reads the focus.
    window->show();
    QApplication::setActiveWindow(window);
    processEvents();
}

// The names of a widget's accessible children, as a screen reader lists them.
QStringList childNames(QWidget* widget) {
    // The loop condition tests `self`, so a widget without an accessible interface gives an empty
    // list. The names keep the order of the children, and the tests index into the list to match a
    // name with its session or group.
    QStringList names;
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; self && i < self->childCount(); ++i)
        names << self->child(i)->text(QAccessible::Name);
    return names;
}

// The accessible child the keyboard is on; empty when none is focused.
QString focusedChild(QWidget* widget) {
    // QApplication::focusWidget() tells just the chart or its canvas; the item inside it that the
    // arrows have reached is known from the accessible state alone. The first focused child wins.
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; self && i < self->childCount(); ++i)
        if (self->child(i)->state().focused)
            return self->child(i)->text(QAccessible::Name);
    return {};
}

// The end and the duration both come from `minutes`, so they agree: 50 minutes from 9:00 give an
// end at 9:50 and 3000 seconds. No category is set, which is why the chart reads such a session as
// "Miscellaneous (Uncategorized)".
AppSession session(const char* id, const char* app, DateTime start, qint64 minutes) {
    return AppSession({.id = QString::fromLatin1(id),
                       .appName = QString::fromLatin1(app),
                       .startTime = start,
                       .endTime = start.addMinutes(minutes),
                       .durationSeconds = minutes * 60});
}

// A button before a timeline, so that Tab has somewhere to come from.
struct TimelineWindow {
    // `window` is declared first because members are initialised in this order and the other two
    // take it as their parent, which also deletes them. `before` is created ahead of `chart`, and
    // Qt's Tab order follows creation.
    QWidget window;
    QPushButton* before = new QPushButton(QStringLiteral("before"), &window);
    DailyTimelineChart* chart = new DailyTimelineChart(&window);

    TimelineWindow() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(chart);
        window.resize(1000, 260);
        // The chart gets 18:00 of the day, while the sessions are counted from its midnight: 9 *
        // 60 minutes later is the 9:00 AM expected in the first name.
        const DateTime day = DateTime::local(2025, 3, 4, 18);
        const DateTime midnight = day.localMidnight();
        // Listed newest first, as today's sessions come; the keys follow the day's order.
        chart->setData(std::make_shared<const std::vector<AppSession>>(std::vector<AppSession>{
                           session("c", "Slack", midnight.addMinutes(14 * 60), 30),
                           session("b", "Firefox", midnight.addMinutes(10 * 60), 45),
                           session("a", "Code", midnight.addMinutes(9 * 60), 50)}),
                       day, {}, std::nullopt);
        // The window is made active first; QApplication::focusWidget() does not report a focus set
        // in a window that is not active.
        showActive(&window);
        before->setFocus(Qt::TabFocusReason);
    }
};

} // namespace

// One Tab reaches the chart, and the arrows then move among its sessions without opening them. The
// walk ends on Firefox, so Enter and Space each open it and `opened` holds that name twice.
TEST(DailyTimelineChart, TabReachesTheSessionsTheArrowsMoveAndEnterOpensOne) {
    TimelineWindow shown;
    QStringList opened;
    QObject::connect(shown.chart, &DailyTimelineChart::sessionClicked,
                     [&opened](const AppSession& s) { opened << s.appName; });
    QTest::keyClick(shown.before, Qt::Key_Tab);
    // The focus goes to the canvas inside the chart, not to the chart widget, so the later keys
    // are sent to the canvas. If another widget had it, the remaining checks would mean nothing,
    // hence the ASSERT.
    QWidget* canvas = QApplication::focusWidget();
    ASSERT_EQ(canvas, shown.chart->canvas()) << "Tab lands on the chart";

    const QStringList names = childNames(canvas);
    ASSERT_EQ(names.size(), 3) << "one item per session, by start";
    EXPECT_EQ(names[0], QStringLiteral("Code, Miscellaneous (Uncategorized), 9:00 AM - 9:50 AM, 50m"));
    EXPECT_TRUE(names[1].startsWith(QStringLiteral("Firefox"))) << names[1].toStdString();
    EXPECT_EQ(focusedChild(canvas), names[0]) << "the first session of the day";
    EXPECT_FALSE(canvas->accessibleDescription().isEmpty()) << "the chart's summary";

    // From index 0 the first two presses reach 1 and 2; the third must neither wrap round to 0 nor
    // lose the focus. Left then goes back to 1.
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right);
    QTest::keyClick(canvas, Qt::Key_Right); // past the last: stays
    EXPECT_EQ(focusedChild(canvas), names[2]);
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_EQ(focusedChild(canvas), names[1]);
    ASSERT_NE(shown.chart->tooltip(), nullptr) << "the keyboard's block shows its tooltip as a hovered one";

    QTest::keyClick(canvas, Qt::Key_Return);
    QTest::keyClick(canvas, Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Firefox"), QStringLiteral("Firefox")}));
}

TEST(DailyTimelineChart, PlusAndMinusZoomAsOneWheelNotchDoes) {
    TimelineWindow shown;
    QTest::keyClick(shown.before, Qt::Key_Tab);
    QWidget* canvas = shown.chart->canvas();
    ASSERT_TRUE(canvas->hasFocus());
    const DailyTimelineController* controller = shown.chart->controller();
    // Each press scales the visible span by a factor of e to the power -0.5: 1440 minutes become
    // about 873.4, and then about 529.7.
    QTest::keyClick(canvas, Qt::Key_Plus);
    EXPECT_NEAR(controller->viewport().span(), 1440 * std::exp(-0.5), 1e-6);
    QTest::keyClick(canvas, Qt::Key_Plus);
    EXPECT_NEAR(controller->viewport().span(), 1440 * std::exp(-1.0), 1e-6);
    // Less than half of the day is visible now. The focused session runs from minute 540 to minute
    // 590, so the view has to start no later than 540 and end no earlier than 590.
    const double start = controller->viewport().start();
    EXPECT_LE(start, 9 * 60) << "the keyboard's session stays in view";
    EXPECT_GE(start + controller->viewport().span(), 9 * 60 + 50);
    // Two presses undo the two zooms, from 529.7 over 873.4 to 1440. The third would give about
    // 2374 minutes and has to be held at the whole day.
    QTest::keyClick(canvas, Qt::Key_Minus);
    QTest::keyClick(canvas, Qt::Key_Minus);
    QTest::keyClick(canvas, Qt::Key_Minus); // at the whole day already
    EXPECT_NEAR(controller->viewport().span(), 1440, 1e-6);
}

// Focus and selection are separate states here: the arrows move the focus, and Enter or Space
// makes the focused group the selected one. The checks between the keys keep the two from being
// merged.
TEST(MacroDoughnutChart, TabReachesTheGroupsTheArrowsMoveAndEnterSelects) {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* chart = new MacroDoughnutChart(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(chart);
    // With 10000 seconds in all, 6000 are 60% and read 1h 40m, and 3600 are 36% and read 1h 0m.
    // The 400 left are 6m 40s, which is rounded to 7m.
    DashboardFigures::MacroDistribution d;
    d.totalSeconds = 10000;
    const std::pair<QString, qint64> groups[] = {
        {QStringLiteral("Deep Work"), 6000}, {QStringLiteral("Operations"), 3600}, {QStringLiteral("Personal"), 400}};
    for (const auto& [group, seconds] : groups)
        d.groups.push_back({group, seconds, DashboardFigures::groupColor(group)});
    chart->setDistribution(d);
    chart->finishAnimation();
    window.resize(520, 420);
    showActive(&window);
    before->setFocus(Qt::TabFocusReason);

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), chart) << "Tab lands on the doughnut";
    const QStringList names = childNames(chart);
    // The breakdown's children come after the groups, so the count is a lower bound and the
    // comparison takes the first three names.
    ASSERT_GE(names.size(), 3);
    EXPECT_EQ(names.mid(0, 3), (QStringList{QStringLiteral("Deep Work (1h 40m), 60%"),
                                            QStringLiteral("Operations (1h 0m), 36%"),
                                            QStringLiteral("Personal (7m), 4%")}));
    EXPECT_EQ(focusedChild(chart), names[0]) << "it starts on the selected group";

    QTest::keyClick(chart, Qt::Key_Down);
    EXPECT_EQ(focusedChild(chart), names[1]);
    EXPECT_EQ(chart->selectedIndex(), 0) << "moving does not select";
    QTest::keyClick(chart, Qt::Key_Return);
    EXPECT_EQ(chart->selectedIndex(), 1);
    QTest::keyClick(chart, Qt::Key_Right);
    QTest::keyClick(chart, Qt::Key_Space);
    EXPECT_EQ(chart->selectedIndex(), 2);
    // The first accessible children stand in the order of the groups, so child 2 is the group just
    // selected and child 0 the one selected at the start.
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(chart);
    EXPECT_TRUE(self->child(2)->state().selected);
    EXPECT_FALSE(self->child(0)->state().selected);
    // `names` was read while Deep Work was still selected, so it holds the heading of that time,
    // not that of the present selection.
    EXPECT_TRUE(names.contains(QStringLiteral("Deep Work Breakdown"))) << "the breakdown follows the groups";
}

// A group chosen by the keyboard is heard as it is seen: the new group as selected, the old one no
// longer, and the breakdown's heading under its new name.
TEST(MacroDoughnutChart, ChoosingAGroupIsHeardWithTheBreakdownsNewName) {
    QWidget window;
    auto* chart = new MacroDoughnutChart(&window);
    (new QVBoxLayout(&window))->addWidget(chart);
    DashboardFigures::MacroDistribution d;
    d.totalSeconds = 9600;
    for (const auto& [group, seconds] : {std::pair{QStringLiteral("Deep Work"), qint64(6000)},
                                         std::pair{QStringLiteral("Operations"), qint64(3600)}})
        d.groups.push_back({group, seconds, DashboardFigures::groupColor(group)});
    chart->setDistribution(d);
    chart->finishAnimation();
    window.resize(520, 420);
    showActive(&window);
    chart->setFocus(Qt::TabFocusReason);
    // Kept from before the keys, as the events are checked against these names: read[0] is Deep
    // Work and read[1] is Operations.
    const QStringList read = childNames(chart); // what a screen reader has read of it so far
    ASSERT_TRUE(read.contains(QStringLiteral("Deep Work Breakdown")));
    // Created after the setup, so that events from showing and focusing the chart do not mix with
    // those of the choice.
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());

    QTest::keyClick(chart, Qt::Key_Down);
    QTest::keyClick(chart, Qt::Key_Return);
    ASSERT_EQ(chart->selectedIndex(), 1);
    // The list must hold exactly one name, so a Selection event sent by the Down key, which just
    // moves the focus, would fail the test.
    QStringList selections;
    for (const AccessibilityHeard::Event& e : reader.of(QAccessible::Selection, chart))
        selections << e.name;
    EXPECT_EQ(selections, QStringList{read[1]});
    // Compared as an ordered list: the group that loses the selection is told first, then the one
    // that gains it.
    QStringList stateChanges;
    for (const AccessibilityHeard::Event& e : reader.of(QAccessible::StateChanged, chart))
        stateChanges << e.name;
    EXPECT_EQ(stateChanges, (QStringList{read[0], read[1]}));
    // The heading has to be among the renamed children; others renamed by the same choice do not
    // fail the check.
    QStringList renamed;
    for (const AccessibilityHeard::Event& e : reader.of(QAccessible::NameChanged, chart))
        renamed << e.name;
    EXPECT_TRUE(renamed.contains(QStringLiteral("Operations Breakdown"))) << renamed.join(", ").toStdString();

    // Without this the Selection event of the first choice would still be in the list and the
    // check below would fail.
    reader.clear();
    QTest::keyClick(chart, Qt::Key_Return); // the same group again: nothing changes, nothing is told
    EXPECT_TRUE(reader.of(QAccessible::Selection, chart).isEmpty());
}

// The session panel opened over a page with two buttons: the focus was on the first.
TEST(SessionDetailPanel, TakesTheFocusKeepsTabInsideAndGivesItBack) {
    // The panel is closed once by its button and once by Escape, each time over a new window.
    // `data` stands outside the loop so that the context it lends outlives both windows.
    CategoriesFixture data;
    for (const bool byEscape : {false, true}) {
        QWidget window;
        auto* opener = new QPushButton(QStringLiteral("opener"), &window);
        auto* other = new QPushButton(QStringLiteral("other"), &window);
        opener->move(10, 10);
        other->move(10, 60);
        window.resize(960, 700);
        showActive(&window);
        opener->setFocus(Qt::TabFocusReason);

        auto* controller = new SessionDetailController(
            AppSession({.appName = QStringLiteral("Code"), .durationSeconds = 60}), data.context());
        // The QPointer turns null if closing deletes the panel, so the check at the end can accept
        // a deleted panel as well as a hidden one.
        QPointer<SessionDetailPanel> panel = SessionDetailPanel::open(controller, AppTheme(), &window);
        processEvents();
        ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << "the panel takes the focus";
        auto* close = panel->findChild<QPushButton*>(SessionDetailPanel::kCloseKey);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
        if (!byEscape) {
            // Close shows its mark, not an empty ring: the middle of the button is not all one colour.
            const QImage shot = close->grab().toImage();
            // Cutting 8 pixels from each side keeps the button's edge out of the count. A plain
            // fill gives one colour, and even two are not enough to pass.
            const QRect middle = shot.rect().adjusted(8, 8, -8, -8);
            QSet<QRgb> colours;
            for (int y = middle.top(); y <= middle.bottom(); ++y)
                for (int x = middle.left(); x <= middle.right(); ++x)
                    colours.insert(shot.pixel(x, y));
            EXPECT_GT(colours.size(), 2) << "Close draws nothing";
        }

        // Presses 2 and 5 go backwards and the other six forwards, so the panel's ends are tried
        // in both directions. Each key goes to the widget that has the focus at that moment.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
            ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget()))
                << "Tab " << i << " stays inside, not on "
                << QApplication::focusWidget()->objectName().toStdString();
        }
        if (byEscape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            // The Tabs may have left the focus on another control, so Close gets it before Return
            // is sent.
            close->setFocus(Qt::TabFocusReason);
            QTest::keyClick(close, Qt::Key_Return);
        }
        processEvents();
        EXPECT_TRUE(!panel || !panel->isVisible()) << byEscape;
        EXPECT_EQ(QApplication::focusWidget(), opener) << "the focus goes back: " << byEscape;
    }
}

// Every figure is heard with its label and its value.
TEST(DashboardFigures, AScreenReaderHearsEachFigureWithItsLabel) {
    TodayFocusMetrics metrics;
    // The score 72.4 is read as a whole 72, while the average of 72.5 further down keeps its
    // decimal. 4320 seconds are 72 minutes, or 1h 12m, and 10800 are 3h 0m.
    metrics.setMetrics(72.4, 4320, 10800, 14);
    metrics.resize(480, 180);
    TopActivitiesList apps(DashboardFigures::TopActivitiesType::apps);
    apps.setEntries({{.key = QStringLiteral("Code"), .seconds = 4320}, {.key = QStringLiteral("Slack"), .seconds = 59}});
    apps.resize(400, 200);
    TopActivitiesList sites(DashboardFigures::TopActivitiesType::websites);
    // No entries are set, so the list's one accessible child is its text for an empty day.
    sites.resize(400, 80);
    ReportsInsightsPanel insights;
    ReportFigures::Insights figures;
    figures.averageScore = 72.5;
    // This figure is in hours, not seconds: 1.2 * 60 is 72 minutes, read as 1h 12m.
    figures.focusDurationHours = 1.2;
    insights.setInsights(figures);
    // The cards are found as child widgets by their own accessible names, and unnamed widgets are
    // passed over. The first two are compared below, so named widgets after them do not matter.
    QStringList cards;
    for (QWidget* card : insights.findChildren<QWidget*>())
        if (!card->accessibleName().isEmpty())
            cards << card->accessibleName();

    const struct {
        const char* name;
        QStringList heard;
        QStringList expected;
    } cases[] = {
        {"focus metrics",
         childNames(&metrics),
         {"72, Solid Focus", "Focus Score, 72 / 100", "Focus Duration, 1h 12m", "Total Time Logged, 3h 0m",
          "Context Switches, 14"}},
        {"top applications", childNames(&apps), {"Code, 1h 12m", "Slack, 59s"}},
        {"no websites", childNames(&sites), {"No website usage logged today"}},
        {"insights", cards.mid(0, 2), {"Average Focus Score, 72.5 / 100", "Total Focus Duration, 1h 12m"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.heard, c.expected) << c.name;
    EXPECT_EQ(apps.accessibleName(), QStringLiteral("Top Applications"));
}

TEST(ReportRangeSelector, TabFollowsTheScreenAndTheChevronsHaveNames) {
    ReportRangeSelector selector;
    selector.setRange(QStringLiteral("Tuesday, Mar 4, 2025"), true);
    showActive(&selector);
    selector.backButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(selector.backButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), selector.labelButton()) << "previous, then the date";
    QTest::keyClick(selector.labelButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), selector.forwardButton()) << "then next";
    EXPECT_EQ(selector.backButton()->accessibleName(), QStringLiteral("Previous period"));
    EXPECT_EQ(selector.forwardButton()->accessibleName(), QStringLiteral("Next period"));

    // Created after the walk with Tab, so the spies count just the two presses below.
    QSignalSpy picker(&selector, &ReportRangeSelector::datePickerRequested);
    QSignalSpy shifts(&selector, &ReportRangeSelector::shiftRequested);
    // Keys go to the focused button.
    selector.labelButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(selector.labelButton(), Qt::Key_Return);
    selector.forwardButton()->setFocus(Qt::TabFocusReason);
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return. Each button is
    // tried with a different one, so handling one of the two keys alone would fail a count.
    QTest::keyClick(selector.forwardButton(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(picker.size(), 1) << "Enter works as Space";
    EXPECT_EQ(shifts.size(), 1);
}

// A radio group: one Tab stop, the chosen interval; the arrows move to a neighbour and choose it.
TEST(ReportIntervalSelector, IsOneTabStopWhoseArrowsChooseTheIntervalKeepingTheFocus) {
    ReportIntervalSelector selector;
    showActive(&selector);
    QSignalSpy chosen(&selector, &ReportIntervalSelector::intervalSelected);
    // Counts the segments whose focus policy has the Tab bit. It is asked again after each arrow
    // key, because the single stop has to move along with the choice.
    const auto stops = [&] {
        int count = 0;
        for (ReportInterval interval : kReportIntervals)
            count += (selector.segment(interval)->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(stops(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&selector)->role(), QAccessible::Grouping);
    selector.segment(ReportInterval::daily)->setFocus(Qt::TabFocusReason);
    // Right and Down go forward and Left goes back: daily, weekly, monthly, weekly. Each step
    // starts where the last one ended, so the rows cannot be reordered.
    const struct {
        int key;
        ReportInterval interval;
        const char* name;
    } steps[] = {{Qt::Key_Right, ReportInterval::weekly, "Weekly"},
                 {Qt::Key_Down, ReportInterval::monthly, "Monthly"},
                 {Qt::Key_Left, ReportInterval::weekly, "Weekly"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(step.key));
        EXPECT_EQ(selector.selected(), step.interval);
        // An ASSERT, since last() must not be called on an empty list.
        ASSERT_FALSE(chosen.isEmpty());
        EXPECT_EQ(chosen.last()[0].value<ReportInterval>(), step.interval);
        EXPECT_EQ(QApplication::focusWidget(), selector.segment(step.interval)) << "the focus stays on the choice";
        // Asked anew in each step, because the focus has moved to another segment with its own
        // interface.
        QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        EXPECT_EQ(reading->role(), QAccessible::RadioButton);
        EXPECT_EQ(reading->text(QAccessible::Name), QString::fromLatin1(step.name));
        EXPECT_TRUE(reading->state().checked);
        EXPECT_EQ(stops(), 1);
    }
}

TEST(ReportIntervalSelector, EnterOnAFocusedIntervalChoosesIt) {
    ReportIntervalSelector selector;
    showActive(&selector);
    QSignalSpy chosen(&selector, &ReportIntervalSelector::intervalSelected);
    QPushButton* weekly = nullptr;
    for (auto* button : selector.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Weekly"))
            weekly = button;
    ASSERT_NE(weekly, nullptr);
    // setFocus works whatever the focus policy is, so Weekly is reached without an arrow key,
    // which would already choose it. The single signal shows that focus alone chooses nothing.
    weekly->setFocus(Qt::TabFocusReason);
    QTest::keyClick(weekly, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<ReportInterval>(), ReportInterval::weekly);
}

} // namespace dashboard_keyboard_test
