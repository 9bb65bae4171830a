#include "controllers/reports_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"

#include <tuple>

namespace {

const QString kReportsControllerTag = QStringLiteral("ReportsView");

} // namespace

// One report-data computation and the three values it was started for. It holds today's list, so the
// identity it compares against cannot be taken by another list.
struct ReportsController::Computation {
    DateTime selectedDate;
    ReportInterval interval;
    SessionList todaySessions;
    AsyncValue<ReportData> state;

    bool isFor(const DateTime& date, ReportInterval wanted, const SessionList& today) const {
        return selectedDate == date && interval == wanted && todaySessions == today;
    }
};

ReportsController::ReportsController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    if (!m_deps.clock)
        m_deps.clock = SystemClock::shared();
    m_selectedDate = m_deps.clock->now().toLocal();
}

ReportsController::~ReportsController() = default;

void ReportsController::keep(ProviderSubscription subscription) {
    m_subscriptions.push_back(std::move(subscription));
}

// --- selection ------------------------------------------------------------------------------------

void ReportsController::resetToOpening() {
    m_held = false;
    m_interval = ReportInterval::daily;
    m_selectedDate = m_deps.clock->now().toLocal();
    m_computation.reset();
    update();
}

void ReportsController::hold() {
    m_held = true;
}

void ReportsController::selectInterval(ReportInterval interval) {
    if (m_interval == interval)
        return;
    m_interval = interval;
    update();
}

void ReportsController::shiftRange(int step) {
    m_selectedDate = ReportRanges::shiftedDate(m_selectedDate, m_interval, step);
    update();
}

ReportRanges::DatePickerBounds ReportsController::datePickerBounds() const {
    return ReportRanges::datePickerBounds(m_selectedDate, m_deps.clock->now());
}

bool ReportsController::pickDate(const DateTime& picked) {
    if (picked == m_selectedDate)
        return false;
    m_selectedDate = picked.toLocal();
    update();
    return true;
}

ReportRange ReportsController::currentRange() const {
    return ReportRanges::getRange(m_selectedDate, m_interval);
}

ReportRange ReportsController::previousRange() const {
    return ReportRanges::getPreviousRange(currentRange(), m_interval);
}

QString ReportsController::rangeLabel() const {
    return ReportRanges::formatRangeLabel(currentRange(), m_interval);
}

// --- inputs ---------------------------------------------------------------------------------------

void ReportsController::setTodaySessions(SessionList sessions) {
    m_todaySessions = std::move(sessions);
    m_todaySessionsError.clear();
    update();
}

void ReportsController::setDailySummaries(SummaryList summaries) {
    m_summaries = std::move(summaries);
    m_summariesError.clear();
    update();
}

void ReportsController::setTodaySessionsFailed(const QString& error) {
    m_todaySessions.reset();
    m_todaySessionsError = error;
    update();
}

void ReportsController::setDailySummariesFailed(const QString& error) {
    m_summaries.reset();
    m_summariesError = error;
    update();
}

void ReportsController::setEffectiveCategories(EffectiveCategories categories) {
    m_categories = std::move(categories);
    update();
}

void ReportsController::setRecentHistoricalSessions(SessionList sessions) {
    m_recentSessions = std::move(sessions);
    update();
}

void ReportsController::update() {
    m_figures.reset();
    ensureComputation();
    emit changed();
}

// --- report data ----------------------------------------------------------------------------------

void ReportsController::ensureComputation() {
    // The computation waits for today's sessions and the summaries, as the screen does.
    if (m_held || !m_todaySessions || !m_summaries || !m_deps.records)
        return;
    if (m_computation && m_computation->isFor(m_selectedDate, m_interval, m_todaySessions))
        return;
    m_computation = std::make_shared<Computation>(
        Computation{m_selectedDate, m_interval, m_todaySessions, AsyncValue<ReportData>::loading()});
    fireAndForget(compute(this, m_computation, m_deps.records(), currentRange(), previousRange(),
                          m_todaySessions, m_deps.clock->now()),
                  kReportsControllerTag);
}

