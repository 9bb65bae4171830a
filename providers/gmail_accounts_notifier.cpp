#include "providers/gmail_accounts_notifier.h"

GmailAccountsNotifier::GmailAccountsNotifier(std::shared_ptr<MultiAccountImport> service,
                                             std::function<void()> afterChange)
    : StateNotifier<std::vector<IntegrationAccount>>(service->listAccounts()), m_service(std::move(service)),
      m_afterChange(std::move(afterChange)) {}

void GmailAccountsNotifier::reloadAndRefresh() {
    setState(m_service->listAccounts());
    if (m_afterChange)
        m_afterChange();
}

QCoro::Task<GmailAccountConnectionAttempt> GmailAccountsNotifier::beginConnectAccount() {
    const auto self = keepAlive();
    const std::shared_ptr<MultiAccountImport> service = m_service;
    co_return co_await service->beginConnectAccount();
}

QCoro::Task<bool> GmailAccountsNotifier::awaitConnectAccount(GmailAccountConnectionAttempt attempt) {
    const auto self = keepAlive();
    const std::optional<IntegrationAccount> added = co_await *attempt.account;
    if (!added)
        co_return false;
    reloadAndRefresh();
    co_return true;
}

QCoro::Task<void> GmailAccountsNotifier::disconnectAccount(QString accountId) {
    const auto self = keepAlive();
    const std::shared_ptr<MultiAccountImport> service = m_service;
    co_await service->disconnectAccount(accountId);
    reloadAndRefresh();
}
