/*
 * Drives the onboarding pages: the answers are held in memory while the user moves between pages
 * and are applied together by completeOnboarding(). Setters for role, hours, days and storage mode
 * only change a member and emit changed(), while language and analytics consent go straight to
 * their notifiers, whose listeners signal back. An absent optional dependency skips its step or
 * falls back to a default. The asynchronous parts guard against the controller being deleted while
 * they wait.
 */
#include "controllers/onboarding_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/async/fire_and_forget.h"
#include "providers/analytics_consent_notifier.h"
#include "providers/locale_state_notifier.h"
#include "providers/onboarding_completed_notifier.h"
#include "services/telemetry/analytics_service.h"
#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"
#include "services/onboarding/onboarding_rule_seeder.h"
#include "services/repository/user_preferences_service.h"

#include <QPointer>

namespace {

// Built outside the coroutine: braced values inside one are not safe with every compiler.
AnalyticsService::UserContext roleContext(const QString& role) {
    AnalyticsService::UserContext context;
    context.role = role;
    return context;
}

AnalyticsProperties roleProperties(const QString& role) {
    AnalyticsProperties properties = AnalyticsProperties::object();
    properties["role"] = role.toStdString();
    return properties;
}

QList<bool> dayList(const std::array<bool, 7>& days) {
    return QList<bool>(days.begin(), days.end());
}

} // namespace

OnboardingController::OnboardingController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)) {
    if (m_deps.locale)
        m_localeSubscription = m_deps.locale->addListener([this](const QString&) { emit localeChanged(); });
    if (m_deps.consent)
        m_consentSubscription =
            m_deps.consent->addListener([this](bool consent) { emit consentChanged(consent); });
    analytics().trackScreen(kScreenName);
    analytics().startFunnel(kFunnel);
    // A QCoro task starts running at once. With no check supplied it finishes inside this call,
    // before anyone can connect to changed(), so a view must read the initial state itself.
    fireAndForget(checkAccessibilityPermission(), kTag,
                  QStringLiteral("Error checking accessibility permission"));
}

OnboardingController::~OnboardingController() = default;

// The index is the page number: goToPage() looks the step name up by it, so the order must follow
// the pages.
const QStringList& OnboardingController::stepNames() {
    static const QStringList names = {QStringLiteral("language"), QStringLiteral("welcome_role"),
                                      QStringLiteral("schedule"), QStringLiteral("privacy_permissions"),
                                      QStringLiteral("success")};
    return names;
}

AnalyticsService& OnboardingController::analytics() const {
    return m_deps.analytics ? *m_deps.analytics : AnalyticsService::instance();
}

// A language code that AppLocale does not know falls through to the locale of the loaded texts, as
// does a missing notifier.
AppLocale OnboardingController::currentLocale() const {
    if (m_deps.locale)
        if (auto locale = AppLocale::fromLanguageCode(m_deps.locale->state()))
            return *locale;
    return t()->meta().locale;
}

bool OnboardingController::analyticsConsent() const {
    return m_deps.consent ? m_deps.consent->state() : true;
}

// The page must be a valid index into stepNames(). The member is updated before the signals go
// out, so a slot that asks for the current page already gets the new one.
void OnboardingController::goToPage(int page) {
    analytics().trackFunnelStep(kFunnel, stepNames().at(page));
    const int previous = m_page;
    m_page = page;
    emit pageChanged(page, previous);
    emit changed();
}

void OnboardingController::nextPage() {
    if (m_page < kLastPage)
        goToPage(m_page + 1);
}

void OnboardingController::prevPage() {
    // The done page has no way back.
    if (m_page > 0 && m_page < kLastPage)
        goToPage(m_page - 1);
}

// Choosing the present value emits nothing, so a view that writes its value back on changed() does
// not loop. The other setters follow the same rule.
void OnboardingController::selectRole(const QString& role) {
    if (role == m_role)
        return;
    m_role = role;
    emit changed();
}

void OnboardingController::setWorkStart(QTime time) {
    // An invalid time, such as a default-constructed QTime, is ignored and the earlier one stays.
    if (!time.isValid() || time == m_workStart)
        return;
    m_workStart = time;
    emit changed();
}

void OnboardingController::setWorkEnd(QTime time) {
    if (!time.isValid() || time == m_workEnd)
        return;
    m_workEnd = time;
    emit changed();
}

