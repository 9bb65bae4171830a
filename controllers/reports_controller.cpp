#include "controllers/reports_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/timeout.h"
#include "platform/log/app_logger.h"

namespace {

const QString kTag = QStringLiteral("ReportsView");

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
    update();
}

void ReportsController::setDailySummaries(SummaryList summaries) {
    m_summaries = std::move(summaries);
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
    ensureComputation();
    emit changed();
}

// --- report data ----------------------------------------------------------------------------------

void ReportsController::ensureComputation() {
    // The computation waits for today's sessions and the summaries, as the screen does.
    if (!m_todaySessions || !m_summaries || !m_deps.records)
        return;
    if (m_computation && m_computation->isFor(m_selectedDate, m_interval, m_todaySessions))
        return;
    m_computation = std::make_shared<Computation>(
        Computation{m_selectedDate, m_interval, m_todaySessions, AsyncValue<ReportData>::loading()});
    fireAndForget(compute(this, m_computation, m_deps.records(), currentRange(), previousRange(),
                          m_todaySessions, m_deps.clock->now()),
                  kTag);
}

QCoro::Task<void> ReportsController::compute(QPointer<ReportsController> self,
                                             std::shared_ptr<Computation> computation,
                                             std::shared_ptr<ReportRecordSource> records, ReportRange current,
                                             ReportRange previous, SessionList todaySessions, DateTime now) {
    AsyncValue<ReportData> state;
    try {
        ReportData data;
        data.currentAggs = ReportAssembly::aggregatesForRange(
            co_await records->aggregatesIn(current.start, current.end), current, *todaySessions, now);
        data.previousAggs = ReportAssembly::aggregatesForRange(
            co_await records->aggregatesIn(previous.start, previous.end), previous, *todaySessions, now);
        data.currentSessions = ReportAssembly::sessionsInRange(
            co_await records->sessionsIn(current.start, current.end), current);
        state = AsyncValue<ReportData>::data(std::move(data));
    } catch (...) {
        state = AsyncValue<ReportData>::error(std::current_exception());
    }
    // A computation replaced meanwhile runs to its end, but what it found is never shown.
    if (!self || self->m_computation != computation)
        co_return;
    computation->state = std::move(state);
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
    return data ? ReportAssembly::compileCategoryData(data->currentAggs, m_categories) : PeriodCategoryData{};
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
                    AppLogger::debug(kTag, message + QStringLiteral(": ") + error.message);
                else
                    AppLogger::warning(kTag, message, error);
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
