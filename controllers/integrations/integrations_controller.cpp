#include "controllers/integrations/integrations_controller.h"

#include "controllers/integrations/token_tiles.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/launcher/url_launcher.h"
#include "platform/log/app_logger.h"
#include "providers/integration_providers.h"
#include "providers/integration_read_models.h"
#include "providers/settings_providers.h"
#include "providers/tour_flag.h"
#include "services/toast/app_toast.h"

#include <QPointer>

namespace {

const QString kIntegrationsControllerTag = QStringLiteral("IntegrationsView");

template <class S>
void watch(std::vector<ProviderSubscription>& into, ProviderContainer& c, const ProviderOf<S>& provider,
           IntegrationsController* controller) {
    into.push_back(
        c.listen(provider, [controller](const std::optional<S>&, const S&) { emit controller->changed(); }));
}

// Calls `use` with the connection provider of a single-account tile; `none` for the account lists.
template <class Use, class None> auto withConnection(IntegrationTile tile, Use use, None none) {
    switch (tile) {
    case IntegrationTile::appleCalendar:
        return use(appleCalendarConnectionProvider);
    case IntegrationTile::outlookCalendar:
        return use(outlookConnectionProvider);
    case IntegrationTile::trello:
        return use(trelloConnectionProvider);
    case IntegrationTile::github:
        return use(githubConnectionProvider);
    case IntegrationTile::asana:
        return use(asanaConnectionProvider);
    case IntegrationTile::monday:
        return use(mondayConnectionProvider);
    case IntegrationTile::jira:
        return use(jiraConnectionProvider);
    case IntegrationTile::linear:
        return use(linearConnectionProvider);
    case IntegrationTile::todoist:
        return use(todoistConnectionProvider);
    case IntegrationTile::notion:
        return use(notionConnectionProvider);
    case IntegrationTile::slack:
        return use(slackConnectionProvider);
    case IntegrationTile::teams:
        return use(teamsConnectionProvider);
    case IntegrationTile::googleCalendar:
    case IntegrationTile::gmail:
        break;
    }
    return none();
}

// Held by the coroutine until the service has forgotten the credentials.
template <class Notifier> QCoro::Task<void> disconnectVia(std::shared_ptr<Notifier> notifier) {
    if (notifier)
        co_await notifier->disconnect();
}

} // namespace

// --- hooks -------------------------------------------------------------------------------------------

bool IntegrationsHooks::open(const QUrl& url) const {
    if (openUrl)
        return openUrl(url);
    const std::shared_ptr<UrlLauncher> launcher = UrlLauncher::shared();
    return launcher && launcher->openExternal(url);
}

void IntegrationsHooks::toast(const QString& message) const {
    if (globalToast)
        globalToast(message);
    else
        AppToast::showGlobal(message);
}

std::shared_ptr<const Translations> IntegrationsHooks::texts() const {
    return translations ? translations() : t();
}

QString integrationText(const Translations& texts, const QString& key, const QVariantHash& arguments) {
    const std::optional<TranslationValue> value = texts[QStringLiteral("integrations.") + key];
    if (!value)
        return key;
    return value->isBuilder() ? (*value)(arguments) : value->text();
}

// --- connecting a token tile ---------------------------------------------------------------------------

namespace {

// The connect's outcome, asked of the notifier (held by the caller's frame) once it has ended.
template <class Notifier> TokenConnectOutcome outcomeOf(const Notifier& notifier, bool connected) {
    if (connected)
        return TokenConnectOutcome::connected;
    return notifier.lastConnectUnreached() ? TokenConnectOutcome::unreached : TokenConnectOutcome::refused;
}

template <class Notifier>
QCoro::Task<TokenConnectOutcome> connectVia(std::shared_ptr<Notifier> notifier, QString token) {
    const bool connected = co_await notifier->connect(token);
    co_return outcomeOf(*notifier, connected);
}

QCoro::Task<TokenConnectOutcome> connectJira(std::shared_ptr<JiraConnectionNotifier> notifier, QString email,
                                             QString site, QString token) {
    const bool connected = co_await notifier->connect(email, site, token);
    co_return outcomeOf(*notifier, connected);
}

} // namespace

