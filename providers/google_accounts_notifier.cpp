#include "providers/google_accounts_notifier.h"

GoogleAccountsNotifier::GoogleAccountsNotifier(std::shared_ptr<MultiAccountCalendar> service,
                                               std::function<void()> afterChange)
    : StateNotifier<GoogleAccountsState>(read(*service)), m_service(std::move(service)),
      m_afterChange(std::move(afterChange)) {}

GoogleAccountsState GoogleAccountsNotifier::read(const MultiAccountCalendar& service) {
    return {service.listAccounts(), service.primaryDualSyncAccountId()};
}

void GoogleAccountsNotifier::reloadAndRefresh() {
    setState(read(*m_service));
    if (m_afterChange)
        m_afterChange();
}

QCoro::Task<GoogleAccountConnectionAttempt> GoogleAccountsNotifier::beginConnectAccount() {
    const auto self = keepAlive();
    const std::shared_ptr<MultiAccountCalendar> service = m_service;
    co_return co_await service->beginConnectAccount();
}

QCoro::Task<bool> GoogleAccountsNotifier::awaitConnectAccount(GoogleAccountConnectionAttempt attempt) {
    const auto self = keepAlive();
    const std::optional<IntegrationAccount> added = co_await *attempt.account;
    if (!added)
        co_return false;
    reloadAndRefresh();
    co_return true;
}

QCoro::Task<void> GoogleAccountsNotifier::disconnectAccount(QString accountId) {
    const auto self = keepAlive();
    const std::shared_ptr<MultiAccountCalendar> service = m_service;
    co_await service->disconnectAccount(accountId);
    reloadAndRefresh();
}

QCoro::Task<void> GoogleAccountsNotifier::setPrimaryDualSyncAccount(QString accountId) {
    const auto self = keepAlive();
    m_service->setPrimaryDualSyncAccount(accountId);
    reloadAndRefresh();
    co_return;
}

QCoro::Task<void> GoogleAccountsNotifier::clearPrimaryDualSyncAccount() {
    const auto self = keepAlive();
    m_service->clearPrimaryDualSyncAccount();
    reloadAndRefresh();
    co_return;
}
