#include "controllers/preferences_controller.h"

#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/log/app_logger.h"
#include "providers/backup_provider.h"
#include "providers/mcp_providers.h"
#include "providers/settings_providers.h"
#include "providers/startup_providers.h"
#include "providers/tour_flag.h"
#include "providers/tracking_providers.h"
#include "providers/tray_providers.h"
#include "services/mcp/agent_connect_notice.h"
#include "services/repository/data_preferences.h"
#include "services/shell/startup_unsupported_exception.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {

template <class S>
void watch(std::vector<ProviderSubscription>& into, ProviderContainer& c, const ProviderOf<S>& provider,
           PreferencesController* controller) {
    into.push_back(
        c.listen(provider, [controller](const std::optional<S>&, const S&) { emit controller->changed(); }));
}

// The text of a notice key with its named arguments, in the given translations.
QString noticeText(const Translations& texts, const AgentConnectNotice& notice) {
    const std::optional<TranslationValue> value = texts[notice.textKey];
    if (!value)
        return notice.textKey;
    QVariantHash arguments;
    for (const auto& [name, text] : notice.arguments)
        arguments.insert(name, text);
    return value->isBuilder() ? (*value)(arguments) : value->text();
}

} // namespace

PreferencesController::PreferencesController(ProviderContainer& container, Hooks hooks, QObject* parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks)) {
    ProviderContainer& c = m_container;
    m_subscriptions.push_back(c.listen(
        themeStateProvider, [this](const std::optional<DesktopThemeState>& before, const DesktopThemeState& now) {
            if (before && before->platform == now.platform)
                emit themeModeChanged(now.mode);
            else
                emit changed(); // the cards' look follows the platform
        }));
    watch(m_subscriptions, c, localeStateProvider, this);
    watch(m_subscriptions, c, menuBarDisplayModeProvider, this);
    watch(m_subscriptions, c, trackingStateProvider, this);
    watch(m_subscriptions, c, startupAtLoginProvider, this);
    watch(m_subscriptions, c, dataPreferencesProvider, this);
    watch(m_subscriptions, c, mcpServerEnabledProvider, this);
    watch(m_subscriptions, c, mcpServerStatusProvider, this);
    watch(m_subscriptions, c, analyticsConsentProvider, this);
}

PreferencesController::~PreferencesController() = default;

std::shared_ptr<const Translations> PreferencesController::texts() const {
    return m_hooks.translations ? m_hooks.translations() : t();
}

void PreferencesController::toast(ToastRequest request) const {
    if (m_hooks.toast)
        m_hooks.toast(std::move(request));
}

// --- values ---------------------------------------------------------------------------------------

DesktopThemeState PreferencesController::themeState() const {
    return m_container.read(themeStateProvider);
}

DesktopThemePlatform PreferencesController::cardPlatform() const {
    const DesktopThemePlatform platform = themeState().platform;
    return platform == DesktopThemePlatform::system ? DesktopThemePlatform::windows : platform;
}

AppLocale PreferencesController::locale() const {
    return AppLocale::fromLanguageCode(m_container.read(localeStateProvider)).value_or(AppLocale::en);
}

MenuBarDisplayMode PreferencesController::menuBarMode() const {
    return m_container.read(menuBarDisplayModeProvider);
}

bool PreferencesController::isTracking() const {
    return m_container.read(trackingStateProvider);
}

bool PreferencesController::startsAtLogin() const {
    return m_container.read(startupAtLoginProvider);
}

DataPreferencesState PreferencesController::dataPreferences() const {
    return m_container.read(dataPreferencesProvider);
}

bool PreferencesController::showsBackupCard() const {
    return dataPreferences().storagePreference == DataStoragePreference::offlineWithBackup;
}

bool PreferencesController::mcpServerEnabled() const {
    return m_container.read(mcpServerEnabledProvider);
}

McpServerStatus PreferencesController::mcpServerStatus() const {
    return m_container.read(mcpServerStatusProvider);
}

bool PreferencesController::analyticsConsent() const {
    return m_container.read(analyticsConsentProvider);
}

bool PreferencesController::canEnableAiMailSummary() const {
    return DataPreferences::canEnableAiMailSummary(dataPreferences().storagePreference);
}

bool PreferencesController::aiMailSummaryShownOn() const {
    return canEnableAiMailSummary() && dataPreferences().aiMailSummaryEnabled;
}

QString PreferencesController::mcpEndpoint() const {
    return QStringLiteral("http://127.0.0.1:%1/mcp").arg(AppConfig::instance().mcpServerPort);
}

QString PreferencesController::mcpServerName() const {
    return AppConfig::instance().environment == Environment::prod ? QStringLiteral("quarn")
                                                                  : QStringLiteral("quarn-dev");
}

// --- the rows' changes --------------------------------------------------------------------------

void PreferencesController::setPlatform(DesktopThemePlatform platform) {
    m_container.read(themeStateProvider.notifier())->setPlatform(platform);
}

void PreferencesController::setThemeMode(ThemeMode mode) {
    m_container.read(themeStateProvider.notifier())->setThemeMode(mode);
}

QCoro::Task<void> PreferencesController::setLocale(AppLocale locale) {
    const auto notifier = m_container.read(localeStateProvider.notifier());
    const QString code = locale.languageCode();
    co_await notifier->setLocale(code);
}

QCoro::Task<void> PreferencesController::toggleTracking() {
    // The notifier flips the state itself and refuses to start without a signed-in user.
    const auto notifier = m_container.read(trackingStateProvider.notifier());
    co_await notifier->toggleTracking();
}