QCoro::Task<void> ReportsController::compute(QPointer<ReportsController> self,
                                             std::shared_ptr<Computation> computation,
                                             std::shared_ptr<ReportRecordSource> records, ReportRange current,
                                             ReportRange previous, SessionList todaySessions, DateTime now) {
    // A year is tens of thousands of rows, summed on the read workers: the sums are asked for at once, so
    // the workers read while the tap that asked for them is painted, and what the window's thread makes of
    // each answer and the figures get their own turns of the event loop, so the spinner keeps turning
    // between them. A computation replaced meanwhile runs to its end, but what it found is never shown.
    const auto superseded = [&self, &computation] { return !self || self->m_computation != computation; };
    AsyncValue<ReportData> state;
    try {
        ReportData data;
        // What the figures need, summed where the rows themselves are not: the hours per group (and per
        // local hour of the day for the peak) of both ranges, the seconds per window for the top lists.
        // The sessions' sums are the longest: they start first and run beside the blocks' (a task starts
        // when it is called), and are awaited last.
        std::vector<QCoro::Task<std::vector<AppSession>>> sessionReads;
        for (const ReportRange& span : ReportAssembly::storedSessionSpans(current, now))
            sessionReads.push_back(records->sessionTotalsIn(span.start, span.end));
        QCoro::Task<std::vector<HourlyCategoryAggregate>> currentRead =
            records->aggregateTotalsIn(current.start, current.end, now, true);
        QCoro::Task<std::vector<HourlyCategoryAggregate>> previousRead =
            records->aggregateTotalsIn(previous.start, previous.end, now, false);
        co_await yieldToEventLoop();
        data.currentAggs =
            ReportAssembly::aggregatesForRange(co_await std::move(currentRead), current, *todaySessions, now);
        co_await yieldToEventLoop();
        data.previousAggs =
            ReportAssembly::aggregatesForRange(co_await std::move(previousRead), previous, *todaySessions, now);
        co_await yieldToEventLoop();
        std::vector<AppSession> stored;
        for (QCoro::Task<std::vector<AppSession>>& read : sessionReads) {
            std::vector<AppSession> part = co_await std::move(read);
            stored.insert(stored.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
        }
        data.currentSessions = ReportAssembly::sessionsForRange(std::move(stored), current, *todaySessions, now);
        state = AsyncValue<ReportData>::data(std::move(data));
    } catch (...) {
        state = AsyncValue<ReportData>::error(std::current_exception());
    }
    if (superseded())
        co_return;
    computation->state = std::move(state);
    self->m_figures.reset();
    if (computation->state.hasValue()) {
        co_await yieldToEventLoop();
        if (superseded())
            co_return;
        self->figures();
    }
    emit self->changed();
}

const AsyncValue<ReportData>& ReportsController::reportData() const {
    static const AsyncValue<ReportData> notYet;
    if (!m_computation || !m_todaySessions || !m_summaries ||
        !m_computation->isFor(m_selectedDate, m_interval, m_todaySessions))
        return notYet;
    return m_computation->state;
}

PeriodCategoryData ReportsController::currentCategoryData() const {
    const ReportData* data = reportData().valueOrNull();
    if (!data)
        return {};
    // The present day is read once, from today's sessions, for the chart as for the logged time beside it.
    if (m_todaySessions && ReportFigures::showsToday(m_interval, m_selectedDate, m_deps.clock->now()))
        return ReportFigures::sessionPeriod(*m_todaySessions, m_categories);
    return ReportAssembly::compileCategoryData(data->currentAggs, m_categories);
}

PeriodCategoryData ReportsController::previousCategoryData() const {
    const ReportData* data = reportData().valueOrNull();
    return data ? ReportAssembly::compileCategoryData(data->previousAggs, m_categories)
                : PeriodCategoryData{};
}

ReportAssembly::SpanSummaries ReportsController::summariesOf(const DateTime& start,
                                                             const DateTime& end) const {
    return m_summaries ? ReportAssembly::SpanSummaries(*m_summaries, start, end)
                       : ReportAssembly::SpanSummaries();
}

DayMetrics ReportsController::metricsForDay(const DateTime& day, const DailySummary* summary) const {
    static const std::vector<AppSession> none;
    return ReportAssembly::resolveMetricsForDay(day, summary, m_todaySessions ? *m_todaySessions : none,
                                                m_categories, m_recentSessions.get(), m_deps.clock->now());
}

// --- what the page shows -------------------------------------------------------------------------

ReportsController::PageState ReportsController::pageState() const {
    using Kind = PageState::Kind;
    if (!m_todaySessionsError.isEmpty())
        return {Kind::failed, QStringLiteral("Error loading today's sessions: ") + m_todaySessionsError};
    if (!m_todaySessions)
        return {Kind::loading, {}};
    if (!m_summariesError.isEmpty())
        return {Kind::failed, QStringLiteral("Error loading daily summaries: ") + m_summariesError};
    if (!m_summaries)
        return {Kind::loading, {}};
    const AsyncValue<ReportData>& data = reportData();
    if (!data.isLoading() && data.hasError())
        return {Kind::failed, QStringLiteral("Error loading reports: ") + data.errorText()};
    return {Kind::ready, {}};
}

const ReportsController::Figures* ReportsController::figures() const {
    const ReportData* data = reportData().valueOrNull();
    if (!data || reportData().isLoading())
        return nullptr;
    if (m_figures)
        return &*m_figures;
    const ReportRange current = currentRange();
    const ReportFigures::MetricsOfDay metricsOf = [this](const DateTime& day, const DailySummary* summary) {
        return metricsForDay(day, summary);
    };
    Figures f;
    f.currentPeriod = currentCategoryData();
    f.previousPeriod = previousCategoryData();
    std::tie(f.previousLabel, f.currentLabel) = ReportFigures::comparisonLabels(m_interval, m_selectedDate);
    f.trendPoints = ReportFigures::trendPoints(m_interval, current, *m_summaries, metricsOf);
    ReportFigures::InsightsInput in;
    in.interval = m_interval;
    in.selectedDate = m_selectedDate;
    in.now = m_deps.clock->now();
    in.periodMetrics = ReportFigures::periodDayMetrics(m_interval, m_selectedDate, current,
                                                       summariesOf(current.start, current.end), metricsOf);
    in.currentPeriod = f.currentPeriod;
    in.todaySessions = m_todaySessions.get();
    in.currentAggs = &data->currentAggs;
    in.categories = &m_categories;
    f.insights = ReportFigures::insights(in);
    f.topUsage = ReportFigures::topUsage(data->currentSessions);
    m_figures = std::move(f);
    return &*m_figures;
}

// --- pull-to-refresh ------------------------------------------------------------------------------

QCoro::Task<void> ReportsController::refresh() {
    QPointer<ReportsController> self(this);
    // Built outside the co_await: GCC 12 destroys a lambda converted inside one twice.
    std::function<QCoro::Task<void>()> start = [self] { return runRefresh(self); };
    co_await m_refresh.run(start);
}

QCoro::Task<void> ReportsController::runRefresh(QPointer<ReportsController> self) {
    if (!self)
        co_return;
    const auto rebuild = self->m_deps.rebuildDay;
    const auto invalidate = self->m_deps.invalidateTodaySessions;
    const auto currentUserId = self->m_deps.currentUserId;
    const std::optional<QString> userId = currentUserId ? currentUserId() : std::nullopt;
    if (userId && rebuild) {
        const ReportRange range = self->currentRange();
        const std::vector<DateTime> days = self->m_interval == ReportInterval::daily
                                               ? std::vector<DateTime>{self->m_selectedDate}
                                               : ReportRanges::calendarDays(range.start, range.end);
        const int total = int(days.size());
        for (int i = 0; i < total; ++i) {
            // A year is about 365 rebuilds: each gets its own turn of the event loop, so input and
            // paints are handled between them.
            co_await yieldToEventLoop();
            if (!self)
                co_return;
            try {
                co_await rebuild(*userId, days[size_t(i)]);
            } catch (...) {
                // The aggregation absorbs its own failures; this only guards the chain.
                const ErrorInfo error = ErrorInfo::fromCurrentException();
                const QString message = QStringLiteral("Rebuilding a day for the reports failed");
                if (error.message.contains(QLatin1String("database_closed")))
                    AppLogger::debug(kReportsControllerTag, message + QStringLiteral(": ") + error.message);
                else
                    AppLogger::warning(kReportsControllerTag, message, error);
            }
            if (!self)
                co_return;
            emit self->refreshProgress(i + 1, total);
        }
    }
    if (!self)
        co_return;
    if (invalidate)
        invalidate();
    emit self->changed();
}
