// Walks every screen as a screen reader and a keyboard would: each widget shown is asked through Qt's
// accessibility interface what it is. A focusable or informative item without a name, a chart without a
// summary, and a widget the mouse can press that the keyboard cannot reach, are reported with the screen
// and where they sit.
#include "controllers/calendar/calendar_graph.h"
#include "controllers/categories/categories_fixture.h"
#include "controllers/dashboard/session_detail_controller.h"
#include "controllers/integrations/integrations_fixture.h"
#include "controllers/settings_screens_graph.h"
#include "fakes/cloud_stack.h"
#include "fakes/fake_locale_source.h"
#include "fakes/fake_user_preferences_remote.h"
#include "fakes/manual_clock.h"
#include "fakes/memory_report_records.h"
#include "fakes/recording_analytics_client.h"
#include "fakes/recording_shell_services.h"
#include "fakes/sample_records.h"
#include "fakes/time_zone_guard.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/dashboard_refresh_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "providers/settings_providers.h"
#include "services/repository/supabase_service.h"
#include "services/repository/user_preferences_service.h"
#include "services/telemetry/analytics_service.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/auth_view.h"
#include "views/categories_view.h"
#include "views/dashboard_panel.h"
#include "views/dashboard_view.h"
#include "views/session_detail_panel.h"
#include "views/integrations_view.h"
#include "views/onboarding_view.h"
#include "views/preferences_view.h"
#include "views/reports_view.h"
#include "views/settings_view.h"
#include "views/shown_calendar.h"
#include "widgets/accessible_control.h"
#include "widgets/pill_tab_bar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace accessibility_walk_test {

namespace {

// Where a widget sits: its class and object name, and those of its named ancestors.
QString pathOf(const QWidget* widget, const QWidget* root) {
    QStringList parts;
    for (const QWidget* w = widget; w && w != root; w = w->parentWidget())
        if (w == widget || !w->objectName().isEmpty())
            parts.prepend(QString::fromLatin1(w->metaObject()->className()) +
                          (w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName()));
    return parts.join(QStringLiteral(" > "));
}

// Drawn only to look at: shapes, icons and spinners that say nothing a neighbouring text does not.
bool isDecoration(const QWidget* widget) {
    static const QStringList decorations = {
        QStringLiteral("DecorativeBackground"), QStringLiteral("CircularSpinner"),
        QStringLiteral("CategoryDot"), QStringLiteral("ScreenIcon"), QStringLiteral("SoftShadow"),
        QStringLiteral("CardBackdrop"), QStringLiteral("QScrollBar"), QStringLiteral("QSizeGrip"),
        QStringLiteral("QRubberBand"), QStringLiteral("QFocusFrame"),
        // The icon a field shows before its text.
        QStringLiteral("QLineEditIconButton"),
    };
    for (const QMetaObject* m = widget->metaObject(); m; m = m->superClass())
        if (decorations.contains(QString::fromLatin1(m->className())))
            return true;
    return false;
}

// A widget of this program's own that paints what it shows and has no widgets inside it: it shows
// information only a name can tell.
bool isInformative(const QWidget* widget) {
    if (isDecoration(widget) || QString::fromLatin1(widget->metaObject()->className()).startsWith('Q'))
        return false;
    for (const QObject* child : widget->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && w->isVisible())
            return false;
    return widget->width() >= 24 && widget->height() >= 24;
}

// Reacts to a press of the mouse: a button, or a widget that shows the hand over it.
bool isMouseReactive(const QWidget* widget) {
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// The widget is one item of a group that is a single Tab stop (a radio group, the days of a month):
// the keyboard reaches it by the arrows from the group's stop, the one item of its kind there that Tab
// reaches.
bool isReachedByArrows(const QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    QAccessibleInterface* parent = face ? face->parent() : nullptr;
    const auto* group = parent ? qobject_cast<const QWidget*>(parent->object()) : nullptr;
    if (!AccessibleRoles::isRovingGroup(group))
        return false;
    int stops = 0;
    for (int i = 0; i < parent->childCount(); ++i)
        if (const auto* item = qobject_cast<const QWidget*>(parent->child(i)->object());
            item && item->metaObject() == widget->metaObject() && item->isVisible() &&
            (item->focusPolicy() & Qt::TabFocus))
            ++stops;
    return stops == 1;
}

bool isShownIn(const QWidget* widget, const QWidget* root) {
    if (!widget->isVisible())
        return false;
    const QRect onRoot(widget->mapTo(root, QPoint(0, 0)), widget->size());
    return onRoot.intersects(root->rect());
}

QString nameOf(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Everything wrong with the widgets shown under `root`.
QStringList faultsUnder(QWidget* root) {
    QStringList faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!isShownIn(widget, root) || !widget->isEnabled() || isDecoration(widget))
            continue;
        const bool focusable = widget->focusPolicy() & Qt::TabFocus;
        const QString where = pathOf(widget, root);
        if (isMouseReactive(widget) && !focusable && !widget->focusProxy() && !isReachedByArrows(widget))
            faults << QStringLiteral("mouse only: ") + where;
        if ((focusable || isInformative(widget)) && nameOf(widget).isEmpty())
            faults << QStringLiteral("no name: ") + where;
        // A chart says what it sums up before its items are walked one by one.
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            face && face->role() == QAccessible::Chart && face->text(QAccessible::Description).trimmed().isEmpty())
            faults << QStringLiteral("no summary: ") + where;
        // The rows of a list are told by name too.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
            for (int i = 0; face && i < std::min(face->childCount(), 200); ++i) {
                QAccessibleInterface* item = face->child(i);
                if (item && item->role() != QAccessible::ColumnHeader && item->role() != QAccessible::RowHeader &&
                    item->text(QAccessible::Name).trimmed().isEmpty())
                    faults << QStringLiteral("no name: %1 row %2").arg(where).arg(i);
            }
        }
    }
    return faults;
}

