// A screen reader keeps the names it read of a chart's painted items until it is told they changed: every
// chart that draws its figures tells the new names when its data changes, so what is heard is what shows.
#include "controllers/dashboard/dashboard_figures.h"
#include "fakes/accessibility_events.h"
#include "fakes/accessibility_heard.h"
#include "fakes/qstring_printer.h"
#include "services/reports/focus_trend_data_point.h"
#include "widgets/category_allocation_chart.h"
#include "widgets/daily_timeline_chart.h"
#include "widgets/macro_doughnut_chart.h"
#include "widgets/reports_focus_trend_chart.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <ostream>
#include <memory>

namespace painted_items_accessible_test {

namespace {

// What a reader with its cache holds: every child's name, read once.
QStringList readAll(QWidget* widget) {
    QStringList names;
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; self && i < self->childCount(); ++i)
        if (QAccessibleInterface* child = self->child(i))
            names << child->text(QAccessible::Name);
    return names;
}

QStringList currentNames(QWidget* widget) {
    QStringList names;
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; self && i < self->childCount(); ++i)
        if (QAccessibleInterface* child = self->child(i); child && !child->object())
            names << child->text(QAccessible::Name);
    return names;
}

DashboardFigures::MacroDistribution distribution(qint64 deepWork, qint64 operations) {
    DashboardFigures::MacroDistribution d;
    d.totalSeconds = deepWork + operations;
    d.groups = {{QStringLiteral("Deep Work"), deepWork, DashboardFigures::groupColor(QStringLiteral("Deep Work"))},
                {QStringLiteral("Operations"), operations, DashboardFigures::groupColor(QStringLiteral("Operations"))}};
    return d;
}

// A session of `minutes` from `hour` o'clock of a day in March 2025.
AppSession at(int hour, const char* app, qint64 minutes) {
    const DateTime start = DateTime::local(2025, 3, 4, hour);
    return AppSession({.appName = QString::fromLatin1(app), .startTime = start, .endTime = start.addMinutes(minutes),
                       .durationSeconds = minutes * 60});
}

// A chart shown with its first data, the widget whose items are read, and a change of its data.
struct ChartCase {
    const char* name;
    std::function<QWidget*(QWidget* window)> build; // shows the first data; returns the items' widget
    std::function<void(QWidget* window)> change;
};

const ChartCase kCharts[] = {
    {"category allocation",
     [](QWidget* window) {
         auto* chart = new CategoryAllocationChart(window);
         chart->setPeriods({}, {0, 1.0 / 60, 0, 0}, QStringLiteral("Dec 16"), QStringLiteral("Dec 17"));
         return chart;
     },
     [](QWidget* window) {
         window->findChild<CategoryAllocationChart*>()->setPeriods(
             {}, {0.1, 0, 0, 0.05}, QStringLiteral("Dec 16"), QStringLiteral("Dec 17"));
     }},
    {"focus trend",
     [](QWidget* window) {
         auto* chart = new ReportsFocusTrendChart(window);
         chart->setPoints({{QStringLiteral("Dec 17"), 0, 0, DateTime::local(2026, 12, 17)}});
         return chart;
     },
     [](QWidget* window) {
         window->findChild<ReportsFocusTrendChart*>()->setPoints(
             {{QStringLiteral("Dec 17"), 61.6, 0.1, DateTime::local(2026, 12, 17)}});
     }},
    {"doughnut",
     [](QWidget* window) {
         auto* chart = new MacroDoughnutChart(window);
         chart->setDistribution(distribution(600, 300));
         return chart;
     },
     [](QWidget* window) { window->findChild<MacroDoughnutChart*>()->setDistribution(distribution(360, 900)); }},
    {"timeline",
     [](QWidget* window) {
         auto* chart = new DailyTimelineChart(window);
         const DateTime day = DateTime::local(2025, 3, 4, 18);
         chart->setData(std::make_shared<const std::vector<AppSession>>(std::vector<AppSession>{
                            at(9, "Code", 50)}),
                        day, {}, std::nullopt);
         return chart->canvas();
     },
     [](QWidget* window) {
         const DateTime day = DateTime::local(2025, 3, 4, 18);
         window->findChild<DailyTimelineChart*>()->setData(
             std::make_shared<const std::vector<AppSession>>(std::vector<AppSession>{
                 at(9, "Code", 80), at(11, "Slack", 20)}),
             day, {}, std::nullopt);
     }},
};

