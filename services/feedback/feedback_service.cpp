#include "services/feedback/feedback_service.h"

#include "platform/cloud/cloud_errors.h"
#include "platform/log/app_logger.h"
#include "services/shell/app_config.h"
#include "utils/argument_error.h"
#include "utils/platform_os.h"
#include "utils/uuid.h"

#include "quarn_build_config.h"

namespace {

const QString kFeedbackServiceTag = QStringLiteral("FeedbackService");

FeedbackEntry makeEntry(const QString& id, const std::optional<QString>& userId, FeedbackCategory category,
                        const QString& message, const std::optional<FeedbackContext>& context,
                        const DateTime& createdAt) {
    FeedbackEntry entry;
    entry.id = id;
    entry.userId = userId;
    entry.category = feedbackCategoryName(category);
    entry.message = message;
    if (context) {
        entry.appVersion = context->appVersion;
        entry.platform = context->platform;
        entry.environment = context->environment;
    }
    entry.createdAt = createdAt;
    return entry;
}

} // namespace

FeedbackService::FeedbackService(std::shared_ptr<AppRepository> repository, CurrentUserId currentUserId,
                                 ContextGetter context, IdGenerator newId, std::shared_ptr<Clock> clock)
    : m_repository(std::move(repository)), m_currentUserId(std::move(currentUserId)),
      m_context(std::move(context)), m_newId(newId ? std::move(newId) : IdGenerator(&Uuid::v4)),
      m_clock(clock ? std::move(clock) : SystemClock::shared()) {}

QCoro::Task<FeedbackEntry> FeedbackService::submit(FeedbackCategory category, bool includeContext,
                                                   QString message) {
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty())
        throw ArgumentError(QStringLiteral("message"), QStringLiteral("Feedback message must not be empty"),
                            message);
    // Copies: the service may be rebuilt while this waits.
    const std::shared_ptr<AppRepository> repository = m_repository;
    const CurrentUserId currentUserId = m_currentUserId;
    const ContextGetter contextGetter = m_context;
    const IdGenerator newId = m_newId;
    const std::shared_ptr<Clock> clock = m_clock;

    std::optional<FeedbackContext> context;
    if (includeContext)
        context = co_await contextGetter();
    FeedbackEntry entry = makeEntry(newId(), currentUserId ? currentUserId() : std::nullopt, category,
                                    trimmed, context, clock->now());
    try {
        entry = co_await repository->upsert(entry);
    } catch (const CloudRequestError&) {
        // The local write stands and the entry stays queued for the cloud: it is delivered later, so the
        // feedback is given (sending it again would only store it twice).
        AppLogger::info(kFeedbackServiceTag,
                        QStringLiteral("Feedback saved; it is sent when the backend answers"));
    }
    co_return entry;
}

QCoro::Task<FeedbackContext> FeedbackService::collectPlatformContext() {
    co_return platformContext(SUPABASE_URL());
}

FeedbackContext FeedbackService::platformContext(const QString& backendUrl) {
    FeedbackContext context;
    context.appVersion = QStringLiteral(QUARN_APP_VERSION);
    context.platform = platformOsName();
    context.environment =
        backendUrl.contains(QLatin1String("localhost")) ? QStringLiteral("dev") : QStringLiteral("prod");
    return context;
}
