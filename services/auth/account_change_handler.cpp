#include "services/auth/account_change_handler.h"

#include "platform/async/fire_and_forget.h"
#include "platform/log/app_logger.h"
#include "services/telemetry/analytics_service.h"
#include "utils/platform_os.h"

#include <QTimer>

namespace {

const QString kAccountChangeHandlerTag = QStringLiteral("Main");

QString signInMethod(const CloudUser& user) {
    const auto it = user.appMetadata.find("provider");
    if (it == user.appMetadata.end() || !it->is_string())
        return QStringLiteral("unknown");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

bool isNewUser(const QString& createdAt, const std::optional<QString>& lastSignInAt) {
    if (lastSignInAt && createdAt == *lastSignInAt)
        return true;
    if (!lastSignInAt)
        return false;
    const auto created = DateTime::parse(createdAt);
    const auto lastSignIn = DateTime::parse(*lastSignInAt);
    if (!created || !lastSignIn)
        return false;
    // Whole seconds, truncated toward zero.
    const std::int64_t seconds = created->microsecondsTo(*lastSignIn) / 1000000;
    return std::abs(seconds) < 10;
}

void reportAuthAnalytics(AnalyticsService& analytics, const AuthState& state, bool newUser,
                         const QString& languageCode) {
    if (state.session) {
        if (state.event == AuthChangeEvent::signedIn) {
            const QString method = signInMethod(state.session->user);
            if (newUser)
                analytics.trackSignUp(method);
            else
                analytics.trackLogin(method);
            AnalyticsProperties extra = AnalyticsProperties::object();
            extra["method"] = method.toStdString();
            analytics.completeFunnel(QStringLiteral("auth"), extra);
        }
        AnalyticsService::UserContext context;
        context.language = languageCode;
        context.platformOs = platformOsName();
        fireAndForget(analytics.setUserContext(context), kAccountChangeHandlerTag,
                      QStringLiteral("Setting the user context failed"));
        return;
    }
    if (state.event == AuthChangeEvent::signedOut) {
        analytics.trackLogout();
        analytics.abandonFunnel(QStringLiteral("onboarding"), QStringLiteral("signed_out"));
    }
}

AccountChangeHandler::AccountChangeHandler(Dependencies dependencies)
    : m_deps(std::make_shared<const Dependencies>(std::move(dependencies))) {}

void AccountChangeHandler::onAuthState(const AuthState& state) {
    const Dependencies& deps = *m_deps;
    if (!state.session) {
        reportAuthAnalytics(deps.analytics(), state, false, deps.languageCode());
        deps.clearCrashUser();
        fireAndForget(deps.stopTracking(), kAccountChangeHandlerTag,
                      QStringLiteral("Stopping tracking failed"));
        QTimer::singleShot(0, &m_context, [d = m_deps, alive = Alive(m_alive)] {
            fireAndForget(afterSignedOut(d, alive), kAccountChangeHandlerTag);
        });
        return;
    }
    const CloudUser& user = state.session->user;
    deps.setCrashUser(user.id);
    const bool newUser = isNewUser(user.createdAt, user.lastSignInAt);
    reportAuthAnalytics(deps.analytics(), state, newUser, deps.languageCode());
    // A new token of the same account changes nothing the screens, the queue or the preferences
    // depend on; a sync started by each refresh would send a write, and writes may refresh again.
    if (state.event == AuthChangeEvent::tokenRefreshed)
        return;
    QTimer::singleShot(0, &m_context, [d = m_deps, alive = Alive(m_alive), state, newUser] {
        fireAndForget(afterSession(d, alive, state, newUser), kAccountChangeHandlerTag);
    });
}

QCoro::Task<void> AccountChangeHandler::afterSignedOut(Deps deps, Alive alive) {
    co_await resetQueue(deps, alive, QStringLiteral("logout"));
}

QCoro::Task<void> AccountChangeHandler::afterSession(Deps deps, Alive alive, AuthState state, bool newUser) {
    if (state.event == AuthChangeEvent::signedIn && newUser) {
        QCoro::Task<void> stopping = deps->pauseTracking ? deps->pauseTracking() : deps->stopTracking();
        co_await std::move(stopping);
        if (alive.expired())
            co_return;
        co_await resetQueue(deps, alive, QStringLiteral("signup"));
    } else {
        // A failed purge skips the refresh and the sync of this change.
        co_await deps->deleteJobsForDifferentUser(state.session->user.id);
        if (alive.expired())
            co_return;
        deps->triggerRefresh();
    }
    if (alive.expired())
        co_return;
    co_await deps->syncPreferences();
}

QCoro::Task<void> AccountChangeHandler::clearQueueAndReconfigure(QString reason) {
    return resetQueue(m_deps, m_alive, std::move(reason));
}

QCoro::Task<void> AccountChangeHandler::resetQueue(Deps deps, Alive alive, QString reason) {
    try {
        co_await deps->clearOfflineQueue();
        if (alive.expired())
            co_return;
        co_await deps->configureRepository();
        if (alive.expired())
            co_return;
        deps->invalidateRepository();
        deps->triggerRefresh();
        AppLogger::debug(kAccountChangeHandlerTag,
                         QStringLiteral("Offline queue cleared and repository re-configured on ") + reason +
                             QStringLiteral("."));
    } catch (...) {
        AppLogger::warning(kAccountChangeHandlerTag,
                           QStringLiteral("Error clearing offline queue on ") + reason,
                           ErrorInfo::fromCurrentException());
    }
}
