#include "views/dashboard_view.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/kept_section_page.h"
#include "views/section_placeholder_page.h"
#include "views/sign_out_progress_dialog.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/sidebar_activity_rail.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Shell = DashboardShellController;

// The rail's upper and lower groups, in their order.
std::vector<SidebarRailItem> upperItems(const Translations& texts) {
    return {{Shell::kDashboard, QStringLiteral("dashboard"), texts.sidebar.dashboard()},
            {Shell::kReports, QStringLiteral("reports"), texts.sidebar.reports()},
            {Shell::kCalendar, QStringLiteral("calendar"), texts.sidebar.calendar()},
            {Shell::kCategories, QStringLiteral("categories"), texts.sidebar.categories()},
            {Shell::kIntegrations, QStringLiteral("integrations"), texts.sidebar.integrations()}};
}

std::vector<SidebarRailItem> footerItems(const Translations& texts) {
    return {{Shell::kPreferences, QStringLiteral("preferences"), texts.sidebar.preferences()},
            {Shell::kSettings, QStringLiteral("settings"), texts.sidebar.settings()}};
}

// Until a section's screen exists its page carries the rail label as its title.
QWidget* placeholderPage(int index, const Translations& texts) {
    std::vector<SidebarRailItem> items = upperItems(texts);
    for (SidebarRailItem& item : footerItems(texts))
        items.push_back(std::move(item));
    for (const SidebarRailItem& item : items)
        if (item.index == index && index != Shell::kDashboard)
            return new SectionPlaceholderPage(item.label);
    return new SectionPlaceholderPage(texts.dashboard.title(), texts.dashboard.subtitle());
}

} // namespace

DashboardView::DashboardView(DashboardShellController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_rail(new SidebarActivityRail(this)),
      m_content(new QWidget(this)), m_theme(ThemeService::buildLightTheme(controller->platform())) {
    setObjectName(QStringLiteral("dashboard-view"));
    m_controller->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_rail);
    m_content->setObjectName(QStringLiteral("dashboard-content"));
    m_content->setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    m_content->setAttribute(Qt::WA_StyledBackground);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content, 1);

    m_rail->setTrackingIndicatorKey(kTrackingIndicatorKey);
    connect(m_rail, &SidebarActivityRail::selected, m_controller, &DashboardShellController::selectNav);
    connect(m_rail, &SidebarActivityRail::toggleTrackingRequested, m_controller,
            &DashboardShellController::toggleTracking);
    connect(m_rail, &SidebarActivityRail::signOutRequested, this, &DashboardView::startSignOut);
    connect(m_controller, &DashboardShellController::selectedIndexChanged, this, &DashboardView::showSection);
    connect(m_controller, &DashboardShellController::trackingChanged, this, &DashboardView::refreshRail);
    connect(m_controller, &DashboardShellController::platformChanged, this, &DashboardView::refreshRail);
    connect(m_controller, &DashboardShellController::tourRequested, this, &DashboardView::showTour);
    m_controller->setProgressPresenter(
        [this](const QString& text) { return SignOutProgressDialog::open(text, window()); });

    retranslate();
}

void DashboardView::setSectionFactory(SectionFactory factory) {
    m_sectionFactory = std::move(factory);
    dropKeptPages();
    showSection(m_controller->selectedIndex());
}

void DashboardView::setTheme(const AppTheme& theme) {
    m_theme = theme;
    m_rail->setTheme(theme);
    refreshRail();
}

void DashboardView::retranslate() {
    const auto texts = t();
    m_rail->setItems(upperItems(*texts), footerItems(*texts));
    refreshRail();
    // A section's own screen follows the locale itself and keeps its state; a stand-in page is rebuilt.
    if (!m_page || qobject_cast<SectionPlaceholderPage*>(m_page))
        showSection(m_controller->selectedIndex());
}

void DashboardView::refreshRail() {
    m_rail->setSelectedIndex(m_controller->selectedIndex());
    m_rail->setTracking(m_controller->isTracking(), m_controller->trackingTooltip());
    m_rail->setProfile(m_controller->initials(), m_controller->userLabel(), m_controller->accountLabel(),
                       m_controller->signOutLabel());
    m_rail->setTopInset(m_controller->topInset());
}