AppTheme themeOf(bool dark) {
    return ThemeService::buildTheme(DesktopThemePlatform::windows, dark ? Brightness::dark : Brightness::light);
}

void settle(int rounds = 6) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents();
}

void show(QWidget* view, QSize size = {1200, 800}) {
    view->resize(size);
    view->show();
    settle();
}

// A screen and how to walk each of its states.
struct ScreenCase {
    const char* name;
    std::function<QStringList()> walk;
};

QStringList walkAuth() {
    struct Fakes {
        CloudStack stack;
        std::shared_ptr<SupabaseService> supabase = std::make_shared<SupabaseService>(
            stack.cloud, stack.clock, stack.clock, [](const QUrl&) { return false; });
        AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), stack.clock};
    } fakes;
    AuthController::Dependencies deps;
    deps.supabase = fakes.supabase;
    deps.refresh = std::make_shared<DashboardRefreshNotifier>();
    deps.analytics = &fakes.analytics;
    deps.prepareRepositoryReset = [] { return AuthController::RepositoryResetStep(); };
    deps.toast = [](AppToastVariant, const QString&, auto) {};
    AuthView view(std::move(deps));
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view);
    QStringList faults = faultsUnder(&view);
    // The registering mode adds the agreement line.
    if (auto* toggle = view.findChild<QAbstractButton*>(QStringLiteral("toggleSignInButton"))) {
        toggle->click();
        settle();
        faults += faultsUnder(&view);
    }
    return faults;
}

