#pragma once

#include "controllers/ai_insights_card_controller.h"
#include "controllers/reports_controller.h"
#include "controllers/reports_task_block_controller.h"
#include "providers/tour_flag.h"
#include "services/theme/app_theme.h"
#include "services/tour/tour_target.h"
#include "views/kept_section_page.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <tuple>
#include <vector>

class AiInsightsCard;
class CategoryAllocationChart;
class CircularSpinner;
class CoachMarkTour;
class HabitSpotlightGrid;
class LoadStateStack;
class QLabel;
class QStackedWidget;
class QToolButton;
class ReportCard;
class ReportIntervalSelector;
class ReportRangeSelector;
class ReportsFocusTrendChart;
class ReportsInsightsPanel;
class ReportsTaskBlock;

// The reports section: a retrospective over the chosen day, week, month or year with the focus trend,
// the category allocation against the previous period, the insights, the planned tasks, the AI daily
// summary and the top applications and domains, in one scrolling column, with its guided tour on the
// first visit. A thin view over its controllers, which it owns. Built once and kept: each visit opens it
// as a new screen would (the daily report of today, computed anew, at the top); while another section is
// shown it computes and draws nothing.
class ReportsView : public QWidget, public KeptSectionPage {
    Q_OBJECT
  public:
    // The object names the tour's steps point at.
    static inline const QString kIntervalSelectorKey = QStringLiteral("reports-interval-selector");
    static inline const QString kFocusTrendKey = QStringLiteral("reports-focus-trend-card");
    static inline const QString kCategoryAllocationKey = QStringLiteral("reports-category-allocation-card");
    static inline const QString kInsightsPanelKey = QStringLiteral("reports-insights-panel");
    static inline const QString kHabitSpotlightKey = QStringLiteral("reports-habit-spotlight");

    struct Parts {
        ReportsController* reports = nullptr;
        AiInsightsCardController* aiInsights = nullptr;
        ReportsTaskBlockController* tasks = nullptr;
        TourFlag tour;
    };

    ReportsView(Parts parts, bool isDark, DesktopThemePlatform platform, QWidget* parent = nullptr);
    ~ReportsView() override;

    ReportsController* controller() const { return m_parts.reports; }
    AiInsightsCardController* aiInsights() const { return m_parts.aiInsights; }
    ReportsTaskBlockController* tasks() const { return m_parts.tasks; }
    ReportIntervalSelector* intervalSelector() const { return m_interval; }
    ReportRangeSelector* rangeSelector() const { return m_range; }
    QToolButton* refreshButton() const { return m_refresh; }
    ReportsFocusTrendChart* trendChart() const { return m_trendChart; }
    CategoryAllocationChart* allocationChart() const { return m_allocationChart; }
    ReportsInsightsPanel* insightsPanel() const { return m_insights; }
    ReportsTaskBlock* taskBlock() const { return m_taskBlock; }
    AiInsightsCard* aiInsightsCard() const { return m_aiCard; }
    HabitSpotlightGrid* habitSpotlight() const { return m_spotlight; }
    CoachMarkTour* activeTour() const;

    // What the page shows: "loading", "failed" (the centred text) or "content"; within the content the
    // sections, or their spinner while the report is computed.
    QString shownPage() const;
    QString failureText() const;
    bool showsSections() const;

    // The five steps of the tour, in order; their texts are fixed English.
    static std::vector<TourTarget> tourTargets(bool isDark);

    void sectionLeft() override;
    void sectionReentered() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildSections();
    // Builds the sections when they are not yet, and draws what the report has.
    void ensureSections();
    void applyTheme(bool isDark);
    void applySectionsTheme();
    void retranslate();
    void refresh();
    void updateRefreshControl();
    void startRefresh();
    void openDatePicker();
    void showTour();

    Parts m_parts;
    DesktopThemePlatform m_platform;
    AppTheme m_theme;
    LoadStateStack* m_page;
    QLabel* m_title;
    QLabel* m_subtitle;
    ReportIntervalSelector* m_interval;
    ReportRangeSelector* m_range;
    QToolButton* m_refresh;
    CircularSpinner* m_refreshSpinner;
    QLabel* m_refreshProgress;
    QStackedWidget* m_sectionsStack;
    CircularSpinner* m_sectionsSpinner;
    // Built after the first frame (see ensureSections); null until then.
    QWidget* m_sections = nullptr;
    ReportCard* m_trendCard = nullptr;
    ReportCard* m_allocationCard = nullptr;
    ReportsFocusTrendChart* m_trendChart = nullptr;
    CategoryAllocationChart* m_allocationChart = nullptr;
    ReportsInsightsPanel* m_insights = nullptr;
    ReportCard* m_tasksCard = nullptr;
    ReportsTaskBlock* m_taskBlock = nullptr;
    AiInsightsCard* m_aiCard = nullptr;
    HabitSpotlightGrid* m_spotlight = nullptr;
    QPointer<CoachMarkTour> m_tour;
    // What the allocation chart was last given: the same values again start no animation.
    std::optional<std::tuple<PeriodCategoryData, PeriodCategoryData, QString, QString>> m_shownPeriods;
    bool m_firstShowSeen = false;
    bool m_sectionsAsked = false;
    bool m_tourPending = false;
    // Another section is shown: nothing is drawn until the section comes back.
    bool m_sectionLeft = false;
};