void DashboardView::showSection(int index) {
    m_rail->setSelectedIndex(index);
    leavePage();
    const DesktopThemePlatform platform = m_controller->platform();
    const auto kept = m_kept.find(index);
    if (kept != m_kept.end() && kept->second.page && kept->second.platform == platform) {
        // Shown again as a new page would open, without building it anew.
        m_page = kept->second.page;
        dynamic_cast<KeptSectionPage*>(m_page.data())->sectionReentered();
        m_page->show();
        return;
    }
    if (kept != m_kept.end()) {
        if (kept->second.page)
            kept->second.page->deleteLater(); // built for another look
        m_kept.erase(kept);
    }
    // Each other section starts from its initial state: a new page is built.
    const bool isDark = m_theme.brightness() == Brightness::dark;
    QWidget* page = m_sectionFactory ? m_sectionFactory(index, isDark, platform) : nullptr;
    if (!page)
        page = placeholderPage(index, *t());
    page->setParent(m_content);
    m_content->layout()->addWidget(page);
    if (dynamic_cast<KeptSectionPage*>(page))
        m_kept[index] = {page, platform};
    page->show();
    m_page = page;
}

void DashboardView::leavePage() {
    if (!m_page)
        return;
    m_page->hide();
    const bool kept = std::any_of(m_kept.begin(), m_kept.end(),
                                  [this](const auto& entry) { return entry.second.page == m_page; });
    if (kept)
        dynamic_cast<KeptSectionPage*>(m_page.data())->sectionLeft();
    else
        m_page->deleteLater(); // the click of the page's own button may have brought the change
    m_page = nullptr;
}

void DashboardView::dropKeptPages() {
    for (auto& [index, kept] : m_kept)
        if (kept.page && kept.page != m_page)
            kept.page->deleteLater();
    // The page shown now goes when it is left.
    m_kept.clear();
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstShowSeen)
        return;
    m_firstShowSeen = true;
    // After the first frame has been drawn.
    QTimer::singleShot(0, m_controller, &DashboardShellController::onFirstFrame);
}

std::vector<TourTarget> DashboardView::dashboardTourTargets(bool isDark) {
    return {
        buildTourTarget(
            TourAlign::right, QStringLiteral("Your tracking lives here"),
            QStringLiteral("Click here to start recording your active windows. The dot shows whether "
                           "tracking is active or paused. Quarn runs silently in the background."),
            QStringLiteral("tracking_card"), isDark, kTrackingIndicatorKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Your day, visualised"),
                        QStringLiteral("Every window you switch to is plotted here. Colour bands map to your "
                                       "categories."),
                        QStringLiteral("timeline"), isDark, kTimelineCardKey),
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Where your time actually goes"),
            QStringLiteral("See your time split across Focus, Communication, Design, and more at a "
                           "glance."),
            QStringLiteral("doughnut"), isDark, kDoughnutCardKey),
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Your Focus Score"),
            QStringLiteral("A single number that reflects depth of focus — fewer switches and longer "
                           "streaks mean a higher score."),
            QStringLiteral("focus_metrics"), isDark, kFocusMetricsCardKey),
        buildTourTarget(TourAlign::top, QStringLiteral("Most-used apps & sites"),
                        QStringLiteral("Your top 5 applications for the day, ranked by time spent."),
                        QStringLiteral("top_apps"), isDark, kTopAppsCardKey),
    };
}

void DashboardView::showTour() {
    if (m_tour)
        return; // one tour at a time
    const bool isDark = m_theme.brightness() == Brightness::dark;
    QPointer<DashboardShellController> controller = m_controller;
    // The controller asks only while the tour is due: no completed check here.
    TourFlag flag;
    flag.complete = [controller] {
        if (controller)
            controller->completeMainTour();
    };
    m_tour = showTourUnlessCompleted(flag, dashboardTourTargets(isDark), this);
}

void DashboardView::startSignOut() {
    fireAndForget(m_controller->signOut(), QStringLiteral("DashboardView"),
                  QStringLiteral("Sign-out failed"));
}
