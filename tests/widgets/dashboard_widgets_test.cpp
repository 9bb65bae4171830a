/*
 * Checks what the dashboard's widgets show while data loads, after a failure and once figures are
 * there. The loading tests override a provider with heldRead, look at the page shown while the
 * ManualGate is closed, then open it and run the event loop before looking again. The chart tests
 * feed a distribution straight to the widget and compare its geometry, selection and accessible
 * texts with it. Event processing must come between opening a gate and reading a page, as the page
 * changes when the waiting read resumes.
 */
#include "controllers/categories/categories_fixture.h"
#include "controllers/dashboard/session_detail_controller.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "views/dashboard_panel.h"
#include "views/session_detail_panel.h"
#include "widgets/circular_spinner.h"
#include "widgets/dashboard_card.h"
#include "widgets/macro_doughnut_chart.h"
#include "widgets/macro_doughnut_geometry.h"

#include <QAccessible>
#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace dashboard_widgets_test {

namespace {

namespace DG = MacroDoughnutGeometry;

// A read model held loading until its gate opens, then answering `value` or failing.
template <typename T> auto heldRead(std::shared_ptr<ManualGate> gate, T value, bool fails) {
    // The captures live in this lambda and not in the coroutine's frame, so the lambda must
    // outlive a task that waits at the gate. The gate is shared because the test opens it from
    // outside while the read is suspended.
    return [gate, value, fails](Ref&) -> QCoro::Task<T> {
        co_await gate->wait();
        if (fails)
            throw std::runtime_error("disk unplugged");
        co_return value;
    };
}

// The page of a stack that is shown.
QWidget* shownPage(QWidget* parent, const QString& stackOwnerName = QString()) {
    // The search goes through all descendants and the first match wins. Without a name that is the
    // first stack found; with one, the stack's direct parent must carry it, which keeps nested
    // stacks apart.
    for (auto* stack : parent->findChildren<QStackedWidget*>())
        if (stackOwnerName.isEmpty() || stack->parentWidget()->objectName() == stackOwnerName)
            return stack->currentWidget();
    return nullptr;
}

TEST(DashboardPanel, ASpinnerWhileTodayLoadsThenTheErrorText) {
    auto gate = std::make_shared<ManualGate>();
    // The read fails, so the empty vector is never delivered and serves to fix the type the
    // provider answers with.
    CategoriesFixture data({todaySessionsProvider.overrideWith(heldRead(gate, std::vector<AppSession>{}, true))});
    DashboardPanel panel(data.context(), false, DesktopThemePlatform::windows);
    panel.resize(960, 700);
    panel.show();
    processEvents();
    QWidget* page = shownPage(&panel, DashboardPanel::kKey);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->findChild<CircularSpinner*>(), nullptr) << "the spinner stands while today loads";

    gate->open();
    // Several rounds, because work done in one may queue more: the read resumes, its error is
    // passed on, and the panel changes its page.
    for (int i = 0; i < 5; ++i)
        processEvents();
    auto* error = panel.findChild<QLabel*>("dashboard-error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(shownPage(&panel, DashboardPanel::kKey), error);
    EXPECT_TRUE(error->text().startsWith("Error: ")) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains("disk unplugged")) << error->text().toStdString();
}

TEST(DashboardCard, TheMacosLookClipsItsContentToTheRoundedFrame) {
    for (const DesktopThemePlatform platform : {DesktopThemePlatform::macos, DesktopThemePlatform::windows}) {
        DashboardCard card;
        card.setLook(adaptiveCardLook(platform, false, Qt::white));
        card.resize(300, 200);
        // A widget without a mask returns an empty region, so one flag states the expectation for
        // both platforms. On macOS the point (1, 1) lies in the cut corner, while (150, 100) is
        // the middle of the 300 by 200 card.
        const bool clips = platform == DesktopThemePlatform::macos;
        EXPECT_EQ(card.look().clipsContent, clips);
        EXPECT_EQ(!card.mask().isEmpty(), clips);
        if (clips) {
            EXPECT_FALSE(card.mask().contains(QPoint(1, 1))) << "the corner is cut";
            EXPECT_TRUE(card.mask().contains(QPoint(150, 100)));
        }
    }
}

// Three groups: 60 %, 36 %, 4 %.
DashboardFigures::MacroDistribution threeGroups() {
    // The groups add up to the total, 6000 + 3600 + 400, and stand largest first, so index 0 is
    // the group selected when nothing is hovered.
    DashboardFigures::MacroDistribution d;
    d.totalSeconds = 10000;
    d.groups = {{QStringLiteral("Deep Work"), 6000, DashboardFigures::groupColor(QStringLiteral("Deep Work"))},
                {QStringLiteral("Operations"), 3600, DashboardFigures::groupColor(QStringLiteral("Operations"))},
                {QStringLiteral("Personal"), 400, DashboardFigures::groupColor(QStringLiteral("Personal"))}};
    return d;
}

