#pragma once

#include "platform/cloud/cloud_auth_client.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;

// Whether the account just came into being: equal creation and last sign-in texts,
// or less than 10 whole seconds between them. No last sign-in means not new.
bool isNewUser(const QString& createdAt, const std::optional<QString>& lastSignInAt);

// Usage analytics of one account change.
void reportAuthAnalytics(AnalyticsService& analytics, const AuthState& state, bool isNewUser,
                         const QString& languageCode);

// What the root view does on every change of the cloud account: crash-report user,
// analytics, the queue and repository reset on sign-out and for a new user, the purge of
// other users' queued writes, and the preference sync. The later steps run as tasks that hold
// their own copy of the dependencies and stop at their next step once the handler is gone (the
// services the dependencies reach go with it).
class AccountChangeHandler {
  public:
    struct Dependencies {
        std::function<void(const QString& userId)> setCrashUser;
        std::function<void()> clearCrashUser;
        std::function<QCoro::Task<void>()> stopTracking;
        // The stop before a new account's repository reset: tracking goes on with the new tracker.
        // None: stopTracking.
        std::function<QCoro::Task<void>()> pauseTracking;
        std::function<QCoro::Task<void>()> clearOfflineQueue;
        std::function<QCoro::Task<void>()> configureRepository;
        std::function<void()> invalidateRepository;
        std::function<void()> triggerRefresh;
        std::function<QCoro::Task<void>(const QString& userId)> deleteJobsForDifferentUser;
        std::function<QCoro::Task<void>()> syncPreferences;
        std::function<AnalyticsService&()> analytics;
        std::function<QString()> languageCode;
    };

    explicit AccountChangeHandler(Dependencies dependencies);

    // Runs the immediate steps now; the reset and sync run as a task queued after this call.
    void onAuthState(const AuthState& state);

    // Clears the offline queue, configures the repository again, rebuilds what depends on
    // it and refreshes the screens; failures are logged, never thrown.
    QCoro::Task<void> clearQueueAndReconfigure(QString reason);

  private:
    using Deps = std::shared_ptr<const Dependencies>;
    using Alive = std::weak_ptr<const bool>;
    static QCoro::Task<void> afterSignedOut(Deps deps, Alive alive);
    static QCoro::Task<void> afterSession(Deps deps, Alive alive, AuthState state, bool newUser);
    static QCoro::Task<void> resetQueue(Deps deps, Alive alive, QString reason);

    Deps m_deps;
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    QObject m_context; // queued tasks start only while the handler lives
};
