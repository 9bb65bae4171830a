#pragma once

#include "controllers/dashboard_shell_controller.h"
#include "services/theme/app_theme.h"
#include "services/tour/tour_target.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class CoachMarkTour;
class SidebarActivityRail;

// The signed-in window's frame: the activity rail on the left and the selected section's page on the
// right. A thin view over DashboardShellController, which it owns.
class DashboardView : public QWidget {
    Q_OBJECT
  public:
    // The object names the dashboard tour finds its steps by. The tracking indicator is the rail's; the
    // four cards belong to the dashboard panel, which gives them these names.
    static inline const QString kTrackingIndicatorKey = QStringLiteral("tour-tracking-indicator");
    static inline const QString kTimelineCardKey = QStringLiteral("tour-timeline-card");
    static inline const QString kDoughnutCardKey = QStringLiteral("tour-doughnut-card");
    static inline const QString kFocusMetricsCardKey = QStringLiteral("tour-focus-metrics-card");
    static inline const QString kTopAppsCardKey = QStringLiteral("tour-top-apps-card");

    // Builds the page of a section (index as in DashboardShellController) as a child of `parent`, its
    // place in the window; null for a placeholder page. `isDark` and `platform` are the theme's, for the
    // dashboard panel's card look. Made in its place, the page takes the window's font, palette and style
    // as it is built rather than restyling every widget once it is moved there.
    using SectionFactory =
        std::function<QWidget*(int index, bool isDark, DesktopThemePlatform platform, QWidget* parent)>;

    explicit DashboardView(DashboardShellController* controller, QWidget* parent = nullptr);

    DashboardShellController* controller() const { return m_controller; }
    SidebarActivityRail* rail() const { return m_rail; }
    // The page of the selected section; built anew each time its section is selected, unless it is a
    // KeptSectionPage, which is built once (again only for another theme platform) and shown again. A
    // new screen replacing a page on screen shows a turn after it is built.
    QWidget* currentPage() const { return m_page; }
    CoachMarkTour* activeTour() const { return m_tour; }

    void setSectionFactory(SectionFactory factory);
    // The colours the rail and the tour draw with; the application's style sheet does the rest.
    void setTheme(const AppTheme& theme);
    // The locale changed: the rail's texts and a stand-in page again.
    void retranslate();

    // The five steps of the dashboard tour, in order.
    static std::vector<TourTarget> dashboardTourTargets(bool isDark);

  protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void showSection(int index);
    // The selected section's page is left: a kept page keeps its state, a page never shown goes.
    void leavePage();
    // Puts `page` on screen in place of the page shown until now, which goes unless it is kept.
    void showPage(QWidget* page);
    bool isKept(const QWidget* page) const;
    void dropKeptPages();
    void refreshRail();
    // The window gets the keyboard back with no control of its screen focused (what had it was rebuilt
    // meanwhile): it goes on from the shown section's entry, not from the window's first control.
    void keepKeyboardOnTheShownSection();
    void showTour();
    void startSignOut();

    DashboardShellController* m_controller;
    SidebarActivityRail* m_rail;
    QWidget* m_content;
    QPointer<QWidget> m_page;  // the selected section's
    QPointer<QWidget> m_shown; // on screen: the one before m_page until a new screen shows
    struct KeptPage {
        QPointer<QWidget> page;
        DesktopThemePlatform platform; // the look it was built with
    };
    std::map<int, KeptPage> m_kept; // by section index
    QPointer<CoachMarkTour> m_tour;
    SectionFactory m_sectionFactory;
    AppTheme m_theme;
    bool m_firstShowSeen = false;
};