QStringList walkOnboarding() {
    auto clock = std::make_shared<ManualClock>(DateTime::utc(2026, 3, 2, 8, 0));
    AnalyticsService analytics{std::make_shared<RecordingAnalyticsClient>(), clock};
    std::shared_ptr<PreferencesStore> store = std::make_shared<InMemoryPreferencesStore>();
    auto userPreferences = std::make_shared<UserPreferencesService>(
        std::make_shared<FakeUserPreferencesRemote>(), clock, [] { return QStringLiteral("UTC"); });
    OnboardingController::Dependencies deps;
    deps.analytics = &analytics;
    deps.locale = std::make_shared<LocaleStateNotifier>(std::make_shared<FakeLocaleSource>(), store, userPreferences);
    deps.consent = std::make_shared<AnalyticsConsentNotifier>(store, nullptr);
    deps.currentUserId = [] { return std::nullopt; };
    deps.userPreferences = userPreferences;
    deps.applyStorageMode = [](DataStoragePreference) -> QCoro::Task<void> { co_return; };
    deps.onboardingCompleted = std::make_shared<OnboardingCompletedNotifier>(store, userPreferences);
    OnboardingView view(std::move(deps), OnboardingView::TimePicker(
                                             [](QWidget*, QTime, const QString&, const QLocale&, auto) {}));
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1000, 720});
    QStringList faults;
    for (int page = 0; page < 5; ++page) {
        view.finishAnimations();
        settle();
        for (const QString& fault : faultsUnder(&view))
            faults << QStringLiteral("page %1: ").arg(page) + fault;
        if (auto* next = view.findChild<QAbstractButton*>(QStringLiteral("onboarding.next")); next && next->isVisible())
            next->click();
    }
    return faults;
}

QStringList walkShell() {
    RecordingShellServices services;
    awaitTask(services.tourCompleted->completeTour());
    DashboardView view(new DashboardShellController(services.dependencies()));
    ThemeApplier::applyTo(&view, themeOf(false));
    view.setTheme(themeOf(false));
    view.resize(1280, 720);
    view.show();
    processEvents(2 * DashboardShellController::kRebuiltDays + 4);
    return faultsUnder(&view);
}

QStringList walkSettings() {
    SettingsScreensGraph graph;
    graph.cloud.signIn(QStringLiteral("ada@example.com"));
    SettingsView view(*graph.container, false);
    show(&view, {1100, 760});
    while (view.isBuilding())
        settle(1);
    // The whole page, not only what the window shows of it.
    view.resize(1100, 2400);
    settle();
    return faultsUnder(&view);
}

QStringList walkPreferences() {
    SettingsScreensGraph graph;
    graph.preferences->setBool("has_completed_tour_preferences", true);
    PreferencesView view(*graph.container, false);
    show(&view, {1100, 4000});
    while (view.isBuilding())
        settle(1);
    return faultsUnder(&view);
}

QStringList walkIntegrations() {
    IntegrationsGraph graph;
    graph.preferences->setBool("has_completed_tour_integrations", true);
    IntegrationsView view(*graph.container, graph.hooks(), false);
    show(&view, {1100, 2400});
    while (view.isBuilding())
        settle(1);
    return faultsUnder(&view);
}

QStringList walkCategories() {
    CategoriesFixture data;
    awaitTask(data.container->read(categoriesTourCompletedProvider.notifier())->completeTour());
    CategoriesView view(data.context(), false, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1200, 900});
    data.settle();
    QStringList faults;
    PillTabBar* tabs = view.tabBar();
    for (int tab = 0; tab < 4; ++tab) {
        tabs->setCurrentIndex(tab);
        data.settle();
        settle();
        for (const QString& fault : faultsUnder(&view))
            faults << QStringLiteral("tab %1: ").arg(tab) + fault;
    }
    return faults;
}

QStringList walkCalendar() {
    CalendarGraph calendar{DateTime::local(2026, 3, 2, 10, 15)};
    calendar.scheduled(QStringLiteral("Write report"), DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 3, 2, 11));
    awaitTask(calendar.service->createTask(QStringLiteral("Read the paper")));
    auto view = shownCalendar(calendar);
    return faultsUnder(view.get());
}