struct ToldCase {
    ChartCase chart;
    bool whileHidden;
};

void PrintTo(const ToldCase& told, std::ostream* out) {
    *out << told.chart.name << (told.whileHidden ? " while hidden" : "");
}

std::vector<ToldCase> toldCases() {
    std::vector<ToldCase> cases;
    for (const bool hidden : {false, true})
        for (const ChartCase& chart : kCharts)
            cases.push_back({chart, hidden});
    return cases;
}

class PaintedItemsTold : public ::testing::TestWithParam<ToldCase> {};

// Read once, then changed: each item read whose name changed is told by its new name, and an item added is
// told as made; nothing is told of an item whose name stayed.
TEST_P(PaintedItemsTold, ANewFigureIsToldToAReaderThatReadTheOldOne) {
    const ChartCase& chart = GetParam().chart;
    QWidget window;
    window.resize(900, 400);
    QWidget* items = chart.build(&window);
    items->resize(860, 360);
    window.show();
    QApplication::processEvents();
    const QStringList before = readAll(items);
    ASSERT_FALSE(before.isEmpty());

    // Changed while the screen is hidden: nothing is told (nothing of it shows) until it shows again.
    const bool hidden = GetParam().whileHidden;
    if (hidden)
        window.hide();
    AccessibilityEvents heard;
    AccessibilityHeard reader;
    ASSERT_TRUE(reader.listening());
    reader.remember(&window);
    chart.change(&window);
    QApplication::processEvents();
    if (hidden) {
        for (const AccessibilityHeard::Event& e : reader.events())
            EXPECT_LT(e.child, 0) << "an item of a hidden chart told: " << e.name.toStdString();
        EXPECT_EQ(heard.events().size(), 0);
        window.show();
        QApplication::processEvents();
    }
    const QStringList after = currentNames(items);
    ASSERT_NE(after, before) << "the change shows other figures";

    QStringList changed;
    const int widgets = int(readAll(items).size()) - int(after.size());
    for (int i = 0; i < after.size(); ++i)
        if (i + widgets < before.size() && before[i + widgets] != after[i])
            changed << after[i];
    EXPECT_EQ(heard.namesOf(items, QAccessible::NameChanged), changed) << chart.name;
    // What reaches the platform's bridge: each new name, told of the item by its widget.
    QStringList told;
    for (const AccessibilityHeard::Event& e : reader.of(QAccessible::NameChanged, items))
        if (e.child >= 0)
            told << e.name;
    EXPECT_EQ(told, changed) << reader.describe(QAccessible::NameChanged).toStdString();
    // The chart's own name is told only when it says something new.
    EXPECT_EQ(reader.repeated(), QStringList());
    if (after.size() > before.size() - widgets) {
        EXPECT_FALSE(heard.of(items, QAccessible::ObjectCreated).isEmpty()) << chart.name << ": an added item";
        EXPECT_FALSE(reader.of(QAccessible::ObjectCreated, items).isEmpty()) << chart.name << ": an added item";
    }
}

INSTANTIATE_TEST_SUITE_P(Charts, PaintedItemsTold, ::testing::ValuesIn(toldCases()),
                         [](const ::testing::TestParamInfo<ToldCase>& info) {
                             QString name = QString::fromLatin1(info.param.chart.name);
                             name.remove(QLatin1Char(' '));
                             return (name + (info.param.whileHidden ? QStringLiteral("WhileHidden") : QString()))
                                 .toStdString();
                         });

} // namespace

} // namespace painted_items_accessible_test
