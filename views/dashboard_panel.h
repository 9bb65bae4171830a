#pragma once

#include "controllers/dashboard/dashboard_panel_controller.h"
#include "services/theme/app_theme.h"

#include <QPointer>
#include <QWidget>

class CircularSpinner;
class DailyTimelineChart;
class DashboardCard;
class MacroDoughnutChart;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class SessionDetailPanel;
class TodayFocusMetrics;
class TopActivitiesList;

// The dashboard section: the header with the refresh button, today's timeline, the macro distribution
// beside the focus metrics, and the top applications beside the top website domains. A thin view over
// DashboardPanelController, which it owns; built anew each time the section is shown. Rolling the wheel
// further up at the top of the panel pulls a refresh (today's aggregates rebuilt first).
class DashboardPanel : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kKey = QStringLiteral("dashboard-panel");
    static inline const QString kRefreshKey = QStringLiteral("dashboard-refresh");
    // Wheel travel (in eighths of a degree) past the top that pulls a refresh: three notches.
    static constexpr int kPullDistance = 360;

    DashboardPanel(ScreenContext context, bool isDark, DesktopThemePlatform platform,
                   QWidget* parent = nullptr);
    ~DashboardPanel() override;

    DashboardPanelController* controller() const { return m_controller; }
    DailyTimelineChart* timeline() const { return m_timeline; }
    MacroDoughnutChart* doughnut() const { return m_doughnut; }
    TodayFocusMetrics* focusMetrics() const { return m_metrics; }
    TopActivitiesList* topApps() const { return m_topApps; }
    TopActivitiesList* topWebsites() const { return m_topWebsites; }
    // The session detail panel while it is open.
    SessionDetailPanel* sessionPanel() const;
    // Opens the details of one session over the window.
    void openSession(const AppSession& session);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyTheme(bool isDark);
    void retranslate();
    void showState();
    DashboardCard* card(const QString& key, const QString& heading, QWidget* content, QLabel** headingLabel);

    DashboardPanelController* m_controller;
    DesktopThemePlatform m_platform;
    AppTheme m_theme;
    QStackedWidget* m_states;
    CircularSpinner* m_spinner;
    QLabel* m_error;
    QScrollArea* m_scroll;
    QLabel* m_title;
    QLabel* m_subtitle;
    QPushButton* m_refresh;
    CircularSpinner* m_pullIndicator;
    DailyTimelineChart* m_timeline;
    MacroDoughnutChart* m_doughnut;
    TodayFocusMetrics* m_metrics;
    TopActivitiesList* m_topApps;
    TopActivitiesList* m_topWebsites;
    QLabel* m_macroHeading = nullptr;
    QLabel* m_topAppsHeading = nullptr;
    QLabel* m_topWebsitesHeading = nullptr;
    std::vector<DashboardCard*> m_cards;
    QPointer<SessionDetailPanel> m_sessionPanel;
    int m_pullTravel = 0;
};