QCoro::Task<void> PreferencesController::setStartAtLogin(bool enabled) {
    QPointer<PreferencesController> self(this);
    const auto startup = m_container.read(startupAtLoginProvider.notifier())->inner();
    const auto strings = texts();
    bool unsupported = false;
    try {
        co_await startup->setEnabled(enabled);
    } catch (const StartupUnsupportedException&) {
        unsupported = true;
    }
    if (!unsupported)
        co_return;
    if (self) {
        self->toast(errorToast(strings->preferences.start_at_login_unsupported()));
        emit self->changed(); // the switch goes back to the value held
    }
}

void PreferencesController::setMenuBarMode(MenuBarDisplayMode mode) {
    m_container.read(menuBarDisplayModeProvider.notifier())->inner()->setMode(mode);
}

QCoro::Task<void> PreferencesController::setAnalyticsConsent(bool consent) {
    const auto notifier = m_container.read(analyticsConsentProvider.notifier());
    co_await notifier->setConsent(consent);
}

QCoro::Task<void> PreferencesController::setMcpServerEnabled(bool enabled) {
    const auto notifier = m_container.read(mcpServerEnabledProvider.notifier());
    co_await notifier->setEnabled(enabled);
}

QCoro::Task<void> PreferencesController::setAiMailSummary(bool enabled) {
    // The disabled switch sends nothing; the notifier refuses a switch-on outside cloud sync as well.
    if (enabled && !canEnableAiMailSummary())
        co_return;
    const auto notifier = m_container.read(dataPreferencesProvider.notifier());
    co_await notifier->setAiMailSummary(enabled);
}

QCoro::Task<void> PreferencesController::selectStorage(DataStoragePreference mode) {
    QPointer<PreferencesController> self(this);
    const auto notifier = m_container.read(dataPreferencesProvider.notifier());
    const DataStoragePreference current = notifier->state().storagePreference;
    if (mode == current)
        co_return;
    if (mode == DataStoragePreference::cloudSync && current != DataStoragePreference::cloudSync) {
        const auto confirm = m_hooks.confirmCloudSwitch;
        if (!confirm)
            co_return;
        const bool confirmed = co_await confirm();
        if (!confirmed || !self)
            co_return;
    }
    co_await notifier->setStoragePreference(mode);
}

QCoro::Task<void> PreferencesController::connectAgent(McpAgent agent) {
    QPointer<PreferencesController> self(this);
    // Computed at each press.
    const QString serverName = mcpServerName();
    const QString endpoint = mcpEndpoint();
    // The address may be another program's (another instance holds the port): not registered.
    if (mcpServerStatus().state != McpServerStatus::State::listening)
        co_return;
    const std::shared_ptr<AgentConnector> connector = m_container.read(agentConnectorProvider);
    const std::shared_ptr<McpAccessKey> key = m_container.read(mcpAccessKeyProvider);
    const auto strings = texts();
    const auto copy = m_hooks.copyToClipboard;
    m_connectingAgents.insert(int(agent));
    emit changed();
    QString token;
    AgentConnectResult result;
    try {
        token = co_await key->token();
    } catch (const std::exception& e) {
        result = AgentConnectResult{AgentConnectStatus::failed, ErrorInfo::fromException(e).userMessage};
    }
    if (!token.isEmpty())
        result = co_await connector->connect(agent, serverName, endpoint, token);
    if (!self)
        co_return; // the screen is gone: no toast
    m_connectingAgents.remove(int(agent));
    emit changed();

    const AgentConnectNotice notice = AgentConnectNotice::forResult(agent, result, serverName, endpoint);
    ToastRequest request = notice.isError ? errorToast(noticeText(*strings, notice))
                                          : successToast(noticeText(*strings, notice));
    if (notice.durationSeconds)
        request.duration = std::chrono::seconds(*notice.durationSeconds);
    if (notice.copyCommand) {
        request.actionLabel = strings->preferences.mcp_connect_copy_command();
        request.onAction = [copy, command = *notice.copyCommand] {
            if (copy)
                copy(command);
            else if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(command);
        };
    }
    toast(std::move(request));
}

// --- tour -------------------------------------------------------------------------------------------

bool PreferencesController::isTourDue() const {
    return !m_container.read(preferencesTourCompletedProvider);
}

void PreferencesController::completeTour() {
    TourFlag::of(m_container.read(preferencesTourCompletedProvider.notifier())).complete();
}

std::vector<TourTarget> PreferencesController::tourTargets(bool isDark) {
    return {
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("Choose where your data lives"),
            QStringLiteral("Keep everything offline, add automatic backups, or sync to the cloud — "
                           "pick the storage mode that fits how you work."),
            QStringLiteral("data_storage"), isDark, kStorageCardKey),
        buildTourTarget(
            TourAlign::bottom, QStringLiteral("AI email summaries"),
            QStringLiteral("Once your data syncs to the cloud, Quarn summarises your inbox activity "
                           "for you automatically."),
            QStringLiteral("ai_mail_summary"), isDark, kAiCardKey),
        buildTourTarget(
            TourAlign::top, QStringLiteral("Match your desktop"),
            QStringLiteral("Switch the app's platform style and light/dark theme to fit how you work."),
            QStringLiteral("appearance"), isDark, kAppearanceCardKey),
        buildTourTarget(TourAlign::top, QStringLiteral("Pick your language"),
                        QStringLiteral("Quarn speaks 10 languages — switch anytime and the whole app updates "
                                       "instantly."),
                        QStringLiteral("language"), isDark, kLanguageRowKey),
        buildTourTarget(
            TourAlign::top, QStringLiteral("Keep sensitive apps private"),
            QStringLiteral("Exclude password managers, banking sites, and anything else you never want "
                           "tracked."),
            QStringLiteral("exclusions"), isDark, kPrivacyCardKey),
    };
}
