#include "controllers/integrations/accounts_dialog_controller.h"

#include "i18n/translations.h"
#include "platform/log/app_logger.h"
#include "providers/integration_read_models.h"

#include <QPointer>

namespace {

// The sign-in of one more account, through either notifier: true when an account was added.
template <class Notifier>
QCoro::Task<bool> signIn(std::shared_ptr<Notifier> notifier, IntegrationsHooks hooks) {
    AccountConnectionAttempt attempt = co_await notifier->beginConnectAccount();
    if (!hooks.open(attempt.authorizeUrl)) {
        if (attempt.cancel)
            attempt.cancel();
        co_return false;
    }
    co_return co_await notifier->awaitConnectAccount(attempt);
}

} // namespace

AccountsDialogController::AccountsDialogController(ProviderContainer& container,
                                                   const IntegrationsHooks& hooks, Kind kind, QObject* parent)
    : QObject(parent), m_container(container), m_hooks(hooks), m_kind(kind) {
    if (kind == Kind::googleCalendar)
        m_subscriptions.push_back(
            container.listen(googleAccountsProvider, [this](const auto&, const auto&) { emit changed(); }));
    else
        m_subscriptions.push_back(
            container.listen(gmailAccountsProvider, [this](const auto&, const auto&) { emit changed(); }));
}

AccountsDialogController::~AccountsDialogController() = default;

std::vector<IntegrationAccount> AccountsDialogController::accounts() const {
    return m_kind == Kind::googleCalendar ? m_container.read(googleAccountsProvider).accounts
                                          : m_container.read(gmailAccountsProvider);
}

std::optional<QString> AccountsDialogController::primaryDualSyncAccountId() const {
    if (m_kind != Kind::googleCalendar)
        return std::nullopt;
    return m_container.read(googleAccountsProvider).primaryDualSyncAccountId;
}

QCoro::Task<void> AccountsDialogController::addAccount() {
    if (m_busy)
        co_return;
    const QPointer<AccountsDialogController> self(this);
    const IntegrationsHooks hooks = m_hooks;
    const bool google = m_kind == Kind::googleCalendar;
    const QString failed = google ? hooks.texts()->integrations.google_calendar_add_account_failed()
                                  : hooks.texts()->integrations.gmail_add_account_failed();
    m_busy = true;
    emit changed();
    bool added = false;
    try {
        if (google) {
            auto notifier = m_container.read(googleAccountsProvider.notifier());
            added = co_await signIn(notifier, hooks);
        } else {
            auto notifier = m_container.read(gmailAccountsProvider.notifier());
            added = co_await signIn(notifier, hooks);
        }
    } catch (...) {
        AppLogger::warning(QStringLiteral("IntegrationsView"), QStringLiteral("Adding an account failed"),
                           ErrorInfo::fromCurrentException());
    }
    if (!self)
        co_return; // the dialog was closed: no message, the account (if any) is added all the same
    self->m_busy = false;
    emit self->changed();
    if (!added)
        hooks.toast(failed);
}

QCoro::Task<void> AccountsDialogController::removeAccount(QString accountId) {
    if (m_kind == Kind::googleCalendar) {
        const auto notifier = m_container.read(googleAccountsProvider.notifier());
        co_await notifier->disconnectAccount(accountId);
    } else {
        const auto notifier = m_container.read(gmailAccountsProvider.notifier());
        co_await notifier->disconnectAccount(accountId);
    }
}

QCoro::Task<void> AccountsDialogController::setDualSync(QString accountId, bool on) {
    if (m_kind != Kind::googleCalendar)
        co_return;
    const auto notifier = m_container.read(googleAccountsProvider.notifier());
    if (on)
        co_await notifier->setPrimaryDualSyncAccount(accountId);
    else
        co_await notifier->clearPrimaryDualSyncAccount();
}