TEST(MacroDoughnutChart, HoverSelectsASectionAndLabelsStartAtFivePercent) {
    MacroDoughnutChart chart;
    chart.setDistribution(threeGroups());
    chart.resize(480, chart.heightForWidth(480));
    chart.show();
    chart.finishAnimation();
    processEvents();

    // Computed from the chart's own distribution and selection, so the test aims at the sections
    // the chart has. The third group's 4% is below the limit of 5%, so its label is empty.
    const auto slices = DG::slices(chart.distribution(), chart.selectedIndex());
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].label, QStringLiteral("60%"));
    EXPECT_EQ(slices[1].label, QStringLiteral("36%"));
    EXPECT_EQ(slices[2].label, std::nullopt) << "4 % has no label on its section";

    const QRectF area = chart.doughnutArea();
    const DG::Ring ring = DG::ring(area);
    // The centre of the label is a point sure to lie on the second section. It serves again after
    // the visit to the hole, when the selection is back at 0 as it was when the slices were
    // computed.
    const QPoint overSecond = DG::labelCentre(ring, slices[1]).toPoint();
    QTest::mouseMove(&chart, overSecond);
    EXPECT_EQ(chart.touchedIndex(), 1);
    EXPECT_EQ(chart.selectedIndex(), 1);
    QTest::mouseMove(&chart, ring.centre.toPoint()); // the hole: the largest again
    EXPECT_EQ(chart.touchedIndex(), -1);
    EXPECT_EQ(chart.selectedIndex(), 0);
    QTest::mouseMove(&chart, overSecond);
    // Sent by hand, so the pointer need not really move off the widget. Unlike the hole, which
    // resets the touched index to -1, leaving must change nothing.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.touchedIndex(), 1) << "leaving keeps the selection";
}

// Minutes of "1h 5m" or "7m"; seconds of "43s" (as whole minutes or seconds, by what the text holds).
long long unitsOf(const QString& text) {
    // "1h 5m" gives 65, "7m" gives 7 and "43s" gives 43, since a missing hours part converts to 0.
    // Any other form gives -1. The unit is not returned, so two results compare well just when
    // both texts use the same one.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^(?:(\\d+)h )?(\\d+)([ms])$")).match(text.trimmed());
    return m.hasMatch() ? m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong() : -1;
}