QStringList walkDashboard() {
    CategoriesFixture data;
    DashboardPanel panel(data.context(), false, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(&panel, themeOf(false));
    show(&panel, {1280, 1400});
    data.settle();
    settle();
    return faultsUnder(&panel);
}

// The panel a session of the timeline opens, with its category picker shown.
QStringList walkSessionPanel() {
    CategoriesFixture data;
    QWidget window;
    ThemeApplier::applyTo(&window, themeOf(false));
    show(&window, {960, 720});
    auto* controller = new SessionDetailController(
        AppSession({.appName = QStringLiteral("Code"), .durationSeconds = 60}), data.context());
    QPointer<SessionDetailPanel> panel = SessionDetailPanel::open(controller, themeOf(false), &window);
    data.settle();
    settle();
    if (!panel)
        return {QStringLiteral("the panel did not open")};
    QStringList faults = faultsUnder(panel);
    if (auto* picker = panel->findChild<QWidget*>(SessionDetailPanel::kPickerKey); !picker || !picker->isVisible())
        faults << QStringLiteral("the category picker is not shown");
    return faults;
}

QStringList walkReports() {
    TimeZoneGuard zone{"Europe/Berlin"};
    auto clock = std::make_shared<ManualClock>(DateTime::local(2026, 3, 9, 9, 0));
    auto records = std::make_shared<MemoryReportRecords>();
    const auto coding = sample::category(1, true, false, QStringLiteral("Coding"));
    for (int d = 0; d < 8; ++d) {
        const DateTime day = DateTime::local(2026, 3, 2 + d);
        HourlyCategoryAggregate::Params p;
        p.hour = day.addSeconds(9 * 3600);
        p.category = coding;
        p.durationSeconds = 1800;
        records->aggregates.emplace_back(std::move(p));
        records->sessions.push_back(sample::session(day.addSeconds(9 * 3600), 5400, coding));
    }
    ReportsView::Parts parts;
    ReportsController::Dependencies rd;
    rd.records = [records] { return std::static_pointer_cast<ReportRecordSource>(records); };
    rd.clock = clock;
    parts.reports = new ReportsController(std::move(rd));
    AiInsightsCardController::Dependencies ad;
    ad.watch = [](DateTime, std::function<void(const AiInsightsCardController::RowState&)>) {
        return ProviderSubscription();
    };
    ad.deleteRow = [](QString, QString) -> QCoro::Task<void> { co_return; };
    ad.generate = [](QString) -> QCoro::Task<void> { co_return; };
    parts.aiInsights = new AiInsightsCardController(std::move(ad));
    ReportsTaskBlockController::Dependencies td;
    td.watch = [](ReportRange, std::function<void(const AsyncValue<ReportsTaskBlockController::TaskList>&)>) {
        return ProviderSubscription();
    };
    parts.tasks = new ReportsTaskBlockController(std::move(td));
    parts.tour = TourFlag{[] { return true; }, [] {}};
    ReportsView view(std::move(parts), false, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(&view, themeOf(false));
    show(&view, {1180, 2400});
    std::vector<DailySummary> summaries;
    for (int d = 0; d < 7; ++d) {
        DailySummary s;
        s.date = DateTime::local(2026, 3, 2 + d);
        s.efficiencyScore = 50 + 5 * d;
        s.focusSeconds = 3600;
        summaries.push_back(s);
    }
    view.controller()->setDailySummaries(std::make_shared<const std::vector<DailySummary>>(summaries));
    view.controller()->setTodaySessions(std::make_shared<const std::vector<AppSession>>());
    for (int i = 0; i < 50 && !view.showsSections(); ++i)
        processEvents(1);
    settle();
    return faultsUnder(&view);
}

const ScreenCase kScreens[] = {
    {"sign-in", walkAuth},
    {"onboarding", walkOnboarding},
    {"shell", walkShell},
    {"settings", walkSettings},
    {"preferences", walkPreferences},
    {"integrations", walkIntegrations},
    {"categories", walkCategories},
    {"calendar", walkCalendar},
    {"dashboard", walkDashboard},
    {"session panel", walkSessionPanel},
    {"reports", walkReports},
};

class AccessibilityWalk : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(AccessibilityWalk, EveryItemHasANameAndEveryPressableWidgetTakesTheFocus) {
    const ScreenCase& screen = GetParam();
    const QStringList faults = screen.walk();
    EXPECT_TRUE(faults.isEmpty()) << screen.name << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, AccessibilityWalk, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.remove(QLatin1Char('-'));
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

} // namespace

} // namespace accessibility_walk_test
