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
#include "widgets/focus_spot.h"
#include "widgets/sidebar_activity_rail.h"

#include <QEvent>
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
    // The entries are made anew in another language: the keyboard stays on the one it was on.
    const FocusSpot spot = FocusSpot::of(m_rail);
    m_rail->setItems(upperItems(*texts), footerItems(*texts));
    refreshRail();
    if (!spot.isEmpty() && !m_rail->isAncestorOf(window()->focusWidget()))
        spot.restore(m_rail);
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
        // Still on screen (the page that was to replace it had not shown yet): it shows anew all the same,
        // so what a visit asks after its first frame (its tour) is asked.
        if (m_page == m_shown && m_page->isVisible())
            m_page->hide();
        showPage(m_page);
        return;
    }
    if (kept != m_kept.end()) {
        if (kept->second.page && kept->second.page != m_shown)
            kept->second.page->deleteLater(); // built for another look
        m_kept.erase(kept);
    }
    // Each other section starts from its initial state: a new page is built.
    const bool isDark = m_theme.brightness() == Brightness::dark;
    QWidget* page = m_sectionFactory ? m_sectionFactory(index, isDark, platform, m_content) : nullptr;
    const bool screen = page != nullptr;
    if (!page)
        page = placeholderPage(index, *t());
    if (page->parentWidget() != m_content)
        page->setParent(m_content);
    m_content->layout()->addWidget(page);
    if (dynamic_cast<KeptSectionPage*>(page))
        m_kept[index] = {page, platform};
    m_page = page;
    if (screen && m_shown && m_shown->isVisible()) {
        // A new screen shows on a later turn, the page it replaces staying until then: the window answers
        // between building the screen and painting it, which together would be a first visit's longest
        // wait. Hidden on purpose, or its layout would show it on the next turn whatever comes first. The
        // page on screen is not drawn again meanwhile, whatever it hears: it is going.
        page->hide();
        m_shown->setUpdatesEnabled(false);
        QTimer::singleShot(1, page, [this, page] {
            if (m_page == page)
                showPage(page);
        });
        return;
    }
    showPage(page);
}

bool DashboardView::isKept(const QWidget* page) const {
    return std::any_of(m_kept.begin(), m_kept.end(), [page](const auto& entry) { return entry.second.page == page; });
}

void DashboardView::leavePage() {
    if (!m_page)
        return;
    if (isKept(m_page))
        dynamic_cast<KeptSectionPage*>(m_page.data())->sectionLeft();
    else if (m_page != m_shown)
        m_page->deleteLater(); // built and never shown: the click that follows it came first
    // The page on screen stays there until the next one shows.
    m_page = nullptr;
}

void DashboardView::showPage(QWidget* page) {
    if (m_shown && m_shown != page) {
        m_shown->hide();
        if (!isKept(m_shown))
            m_shown->deleteLater(); // the click of the page's own button may have brought the change
    }
    page->setUpdatesEnabled(true);
    page->show();
    m_shown = page;
}

void DashboardView::dropKeptPages() {
    for (auto& [index, kept] : m_kept)
        if (kept.page && kept.page != m_page && kept.page != m_shown)
            kept.page->deleteLater();
    // The page shown now goes when it is left, or when the next one shows.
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

bool DashboardView::event(QEvent* event) {
    // Told before the window gives the focus back: a missing control can be replaced first.
    if (event->type() == QEvent::WindowActivate)
        keepKeyboardOnTheShownSection();
    return QWidget::event(event);
}

void DashboardView::keepKeyboardOnTheShownSection() {
    QWidget* focus = window()->focusWidget();
    if (focus && focus->isVisible() && isAncestorOf(focus) && focus != m_content && focus != m_page)
        return;
    if (focus && focus->isVisible() && !isAncestorOf(focus) && focus != window())
        return; // a control beside this screen (the window's own)
    if (QWidget* entry = m_rail->selectedEntry(); entry && entry->isVisible())
        entry->setFocus(Qt::OtherFocusReason);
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
