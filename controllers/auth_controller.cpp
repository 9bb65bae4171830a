/*
 * Drives a sign-in screen around an EmailAuthForm that the controller owns as its QObject child.
 * The form calls back for password checks, mode switches and completed registrations; mode and
 * language changes leave as signals. Work that can outlast the screen, such as Google sign-in and
 * the steps after a registration, runs on copies of the dependencies, and the controller is
 * touched again only after a QPointer check.
 */
#include "controllers/auth_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "providers/dashboard_refresh_notifier.h"
#include "providers/locale_state_notifier.h"
#include "services/telemetry/analytics_service.h"
#include "services/shell/app_config.h"
#include "platform/log/app_logger.h"
#include "services/auth/email_auth_form.h"
#include "services/auth/password_validator.h"
#include "services/shell/external_url.h"
#include "services/repository/supabase_service.h"
#include "utils/user_facing_error.h"

#include <QPointer>
#include <QTimer>

namespace {

// Takes both arguments by value, so they live in the coroutine's frame after the timer callback
// that started it has returned. If the step throws, the refresh is skipped and the error is only
// logged; without a step the refresh still runs.
QCoro::Task<void> runRepositoryReset(AuthController::RepositoryResetStep step,
                                     std::shared_ptr<DashboardRefreshNotifier> refresh) {
    const QString tag = AuthController::kTag;
    const QString failed = QStringLiteral("Error clearing queue onSignUpComplete");
    try {
        if (step)
            co_await step();
        if (refresh)
            refresh->triggerRefresh();
    } catch (...) {
        AppLogger::warning(tag, failed, ErrorInfo::fromCurrentException());
    }
}

} // namespace

AuthController::AuthController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    // Filled in before the form's config is built, since both the form and the copy held by
    // onSignUpComplete take their values from m_deps here.
    if (m_deps.redirectTo.isEmpty())
        m_deps.redirectTo = loginCallbackAddress();

    EmailAuthForm::Config config;
    config.redirectTo = m_deps.redirectTo;
    // This callback reads m_form through isSignIn, and m_form is null until the form's constructor
    // has returned, so it may be called only after that.
    config.validatePassword = [this](const QString& password) { return validatePassword(password); };
    // Copies only: the completion also runs when the screen was replaced during the request.
    config.onSignUpComplete = [deps = m_deps](const SignUpResult&) { completeSignUp(deps); };
    config.onModeSwitched = [this](bool isSignIn) { emit signInModeChanged(isSignIn); };
    m_form = new EmailAuthForm(m_deps.supabase, std::move(config), this);

    if (m_deps.locale)
        m_localeSubscription = m_deps.locale->addListener([this](const QString&) { emit localeChanged(); });

    analytics().trackScreen(kScreenName);
    analytics().startFunnel(kFunnel);
}

AuthController::~AuthController() = default;

QString AuthController::loginCallbackAddress() {
    return DEEP_LINK_SCHEME() + QStringLiteral("://login-callback");
}

AnalyticsService& AuthController::analytics() const {
    return m_deps.analytics ? *m_deps.analytics : AnalyticsService::instance();
}

bool AuthController::isSignIn() const {
    return m_form->mode() != EmailAuthForm::Mode::signUp;
}

std::optional<QString> AuthController::validatePassword(const QString& password) const {
    // The mode is read at each call, so the same password can be judged by other rules once the
    // form switches between signing in and registering.
    return PasswordValidator::validate(password, isSignIn());
}

void AuthController::openLink(const QString& url) const {
    if (m_deps.urlLauncher)
        launchExternalUrl(url, m_deps.urlLauncher);
    else
        launchExternalUrl(url);
}

AppLocale AuthController::currentLocale() const {
    // A stored code that names no known locale falls through to the locale of the loaded
    // translations.
    if (m_deps.locale)
        if (auto locale = AppLocale::fromLanguageCode(m_deps.locale->state()))
            return *locale;
    return t()->meta().locale;
}

void AuthController::chooseLocale(AppLocale locale) {
    if (!m_deps.locale)
        return;
    fireAndForget(m_deps.locale->setLocale(locale.languageCode()), kTag,
                  QStringLiteral("Error changing language"));
}

QCoro::Task<void> AuthController::signInWithGoogle() {
    // A second press while the browser sign-in runs would replace its pending code verifier.
    if (m_googleRunning)
        co_return;
    analytics().trackFunnelStep(kFunnel, kGoogleStep);
    // Copied before the await, because the controller may be destroyed while the browser sign-in
    // runs and its members would go with it.
    const auto supabase = m_deps.supabase;
    const ToastSink toast = m_deps.toast;
    QPointer<AuthController> self(this);
    m_googleRunning = true;
    std::optional<QString> failure;
    try {
        co_await supabase->signInWithGoogle();
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    if (!self)
        co_return; // the screen is gone: nothing to show it on
    // Cleared after success and failure alike, before the toast, so the button works again for a
    // retry.
    self->m_googleRunning = false;
    if (failure && toast)
        toast(AppToastVariant::error, t()->auth.google_failed(*failure), kErrorToast);
}

void AuthController::completeSignUp(const Dependencies& dependencies) {
    if (dependencies.stopTracking)
        dependencies.stopTracking();
    // The repository is taken now; its reset runs after the current event, in order.
    RepositoryResetStep step =
        dependencies.prepareRepositoryReset ? dependencies.prepareRepositoryReset() : nullptr;
    auto refresh = dependencies.refresh;
    // The timer has no context object, so it fires even if the controller is gone by then. The
    // success toast below is therefore raised before the reset starts and does not depend on its
    // result.
    QTimer::singleShot(
        0, [step = std::move(step), refresh = std::move(refresh)] { runRepositoryReset(step, refresh); });
    if (dependencies.toast)
        dependencies.toast(AppToastVariant::success, t()->auth.success_msg(), kSuccessToast);
}
