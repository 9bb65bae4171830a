#pragma once

#include "models/app_session.h"
#include "models/daily_summary.h"
#include "platform/async/clock.h"
#include "platform/cloud/single_flight.h"
#include "platform/providers/async_value.h"
#include "platform/providers/provider_container.h"
#include "services/reports/report_assembly.h"
#include "services/reports/report_data.h"
#include "services/reports/report_figures.h"
#include "services/reports/report_range.h"
#include "services/reports/report_record_source.h"
#include "services/tracking/effective_categories.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The logic of the reports screen without its widgets: the selected interval and date with the ranges
// they give, the report data with its cache, and the pull-to-refresh. The screen forwards the user's
// taps, hands over what the read models deliver and rebuilds on `changed`.
class ReportsController : public QObject {
    Q_OBJECT
  public:
    using SessionList = std::shared_ptr<const std::vector<AppSession>>;
    using SummaryList = std::shared_ptr<const std::vector<DailySummary>>;

    struct Dependencies {
        // The records of the present store (another repository after an account change).
        std::function<std::shared_ptr<ReportRecordSource>()> records;
        std::shared_ptr<Clock> clock;
        // The signed-in user's id; none while signed out.
        std::function<std::optional<QString>()> currentUserId;
        // Rebuilds the user's aggregates of the local day of `day`; logs its own failures.
        std::function<QCoro::Task<void>(QString userId, DateTime day)> rebuildDay;
        // Makes the read model of today's sessions read the store again (it then delivers a new list).
        std::function<void()> invalidateTodaySessions;
    };

    explicit ReportsController(Dependencies dependencies, QObject* parent = nullptr);
    ~ReportsController() override;

    // --- selection ---
    ReportInterval interval() const { return m_interval; }
    DateTime selectedDate() const { return m_selectedDate; }
    // Back to the selection a new screen opens with (the daily interval on today), the report computed
    // anew from the present records; computations resume if they were held.
    void resetToOpening();
    // While held (the screen is not shown) no report is computed; the next reset computes it.
    void hold();
    // A segment of the interval selector; the selected date stays.
    void selectInterval(ReportInterval interval);
    // A chevron: one interval back (-1) or forward (+1); there is no bound.
    void shiftRange(int step);
    // Only the daily interval's label opens the date picker.
    bool rangeLabelOpensDatePicker() const { return m_interval == ReportInterval::daily; }
    ReportRanges::DatePickerBounds datePickerBounds() const;
    // The date picker's answer (a date at local 00:00); a different instant becomes the selected date.
    // Answers whether the selection changed.
    bool pickDate(const DateTime& picked);
    ReportRange currentRange() const;
    ReportRange previousRange() const;
    QString rangeLabel() const;

    // --- what the read models deliver ---
    // Each new list object counts as a new read, even with equal content; null while not loaded.
    void setTodaySessions(SessionList sessions);
    void setDailySummaries(SummaryList summaries);
    void setEffectiveCategories(EffectiveCategories categories);
    // Null while the read model of the 14 days before today loads.
    void setRecentHistoricalSessions(SessionList sessions);
    // A read model failed: the page shows its error until it delivers again.
    void setTodaySessionsFailed(const QString& error);
    void setDailySummariesFailed(const QString& error);
    const SessionList& todaySessions() const { return m_todaySessions; }
    const SummaryList& dailySummaries() const { return m_summaries; }
    const EffectiveCategories& effectiveCategories() const { return m_categories; }

    // --- report data ---
    // The computation for the present selection and today's list: loading while it runs (also when it
    // replaced a finished one) or while today's sessions or the summaries have not loaded.
    const AsyncValue<ReportData>& reportData() const;
    // The hours per functional group of the current and the previous range; zeros without data. The present
    // day shown alone is today's sessions, as every other figure of it.
    PeriodCategoryData currentCategoryData() const;
    PeriodCategoryData previousCategoryData() const;
    // The daily summaries dated within start..end.
    ReportAssembly::SpanSummaries summariesOf(const DateTime& start, const DateTime& end) const;
    // The metrics of one day (live on the present day).
    DayMetrics metricsForDay(const DateTime& day, const DailySummary* summary) const;

    // --- what the page shows ---
    struct PageState {
        enum class Kind { loading, failed, ready };
        Kind kind = Kind::loading;
        QString errorText; // "Error loading reports: " and the error, …
        friend bool operator==(const PageState&, const PageState&) = default;
    };
    // Loading while today's sessions or the summaries have not loaded; failed when one of them or the
    // report computation failed; otherwise ready (the report data may still be computing).
    PageState pageState() const;

    // Everything the sections show, derived once per change of the report data or an input.
    struct Figures {
        std::vector<FocusTrendDataPoint> trendPoints;
        PeriodCategoryData currentPeriod;
        PeriodCategoryData previousPeriod;
        QString previousLabel;
        QString currentLabel;
        ReportFigures::Insights insights;
        ReportFigures::TopUsage topUsage;
    };
    // Null while the report data is not there.
    const Figures* figures() const;

    // --- pull-to-refresh ---
    // Rebuilds the aggregates of the selected day (daily) or of every day of the range, one day per turn
    // of the event loop, then has today's sessions read again. A pull while one runs joins it.
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return m_refresh.isRunning(); }

    // Keeps a read-model subscription for as long as the controller lives.
    void keep(ProviderSubscription subscription);

  signals:
    // The selection, an input or the report data changed: the screen rebuilds.
    void changed();
    // Days rebuilt so far during a refresh.
    void refreshProgress(int done, int total);

  private:
    struct Computation;

    void update();
    void ensureComputation();
    static QCoro::Task<void> runRefresh(QPointer<ReportsController> self);
    static QCoro::Task<void> compute(QPointer<ReportsController> self,
                                     std::shared_ptr<Computation> computation,
                                     std::shared_ptr<ReportRecordSource> records, ReportRange current,
                                     ReportRange previous, SessionList todaySessions, DateTime now);

    Dependencies m_deps;
    ReportInterval m_interval = ReportInterval::daily;
    DateTime m_selectedDate;
    SessionList m_todaySessions;
    SummaryList m_summaries;
    EffectiveCategories m_categories;
    SessionList m_recentSessions;
    QString m_todaySessionsError;
    QString m_summariesError;
    // Derived from the computation shown; dropped whenever an input changes.
    mutable std::optional<Figures> m_figures;
    std::shared_ptr<Computation> m_computation;
    bool m_held = false;
    SingleFlight<void> m_refresh;
    std::vector<ProviderSubscription> m_subscriptions;
};