QCoro::Task<TokenConnectOutcome> connectTokenTile(ProviderContainer& c, IntegrationTile tile, QStringList values) {
    // Each notifier keeps itself alive from the moment its connect starts.
    const QString first = values.value(0);
    switch (tile) {
    case IntegrationTile::asana:
        return connectVia(c.read(asanaConnectionProvider.notifier()), first);
    case IntegrationTile::monday:
        return connectVia(c.read(mondayConnectionProvider.notifier()), first);
    case IntegrationTile::jira:
        // The dialog's order is site, e-mail, token; the notifier takes e-mail, site, token.
        return connectJira(c.read(jiraConnectionProvider.notifier()), values.value(1), first, values.value(2));
    case IntegrationTile::linear:
        return connectVia(c.read(linearConnectionProvider.notifier()), first);
    case IntegrationTile::todoist:
        return connectVia(c.read(todoistConnectionProvider.notifier()), first);
    case IntegrationTile::notion:
        return connectVia(c.read(notionConnectionProvider.notifier()), first);
    case IntegrationTile::slack:
        return connectVia(c.read(slackConnectionProvider.notifier()), first);
    case IntegrationTile::teams:
        return connectVia(c.read(teamsConnectionProvider.notifier()), first);
    case IntegrationTile::outlookCalendar:
        return connectVia(c.read(outlookConnectionProvider.notifier()), first);
    default:
        break;
    }
    return []() -> QCoro::Task<TokenConnectOutcome> { co_return TokenConnectOutcome::refused; }();
}

// --- the controller ------------------------------------------------------------------------------------

IntegrationsController::IntegrationsController(ProviderContainer& container, IntegrationsHooks hooks,
                                               QObject* parent)
    : QObject(parent), m_container(container), m_hooks(std::move(hooks)) {
    ProviderContainer& c = m_container;
    watch(m_subscriptions, c, themeStateProvider, this);
    watch(m_subscriptions, c, localeStateProvider, this);
    watch(m_subscriptions, c, showMicrosoftIntegrationsProvider, this);
    watch(m_subscriptions, c, googleAccountsProvider, this);
    watch(m_subscriptions, c, gmailAccountsProvider, this);
    watch(m_subscriptions, c, appleCalendarConnectionProvider, this);
    watch(m_subscriptions, c, trelloConnectionProvider, this);
    watch(m_subscriptions, c, githubConnectionProvider, this);
    watch(m_subscriptions, c, asanaConnectionProvider, this);
    watch(m_subscriptions, c, mondayConnectionProvider, this);
    watch(m_subscriptions, c, jiraConnectionProvider, this);
    watch(m_subscriptions, c, linearConnectionProvider, this);
    watch(m_subscriptions, c, todoistConnectionProvider, this);
    watch(m_subscriptions, c, notionConnectionProvider, this);
    watch(m_subscriptions, c, slackConnectionProvider, this);
    watch(m_subscriptions, c, trelloDualSyncTargetProvider, this);
    watch(m_subscriptions, c, githubDualSyncTargetProvider, this);
    // Outlook and Teams are followed only while their tiles can be built.
    if (showsMicrosoft()) {
        watch(m_subscriptions, c, outlookConnectionProvider, this);
        watch(m_subscriptions, c, teamsConnectionProvider, this);
    }
}

IntegrationsController::~IntegrationsController() = default;

std::shared_ptr<const Translations> IntegrationsController::texts() const {
    return m_hooks.texts();
}

bool IntegrationsController::showsMicrosoft() const {
    return m_container.read(showMicrosoftIntegrationsProvider);
}

