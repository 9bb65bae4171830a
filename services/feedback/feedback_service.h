#pragma once

#include "models/feedback_entry.h"
#include "platform/async/clock.h"
#include "services/repository/app_repository.h"
#include "services/feedback/feedback_category.h"
#include "services/feedback/feedback_context.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Turns a bug report, idea or comment from the settings screen into a FeedbackEntry stored through
// the repository, which keeps it locally and queues it for the cloud, so feedback sent offline is
// delivered later.
class FeedbackService {
  public:
    using CurrentUserId = std::function<std::optional<QString>()>;
    using ContextGetter = std::function<QCoro::Task<FeedbackContext>()>;
    using IdGenerator = std::function<QString()>;

    FeedbackService(std::shared_ptr<AppRepository> repository, CurrentUserId currentUserId,
                    ContextGetter context = &FeedbackService::collectPlatformContext, IdGenerator newId = {},
                    std::shared_ptr<Clock> clock = {});

    // Stores the trimmed message with a new id, the current user (none while signed out) and, when
    // asked, the platform context; answers the entry as stored. An empty or blank message throws
    // ArgumentError before anything is stored; a failed context lookup or local write is thrown. A
    // cloud refusal or an unreachable backend is no failure: the entry stays queued for the cloud.
    QCoro::Task<FeedbackEntry> submit(FeedbackCategory category, bool includeContext, QString message);

    // The context of this installation against the configured backend.
    static QCoro::Task<FeedbackContext> collectPlatformContext();
    // The same against `backendUrl`.
    static FeedbackContext platformContext(const QString& backendUrl);

  private:
    std::shared_ptr<AppRepository> m_repository;
    CurrentUserId m_currentUserId;
    ContextGetter m_context;
    IdGenerator m_newId;
    std::shared_ptr<Clock> m_clock;
};