// The legend's minutes add up to the time tracked the chart tells, and to the breakdown of each group;
// a group's time reads as the reports write it (minutes to the nearest).
TEST(MacroDoughnutChart, TheLegendsMinutesAddUpToTheTimeTracked) {
    struct Case {
        std::vector<qint64> groups; // Deep Work, Operations, Personal, Miscellaneous
        QString tracked;
        QString deepWork;
    };
    // The first row holds 610 seconds, shown as 10m. Rounding each group to the nearest minute
    // would give 6 + 3 + 1 + 1 = 11, so the parts have to be fitted to the whole. The last row
    // stays under a minute and is told in seconds.
    const Case cases[] = {
        // One by one 5 + 2 + 1 + 0 = 8 beside 10m.
        {{351, 152, 64, 43}, QStringLiteral("10m"), QStringLiteral("6m")},
        {{1641, 298, 119, 0}, QStringLiteral("34m"), QStringLiteral("27m")},
        {{3599, 59, 1, 0}, QStringLiteral("1h 1m"), QStringLiteral("1h 0m")},
        {{30, 20, 0, 0}, QStringLiteral("50s"), QStringLiteral("30s")},
    };
    const QString names[] = {QStringLiteral("Deep Work"), QStringLiteral("Operations"), QStringLiteral("Personal"),
                             QStringLiteral("Miscellaneous")};
    for (const Case& c : cases) {
        std::vector<AppSession> sessions;
        const qint64 ids[] = {1, 2, 3, 9}; // a focus, a work, a personal and the miscellaneous category
        // Each group is split in two so that its breakdown has several lines: 351 becomes 175 and
        // 176, while 1 becomes 0 and 1 and the 0 is dropped. The parity of the list's size gives
        // the halves different ids, such as 100 and 101.
        for (size_t g = 0; g < c.groups.size(); ++g)
            for (const qint64 half : {c.groups[g] / 2, c.groups[g] - c.groups[g] / 2}) // two categories' worth
                if (half > 0)
                    sessions.push_back(AppSession(
                        {.appName = QStringLiteral("App"),
                         .category = std::make_shared<const Category>(Category{
                             .id = ids[g] * 100 + qint64(sessions.size() % 2), .displayName = names[g],
                             .isFocusCategory = g == 0, .isWorkCategory = g == 1}),
                         .durationSeconds = half}));
        // The miscellaneous halves got ids 900 and 901; both now take the one category with id 9.
        for (AppSession& session : sessions)
            if (session.category->id && *session.category->id / 100 == 9)
                session.category = std::make_shared<const Category>(Category{.id = 9, .displayName = QStringLiteral("Misc")});
        MacroDoughnutChart chart;
        chart.setDistribution(DashboardFigures::macroDistribution(sessions, EffectiveCategories{}));
        chart.resize(480, chart.heightForWidth(480));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&chart);
        const QString description = face->text(QAccessible::Description);
        SCOPED_TRACE(description.toStdString());
        ASSERT_TRUE(description.endsWith(QStringLiteral(": ") + c.tracked));
        long long sum = 0;
        int legend = 0;
        for (int i = 0; i < face->childCount(); ++i) {
            // Picks the legend out of all accessible children: "Deep Work (1h 40m), 60%" yields
            // the name and the time. Children of another form, such as the breakdown's heading,
            // are skipped.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(.+) \\((.+)\\), \\d+%$"))
                                                  .match(face->child(i)->text(QAccessible::Name));
            if (!m.hasMatch())
                continue;
            ++legend;
            sum += unitsOf(m.captured(2));
            if (m.captured(1) == QStringLiteral("Deep Work")) {
                EXPECT_EQ(m.captured(2), c.deepWork);
            }
        }
        // A group without time has no legend entry, so the second row expects three entries and
        // the last one two.
        EXPECT_EQ(legend, int(std::count_if(c.groups.begin(), c.groups.end(), [](qint64 s) { return s > 0; })));
        EXPECT_EQ(sum, unitsOf(c.tracked));
        // Each group's breakdown adds up to what its legend entry shows.
        const DashboardFigures::MacroDistribution& d = chart.distribution();
        const DurationsBesideWhole shown = d.shownDurations();
        for (int g = 0; g < int(d.groups.size()); ++g) {
            long long lines = 0;
            // section(' ', 0, -2) drops the last word of the value and keeps the time before it,
            // even one of two words such as "1h 5m".
            for (const DashboardFigures::BreakdownLine& line : DashboardFigures::breakdown(d, g))
                lines += unitsOf(line.valueText.section(QLatin1Char(' '), 0, -2));
            EXPECT_EQ(lines, unitsOf(shown.parts[size_t(g)])) << g;
        }
    }
}

TEST(MacroDoughnutChart, AnEmptyDayIsOnlyItsText) {
    MacroDoughnutChart chart;
    chart.setDistribution({});
    EXPECT_EQ(chart.heightForWidth(480), int(DG::kEmptyHeight));
    chart.resize(480, chart.heightForWidth(480));
    const QImage shot = chart.grab().toImage();
    // Looks along the middle row alone and stops at the first pixel that is not fully transparent.
    bool drawn = false; // some text in the middle band, nothing of a ring
    for (int x = 0; x < shot.width() && !drawn; ++x)
        drawn = shot.pixelColor(x, shot.height() / 2).alpha() > 0;
    EXPECT_TRUE(drawn);
}

TEST(SessionDetailPanel, ThePickerShowsASpinnerThenTheErrorOrTheList) {
    for (const bool fails : {true, false}) {
        // Each pass needs a gate of its own, as the one before has been opened.
        auto gate = std::make_shared<ManualGate>();
        const std::vector<Category> list{*CategoriesFixture::category(1, "Development", "#3498db"),
                                         *CategoriesFixture::category(5, "Social", "#e74c3c")};
        CategoriesFixture held({categoriesProvider.overrideWith(heldRead(gate, list, fails))});
        QWidget window;
        window.resize(960, 700);
        window.show();
        auto* controller = new SessionDetailController(
            AppSession({.appName = QStringLiteral("Code"), .durationSeconds = 60}), held.context());
        SessionDetailPanel* panel = SessionDetailPanel::open(controller, AppTheme(), &window);
        processEvents();
        EXPECT_NE(shownPage(panel->sheet())->findChild<CircularSpinner*>(), nullptr) << fails;

        gate->open();
        for (int i = 0; i < 5; ++i)
            processEvents();
        // Read again after the gate opens, because the stack now shows another page: the error
        // label itself or the picker with both categories.
        QWidget* shown = shownPage(panel->sheet());
        if (fails) {
            auto* message = qobject_cast<QLabel*>(shown);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->text(), "Error: disk unplugged");
        } else {
            EXPECT_EQ(shown, panel->picker());
            EXPECT_EQ(panel->picker()->count(), 2);
        }
    }
}

} // namespace

} // namespace dashboard_widgets_test