DesktopThemePlatform IntegrationsController::cardPlatform() const {
    const DesktopThemePlatform platform = m_container.read(themeStateProvider).platform;
    return platform == DesktopThemePlatform::system ? DesktopThemePlatform::windows : platform;
}

std::optional<ConnectionState> IntegrationsController::connection(IntegrationTile tile) const {
    ProviderContainer& c = m_container;
    return withConnection(
        tile, [&c](const auto& provider) { return std::optional<ConnectionState>(c.read(provider)); },
        [] { return std::optional<ConnectionState>(); });
}

bool IntegrationsController::isConnected(IntegrationTile tile) const {
    if (tile == IntegrationTile::googleCalendar)
        return !m_container.read(googleAccountsProvider).accounts.empty();
    if (tile == IntegrationTile::gmail)
        return !m_container.read(gmailAccountsProvider).empty();
    const std::optional<ConnectionState> state = connection(tile);
    return state && state->isConnected();
}

IntegrationSections IntegrationsController::sections() const {
    std::vector<IntegrationTileEntry> entries;
    for (IntegrationTile tile : integrationTiles(showsMicrosoft()))
        entries.push_back({tile, isConnected(tile)});
    return splitIntegrationTiles(entries);
}

std::vector<IntegrationTileModel> IntegrationsController::tiles() const {
    std::vector<IntegrationTileModel> models;
    for (IntegrationTile tile : integrationTiles(showsMicrosoft()))
        models.push_back(this->tile(tile));
    return models;
}

IntegrationTileModel IntegrationsController::tile(IntegrationTile tile) const {
    using Control = IntegrationTileModel::Control;
    const auto strings = texts();
    const Translations& tx = *strings;
    const QString word = tileTextWord(tile);
    const QString control = tileControlWord(tile);
    IntegrationTileModel model;
    model.tile = tile;
    model.connected = isConnected(tile);
    model.key = control + QStringLiteral("-tile");
    model.title = integrationText(tx, word + QStringLiteral("_title"));

    // The two account lists: one Manage (or Connect) button that opens their dialog.
    if (tile == IntegrationTile::googleCalendar || tile == IntegrationTile::gmail) {
        const bool google = tile == IntegrationTile::googleCalendar;
        const qint64 count = qint64(google ? m_container.read(googleAccountsProvider).accounts.size()
                                           : m_container.read(gmailAccountsProvider).size());
        model.subtitle = count > 0 ? (google ? tx.integrations.google_calendar_accounts_connected(count)
                                             : tx.integrations.gmail_accounts_connected(count))
                                   : integrationText(tx, word + QStringLiteral("_subtitle"));
        model.control = Control::manage;
        model.buttonKey = control + QStringLiteral("-manage");
        model.buttonLabel = count > 0 ? integrationText(tx, word + QStringLiteral("_manage_button"))
                                      : tx.integrations.connect_button();
        return model;
    }

    const ConnectionState state = connection(tile).value_or(ConnectionState{});
    const bool connected = state.isConnected();
    // "Connected as …" only with a known name; the calendars of Apple say "Connected".
    if (tile == IntegrationTile::appleCalendar)
        model.subtitle = connected ? tx.integrations.apple_calendar_connected()
                                   : tx.integrations.apple_calendar_subtitle();
    else if (connected && state.account)
        model.subtitle = integrationText(
            tx, word + QStringLiteral("_connected_as"),
            {{QStringLiteral("name"), *state.account}, {QStringLiteral("username"), *state.account}});
    else
        model.subtitle = integrationText(tx, word + QStringLiteral("_subtitle"));

    if (state.status == ConnectionStatus::connecting || isBusy(tile)) {
        model.control = Control::busy;
        model.cancellable = m_cancels.contains(int(tile));
        if (model.cancellable)
            model.buttonKey = control + QStringLiteral("-cancel");
    } else if (connected) {
        model.control = Control::disconnect;
        model.buttonKey = control + QStringLiteral("-disconnect");
        model.buttonLabel = tx.integrations.disconnect_button();
    } else {
        model.control = Control::connect;
        model.buttonKey = control + QStringLiteral("-connect");
        model.buttonLabel = tx.integrations.connect_button();
    }

    if (connected && tile == IntegrationTile::trello) {
        const bool chosen = m_container.read(trelloDualSyncTargetProvider).has_value();
        model.target = IntegrationTileModel::TargetRow{
            chosen ? tx.integrations.trello_sync_target_set() : tx.integrations.trello_sync_target_unset(),
            chosen ? tx.integrations.trello_sync_target_change_button()
                   : tx.integrations.trello_sync_target_choose_button(),
            QStringLiteral("trello-sync-target-button")};
    } else if (connected && tile == IntegrationTile::github) {
        const bool chosen = m_container.read(githubDualSyncTargetProvider).has_value();
        model.target = IntegrationTileModel::TargetRow{
            chosen ? tx.integrations.github_sync_target_set() : tx.integrations.github_sync_target_unset(),
            chosen ? tx.integrations.github_sync_target_change_button()
                   : tx.integrations.github_sync_target_choose_button(),
            QStringLiteral("github-sync-target-button")};
    }
    return model;
}

