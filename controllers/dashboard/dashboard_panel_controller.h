#pragma once

#include "controllers/dashboard/dashboard_figures.h"
#include "controllers/screen_context.h"
#include "models/app_session.h"
#include "models/task.h"
#include "platform/cloud/single_flight.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "services/metrics/chart_data_helper.h"
#include "services/tracking/effective_categories.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

// Everything today's panel shows, derived from the read models in one pass.
struct DashboardPanelData {
    DateTime date;                                           // the present instant: the timeline's day
    std::shared_ptr<const std::vector<AppSession>> sessions; // today's, newest first
    std::vector<Task> tasks;                                 // today's
    std::optional<EffectiveCategories> categories;           // none while loading or failed
    ChartDataHelper::TodayMetrics metrics;
    std::vector<DashboardFigures::TopActivity> topApps;
    std::vector<DashboardFigures::TopActivity> topWebsites;
    DashboardFigures::MacroDistribution distribution;

    // The panel's figures; `recent` (the 14 days before today) gives the personal-baseline bonus.
    static DashboardPanelData derive(std::shared_ptr<const std::vector<AppSession>> today,
                                     const std::vector<AppSession>* recent,
                                     std::optional<EffectiveCategories> categories, std::vector<Task> tasks,
                                     const DateTime& now);
};

// The logic of today's dashboard panel: it follows today's sessions, the 14 days before, the effective
// categories and today's tasks, derives the panel's figures whenever one of them changes, and runs the
// refresh button and the pull to refresh. It holds no records of its own beyond the read models' values.
class DashboardPanelController : public QObject {
    Q_OBJECT
  public:
    enum class Load { loading, failed, ready };

    explicit DashboardPanelController(ScreenContext context, QObject* parent = nullptr);
    ~DashboardPanelController() override;

    const ScreenContext& context() const { return m_context; }
    // Loading until today's sessions and the 14 days before first arrive; failed when today's read failed
    // (the other read models only count as absent).
    Load load() const { return m_load; }
    QString errorText() const { return m_errorText; }
    // Valid while ready.
    const DashboardPanelData& data() const { return m_data; }

    // The refresh button: one increment of the refresh counter, nothing else.
    void refresh();
    // Rebuilds today's aggregates when somebody is signed in, then one refresh. A pull while one runs
    // joins it.
    QCoro::Task<void> pullToRefresh();
    bool isPulling() const { return m_pull.isRunning(); }

  signals:
    // The load state or the figures changed.
    void changed();
    void pullingChanged(bool pulling);

  private:
    void followTasksOf(const DateTime& midnight);
    // Asks for the figures again: the arrivals of one turn (a refresh reloads several read models at
    // once) make one set of figures and one repaint.
    void update();
    void derive();

    ScreenContext m_context;
    AsyncValue<std::vector<AppSession>> m_today;
    AsyncValue<std::shared_ptr<const std::vector<AppSession>>> m_recent;
    AsyncValue<EffectiveCategories> m_categories;
    AsyncValue<std::vector<Task>> m_tasks;
    DateTime m_tasksDay;
    std::vector<ProviderSubscription> m_subscriptions;
    ProviderSubscription m_tasksSubscription;
    bool m_updateDue = false;
    Load m_load = Load::loading;
    QString m_errorText;
    DashboardPanelData m_data;
    SingleFlight<void> m_pull;
};
