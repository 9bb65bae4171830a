#include "controllers/calendar/calendar_controller.h"
#include "controllers/categories/categories_fixture.h"
#include "controllers/reports_controller_wiring.h"
#include "fakes/await_task.h"
#include "fakes/recording_shell_services.h"
#include "providers/settings_providers.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/calendar_view.h"
#include "views/categories_view.h"
#include "views/dashboard_view.h"
#include "views/reports_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kept_sections_theme_test {

namespace {

using Shell = DashboardShellController;

void switchTo(DashboardView& view, const AppTheme& theme) {
    ThemeApplier::applyToApplication(theme);
    view.setTheme(theme);
}

// The signed-in window over one graph: the categories, calendar and reports sections are real.
struct KeptSections {
    CategoriesFixture data;
    RecordingShellServices services;
    std::unique_ptr<DashboardView> view;
    const AppTheme light = ThemeService::buildLightTheme(DesktopThemePlatform::windows);
    const AppTheme dark = ThemeService::buildDarkTheme(DesktopThemePlatform::windows);

    KeptSections() {
        for (const char* section : {"calendar", "reports", "categories"})
            data.preferences->setBool(QStringLiteral("has_completed_tour_") + QLatin1String(section), true);
        awaitTask(data.container->read(categoriesTourCompletedProvider.notifier())->completeTour());
        awaitTask(services.tourCompleted->completeTour());
        view = std::make_unique<DashboardView>(new Shell(services.dependencies()));
        view->setSectionFactory([this](int index, bool isDark, DesktopThemePlatform platform, QWidget* parent) -> QWidget* {
            ProviderContainer& c = *data.container;
            if (index == Shell::kCategories)
                return new CategoriesView(data.context(), isDark, platform, parent);
            if (index == Shell::kCalendar)
                return new CalendarView(new CalendarController(ScreenContext{.container = &c}), isDark, platform, parent);
            if (index == Shell::kReports)
                return new ReportsView({.reports = createReportsController(c),
                                        .aiInsights = createAiInsightsCardController(c, {}),
                                        .tasks = createReportsTaskBlockController(c),
                                        .tour = reportsTourFlag(c)},
                                       isDark, platform, parent);
            return nullptr;
        });
        switchTo(*view, light);
        view->resize(1280, 720);
        view->show();
        for (int index : {Shell::kCategories, Shell::kCalendar, Shell::kReports, Shell::kDashboard})
            show(index);
    }
    ~KeptSections() {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeApplier::applyToApplication(light);
    }
    QWidget* show(int index) {
        view->controller()->selectNav(index);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->currentPage() && view->currentPage()->isVisible(); }));
        data.settle();
        QCoreApplication::processEvents();
        return view->currentPage();
    }
};

// `page` is drawn in `theme`, nothing of it in `old`: its background, and the text of each label that
// shows.
::testing::AssertionResult takesLook(QWidget* page, const AppTheme& theme, const AppTheme& old) {
    const QColor window = page->palette().color(QPalette::Window);
    if (window != ThemeApplier::palette(theme).color(QPalette::Window))
        return ::testing::AssertionFailure() << "page background " << window.name().toStdString();
    int labels = 0;
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        ++labels;
        if (label->palette().color(QPalette::WindowText) == old.textColor)
            return ::testing::AssertionFailure() << "label \"" << label->text().toStdString() << "\" in the old text colour";
    }
    if (labels == 0)
        return ::testing::AssertionFailure() << "no label shows";
    return ::testing::AssertionSuccess();
}

// A change of look while the kept sections are hidden: none of them is rebuilt meanwhile (a rebuild from
// inside the application's restyle deleted widgets the restyle was still walking), and each takes the new
// look when it shows again.
TEST(KeptSectionsTheme, AHiddenSectionIsRestyledWhenItShowsNotBefore) {
    KeptSections shell;
    std::map<int, QPointer<QWidget>> pages;
    for (int index : {Shell::kCategories, Shell::kCalendar, Shell::kReports}) {
        pages[index] = shell.show(index);
        ASSERT_TRUE(pages[index]);
        // Their lists, as a screen reader walking them makes them.
        for (QComboBox* combo : pages[index]->findChildren<QComboBox*>())
            combo->view();
    }
    shell.show(Shell::kDashboard);
    std::map<int, QList<QPointer<QWidget>>> parts;
    for (const auto& [index, page] : pages)
        for (QWidget* widget : page->findChildren<QWidget*>())
            parts[index] << widget;
    switchTo(*shell.view, shell.dark);
    const QColor darkWindow = ThemeApplier::palette(shell.dark).color(QPalette::Window);
    const QColor lightWindow = ThemeApplier::palette(shell.light).color(QPalette::Window);
    // What shows has the new look as soon as the change is made; a kept section keeps its old look until
    // it shows (restyling it meanwhile would cost the change its time).
    EXPECT_TRUE(takesLook(shell.view->currentPage(), shell.dark, shell.light));
    for (const auto& [index, page] : pages)
        EXPECT_EQ(page->palette().color(QPalette::Window), lightWindow) << index;
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    for (const auto& [index, page] : pages) {
        ASSERT_TRUE(page) << index << " is kept";
        EXPECT_FALSE(page->isVisible());
        // Nothing of it is built anew for a look no one sees.
        EXPECT_EQ(std::count(parts[index].begin(), parts[index].end(), nullptr), 0) << index;
    }
    for (const auto& [index, page] : pages) {
        SCOPED_TRACE(index);
        EXPECT_EQ(shell.show(index), page.data()) << "shown again, not built anew";
        EXPECT_TRUE(takesLook(page, shell.dark, shell.light));
        for (QWidget* widget : page->findChildren<QWidget*>())
            if (widget->isVisible() && !widget->testAttribute(Qt::WA_SetPalette)) {
                EXPECT_EQ(widget->palette().color(QPalette::Window), darkWindow)
                    << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            }
    }
}

} // namespace

} // namespace kept_sections_theme_test