void IntegrationsController::setBusy(IntegrationTile tile, bool busy) {
    if (busy)
        m_busy.insert(int(tile));
    else
        m_busy.remove(int(tile));
    emit changed();
}

// --- the tiles' controls -----------------------------------------------------------------------------

QCoro::Task<void> IntegrationsController::disconnect(IntegrationTile tile) {
    // The accounts of Google Calendar and Gmail are removed one by one in their dialogs.
    ProviderContainer& c = m_container;
    return withConnection(
        tile, [&c](const auto& provider) { return disconnectVia(c.read(provider.notifier())); },
        [] { return disconnectVia<TrelloConnectionNotifier>(nullptr); });
}

QCoro::Task<void> IntegrationsController::connectTrello() {
    const IntegrationsHooks hooks = m_hooks;
    // The browser returns the token to the sign-in's listener; without a browser the listener closes.
    auto obtain = [hooks](PendingAuthorization pending) -> QCoro::Task<std::optional<QString>> {
        if (hooks.open(pending.address))
            co_return co_await *pending.token;
        if (pending.cancel)
            pending.cancel();
        co_return std::nullopt;
    };
    const std::shared_ptr<AuthorizationFlow> flow = m_container.read(trelloOAuthLoopbackProvider);
    const std::shared_ptr<TokenConnectionNotifier> notifier =
        m_container.read(trelloConnectionProvider.notifier());
    const TokenSource source = obtain;
    const QString failed = texts()->integrations.trello_connect_failed();
    co_await signIn(IntegrationTile::trello, flow, source, notifier, failed);
}

QCoro::Task<void> IntegrationsController::connectGithub() {
    const QPointer<IntegrationsController> self(this);
    const IntegrationsHooks hooks = m_hooks;
    // The device code is shown over the screen; without it there is nobody to show it to.
    auto obtain = [self, hooks](PendingAuthorization pending) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token;
        if (self && hooks.askDeviceCode)
            token = co_await hooks.askDeviceCode(pending);
        if (!token && pending.cancel)
            pending.cancel();
        co_return token;
    };
    const std::shared_ptr<AuthorizationFlow> flow = m_container.read(githubDeviceAuthProvider);
    const std::shared_ptr<TokenConnectionNotifier> notifier =
        m_container.read(githubConnectionProvider.notifier());
    const TokenSource source = obtain;
    const QString failed = texts()->integrations.github_connect_failed();
    co_await signIn(IntegrationTile::github, flow, source, notifier, failed);
}