// With seven days, 0 to 6 are accepted; -1 or 7 changes nothing and emits nothing.
void OnboardingController::toggleWorkDay(int index) {
    if (index < 0 || index >= int(m_workDays.size()))
        return;
    m_workDays[index] = !m_workDays[index];
    emit changed();
}

void OnboardingController::selectStorageMode(DataStoragePreference mode) {
    if (mode == m_storageMode)
        return;
    m_storageMode = mode;
    emit changed();
}

// Nothing is stored here: the listener registered in the constructor turns the notifier's change
// into localeChanged().
void OnboardingController::chooseLocale(AppLocale locale) {
    if (m_deps.locale)
        fireAndForget(m_deps.locale->setLocale(locale.languageCode()), kTag,
                      QStringLiteral("Error changing language"));
}

void OnboardingController::setAnalyticsConsent(bool consent) {
    if (m_deps.consent)
        fireAndForget(m_deps.consent->setConsent(consent), kTag,
                      QStringLiteral("Error saving analytics consent"));
}

void OnboardingController::setCompleting(bool completing) {
    m_completing = completing;
    emit changed();
}

QCoro::Task<void> OnboardingController::checkAccessibilityPermission() {
    // Copied into the coroutine, so the callable outlives a controller deleted during the wait.
    const auto check = m_deps.checkAccessibilityPermission;
    QPointer<OnboardingController> self(this);
    // Without a check the permission counts as granted.
    bool granted = true;
    if (check)
        granted = co_await check();
    if (!self)
        co_return;
    self->m_accessibility = granted ? Accessibility::granted : Accessibility::notGranted;
    emit self->changed();
}

// The steps run in order inside one try block, and a throw skips all that follow. If syncing the
// answers fails, for example, the completed flag is not set, the failure is logged and the user
// can try again. The caller sees no exception from these steps.
QCoro::Task<void> OnboardingController::completeOnboarding() {
    // A second press during a run does nothing; the flag is set before the first wait, so two runs
    // cannot overlap.
    if (m_completing)
        co_return;
    // The screen goes away as soon as the completed flag is set (step 5), so the later steps
    // work from copies.
    const Dependencies deps = m_deps;
    // Resolved now because analytics() reads a member, which is gone once the controller is
    // deleted.
    AnalyticsService* analytics = &this->analytics();
    const QString role = m_role;
    const QTime workStart = m_workStart;
    const QTime workEnd = m_workEnd;
    const QList<bool> workDays = dayList(m_workDays);
    const DataStoragePreference storageMode = m_storageMode;
    const AnalyticsService::UserContext context = roleContext(role);
    const AnalyticsProperties funnelProperties = roleProperties(role);
    const QString funnel = kFunnel;
    const QString tag = kTag;
    const QString failed = QStringLiteral("Error completing onboarding");
    QPointer<OnboardingController> self(this);
    setCompleting(true);
    try {
        // The chosen storage mode is in force before anything below writes a record, so an
        // "Offline only" user has nothing of the seeding sent to the cloud.
        if (deps.applyStorageMode)
            co_await deps.applyStorageMode(storageMode);
        // Without a user id only the seeding is skipped; the remaining steps still run.
        const std::optional<QString> userId = deps.currentUserId ? deps.currentUserId() : std::nullopt;
        if (userId) {
            std::shared_ptr<AppRepository> repository = deps.repository ? deps.repository() : nullptr;
            co_await OnboardingRuleSeeder::seedCategoryRules(std::move(repository), *userId, role);
        }
        if (deps.userPreferences)
            co_await deps.userPreferences->syncOnboardingAnswers(role, workStart, workEnd, workDays);
        if (deps.onboardingCompleted)
            co_await deps.onboardingCompleted->completeOnboarding();
        // Comes after the completed flag, so a run that failed earlier is not counted as a
        // finished funnel.
        analytics->completeFunnel(funnel, funnelProperties);
        co_await analytics->setUserContext(context);
        // The call is a toggle, so it is made only when tracking is known to be off; otherwise it
        // would switch running tracking off.
        if (deps.isTrackingOn && deps.toggleTracking && !deps.isTrackingOn())
            co_await deps.toggleTracking();
    } catch (...) {
        AppLogger::warning(tag, failed, ErrorInfo::fromCurrentException());
    }
    // Reached after success and failure alike, so the screen, if it still exists, leaves its busy
    // state.
    if (self)
        self->setCompleting(false);
}
