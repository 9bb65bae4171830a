#include "services/auth/account_change_handler.h"

#include "platform/async/fire_and_forget.h"
#include "services/telemetry/analytics_service.h"
#include "platform/log/app_logger.h"

#include <QTimer>

namespace {

const QString kTag = QStringLiteral("Main");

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
        context.platformOs = QStringLiteral("windows");
        fireAndForget(analytics.setUserContext(context), kTag, QStringLiteral("Setting the user context failed"));
        return;
    }
    if (state.event == AuthChangeEvent::signedOut) {
        analytics.trackLogout();
        analytics.abandonFunnel(QStringLiteral("onboarding"), QStringLiteral("signed_out"));
    }
}

AccountChangeHandler::AccountChangeHandler(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

void AccountChangeHandler::onAuthState(const AuthState& state) {
    if (!state.session) {
        reportAuthAnalytics(m_deps.analytics(), state, false, m_deps.languageCode());
        m_deps.clearCrashUser();
        fireAndForget(m_deps.stopTracking(), kTag, QStringLiteral("Stopping tracking failed"));
        QTimer::singleShot(0, &m_context, [this] { fireAndForget(afterSignedOut(), kTag); });
        return;
    }
    const CloudUser& user = state.session->user;
    m_deps.setCrashUser(user.id);
    const bool newUser = isNewUser(user.createdAt, user.lastSignInAt);
    reportAuthAnalytics(m_deps.analytics(), state, newUser, m_deps.languageCode());
    QTimer::singleShot(0, &m_context, [this, state, newUser] { fireAndForget(afterSession(state, newUser), kTag); });
}

QCoro::Task<void> AccountChangeHandler::afterSignedOut() {
    co_await clearQueueAndReconfigure(QStringLiteral("logout"));
}

QCoro::Task<void> AccountChangeHandler::afterSession(AuthState state, bool newUser) {
    if (state.event == AuthChangeEvent::signedIn && newUser) {
        co_await m_deps.stopTracking();
        co_await clearQueueAndReconfigure(QStringLiteral("signup"));
    } else {
        // A failed purge skips the refresh and the sync of this change.
        co_await m_deps.deleteJobsForDifferentUser(state.session->user.id);
        m_deps.triggerRefresh();
    }
    co_await m_deps.syncPreferences();
}

QCoro::Task<void> AccountChangeHandler::clearQueueAndReconfigure(QString reason) {
    try {
        co_await m_deps.clearOfflineQueue();
        co_await m_deps.configureRepository();
        m_deps.invalidateRepository();
        m_deps.triggerRefresh();
        AppLogger::debug(kTag, QStringLiteral("Offline queue cleared and repository re-configured on ") + reason +
                                   QStringLiteral("."));
    } catch (...) {
        AppLogger::warning(kTag, QStringLiteral("Error clearing offline queue on ") + reason,
                           ErrorInfo::fromCurrentException());
    }
}