QCoro::Task<void> IntegrationsController::signIn(IntegrationTile tile,
                                                 std::shared_ptr<AuthorizationFlow> flow, TokenSource obtain,
                                                 std::shared_ptr<TokenConnectionNotifier> notifier,
                                                 QString failed) {
    const QPointer<IntegrationsController> self(this);
    const IntegrationsHooks hooks = m_hooks;
    m_cancelled.remove(int(tile));
    setBusy(tile, true);
    bool connected = false;
    try {
        const PendingAuthorization pending = co_await flow->begin();
        if (self && pending.cancel) {
            self->m_cancels.insert(int(tile), pending.cancel);
            emit self->changed();
        }
        const std::optional<QString> token = co_await obtain(pending);
        if (self)
            self->m_cancels.remove(int(tile));
        if (token)
            connected = co_await notifier->connect(*token);
    } catch (...) {
        // No free port, a refused device code, the network: the sign-in did not happen.
        AppLogger::warning(kIntegrationsControllerTag, QStringLiteral("Sign-in failed"), ErrorInfo::fromCurrentException());
    }
    if (!self)
        co_return;
    self->m_cancels.remove(int(tile));
    const bool givenUp = self->m_cancelled.remove(int(tile));
    self->setBusy(tile, false);
    if (!connected && !givenUp)
        hooks.toast(failed);
}

void IntegrationsController::cancelSignIn(IntegrationTile tile) {
    const auto found = m_cancels.constFind(int(tile));
    if (found == m_cancels.cend())
        return;
    const std::function<void()> cancel = *found;
    m_cancels.erase(found);
    m_cancelled.insert(int(tile));
    emit changed();
    cancel();
}

QCoro::Task<void> IntegrationsController::connectAppleCalendar() {
    const QPointer<IntegrationsController> self(this);
    const IntegrationsHooks hooks = m_hooks;
    const auto strings = texts();
    const QString failed = strings->integrations.apple_calendar_connect_failed();
    const QString unavailable = strings->integrations.apple_calendar_unavailable();
    const std::shared_ptr<CalendarIntegration> service = m_container.read(appleCalendarServiceProvider);
    // The notifier shows the spinner meanwhile and logs what went wrong.
    const auto notifier = m_container.read(appleCalendarConnectionProvider.notifier());
    const bool connected = co_await notifier->connect();
    if (!self || connected)
        co_return;
    // Where the system has no calendar to offer, trying again cannot help: say so instead.
    const bool available = co_await service->isAvailable();
    if (self)
        hooks.toast(available ? failed : unavailable);
}

// --- tour ------------------------------------------------------------------------------------------------

bool IntegrationsController::isTourDue() const {
    return !m_container.read(integrationsTourCompletedProvider);
}

void IntegrationsController::completeTour() {
    TourFlag::of(m_container.read(integrationsTourCompletedProvider.notifier())).complete();
}

std::vector<TourTarget> IntegrationsController::tourTargets(bool isDark) {
    return {
        buildTourTarget(TourAlign::bottom, QStringLiteral("Connect your tools"),
                        QStringLiteral("Link calendars and task trackers so Quarn can pull in your schedule "
                                       "and to-dos automatically."),
                        QStringLiteral("header"), isDark, kHeaderKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Your connected tools live here"),
                        QStringLiteral("Once you connect an integration it moves up here, where you can "
                                       "manage its accounts anytime."),
                        QStringLiteral("connected_section"), isDark, kConnectedBlockKey),
        buildTourTarget(TourAlign::top, QStringLiteral("Browse what you can connect"),
                        QStringLiteral("Calendars, task trackers, and email — pick any integration below to "
                                       "pull your schedule and to-dos into Quarn."),
                        QStringLiteral("available_section"), isDark, kAvailableSectionKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Tap Connect to get started"),
                        QStringLiteral("Every integration works the same way — hit Connect, follow the "
                                       "prompts, and you're synced in seconds."),
                        QStringLiteral("connect_example"), isDark, kConnectExampleKey),
    };
}
