/*
 * Keeps the state of a card that follows one date at a time. Read results come in through the
 * subscription that setDate opens, deliver turns them into a View, and changed tells listeners to
 * look again. A regeneration deletes and generates the row, then only asks for a re-read, so new
 * content arrives by the same deliver path. m_keepWhileReading links the two: it lets a requested
 * re-read pass without blanking the card.
 */
#include "controllers/ai_insights_card_controller.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"

namespace {

const QString kAiInsightsCardControllerTag = QStringLiteral("ReportsView");

} // namespace

AiInsightsCardController::AiInsightsCardController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {}

QString AiInsightsCardController::dateKey(const DateTime& date) {
    const DateTime::Fields f = date.toLocal().fields();
    return QStringLiteral("%1-%2-%3")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'));
}

void AiInsightsCardController::setDate(const DateTime& date) {
    if (m_hasDate && date == m_date)
        return;
    m_hasDate = true;
    m_date = date;
    // Cleared before the new watch opens, because watch delivers the current state at once: a
    // state that arrives during that call must not be wiped afterwards.
    m_hasContent = false;
    m_keepWhileReading = false;
    m_view = View{};
    m_subscription.close();
    if (m_deps.watch) {
        QPointer<AiInsightsCardController> self(this);
        m_subscription = m_deps.watch(date, [self](const RowState& state) {
            if (self)
                self->deliver(state);
        });
    }
    emit changed();
}

AiInsightsCardController::View AiInsightsCardController::viewOfRow(const nlohmann::ordered_json& row) {
    View view;
    view.kind = View::Kind::row;
    if (const auto it = row.find("eod_summary"); it != row.end() && it->is_string())
        view.summary = QString::fromStdString(it->get<std::string>());
    if (const auto it = row.find("productivity_insights"); it != row.end() && it->is_array())
        for (const auto& item : *it)
            if (item.is_string())
                view.recommendations.push_back(QString::fromStdString(item.get<std::string>()));
    return view;
}

void AiInsightsCardController::deliver(const RowState& state) {
    if (state.isLoading()) {
        // A read that we asked for keeps what is shown; any other starts from the spinner.
        if (m_keepWhileReading && m_hasContent)
            return;
        m_view = View{};
        m_hasContent = false;
        emit changed();
        return;
    }
    // Either answer, value or error, ends the keeping, so a later reload that was not requested
    // here shows the spinner again.
    m_keepWhileReading = false;
    if (state.hasError()) {
        m_view = View{
            View::Kind::failed, QStringLiteral("Failed to load AI Insights: ") + state.errorText(), {}, {}};
    } else {
        // A missing value and an empty optional both mean there is no row to show, so both give
        // the call to action.
        const Row* row = state.valueOrNull();
        m_view = row && *row ? viewOfRow(**row) : View{View::Kind::callToAction, {}, {}, {}};
    }
    m_hasContent = true;
    emit changed();
}

void AiInsightsCardController::invalidateKeepingContent(const DateTime& date) {
    // Set before the read model is told, since its loading state may come back within that call.
    // For another date the flag is left alone, as that read does not concern what is shown.
    if (m_hasDate && date == m_date)
        m_keepWhileReading = true;
    if (m_deps.invalidate)
        m_deps.invalidate(date);
}

QCoro::Task<void> AiInsightsCardController::regenerate() {
    const QString key = dateKey(m_date);
    // Running keys are held per date: while 4 March is being regenerated, a switch to 5 March can
    // start its own run.
    if (!m_hasDate || m_running.contains(key))
        co_return;
    m_running.insert(key);
    emit changed();
    // Everything the sequence needs lives in its own frame: the card may be closed meanwhile.
    co_await run(QPointer<AiInsightsCardController>(this), m_deps, m_date, key);
}

QCoro::Task<void> AiInsightsCardController::run(QPointer<AiInsightsCardController> self, Dependencies deps,
                                                DateTime date, QString key) {
    self->invalidateKeepingContent(date);
    std::optional<ErrorInfo> failure;
    try {
        // While signed out, or without the callback, deleteRow gets an empty user id.
        const QString userId = deps.currentUserId ? deps.currentUserId().value_or(QString()) : QString();
        co_await deps.deleteRow(userId, key);
        co_await deps.generate(key);
        if (self)
            self->invalidateKeepingContent(date);
        else if (deps.invalidate)
            deps.invalidate(date);
    } catch (...) {
        failure = ErrorInfo::fromCurrentException();
    }
    if (failure) {
        AppLogger::warning(kAiInsightsCardControllerTag, QStringLiteral("Failed to generate AI insights"),
                           *failure);
        if (deps.toast)
            deps.toast(AppToastVariant::error, QStringLiteral("Generation failed: ") + failure->userMessage,
                       std::nullopt);
        // The first re-read ran beside the delete and may have found the row that is now gone: read the
        // day once more, so the card shows what the backend holds.
        if (self)
            self->invalidateKeepingContent(date);
    }
    if (!self)
        co_return;
    // Erases the key this run started with, not one made from m_date, which setDate may have
    // changed during the awaits.
    self->m_running.erase(key);
    emit self->changed();
}
