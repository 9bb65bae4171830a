#pragma once

#include "platform/providers/state_notifier.h"
#include "services/integrations/multi_account_service.h"

#include <functional>
#include <memory>
#include <optional>

// Holds the accounts of one multi-account service as the screens and read models watch them, runs
// the service's account operations and calls `afterChange` (the refresh of the screens) after each
// change. The state is read at creation and again only after the notifier's own operations: an
// account that the service removed by itself stays in the state until then.
template <class State, class Service> class AccountsNotifier : public StateNotifier<State> {
  public:
    using Read = std::function<State(const Service&)>;

    AccountsNotifier(std::shared_ptr<Service> service, std::function<void()> afterChange, Read read)
        : StateNotifier<State>(read(*service)), m_service(std::move(service)),
          m_afterChange(std::move(afterChange)), m_read(std::move(read)) {}

    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() {
        const std::shared_ptr<Service> service = m_service;
        co_return co_await service->beginConnectAccount();
    }

    // Waits for the attempt's account: none gives false and changes nothing; an account reloads the
    // state, refreshes and gives true. A failure of the attempt is thrown.
    QCoro::Task<bool> awaitConnectAccount(AccountConnectionAttempt attempt) {
        const auto self = this->keepAlive();
        const std::optional<IntegrationAccount> added = co_await *attempt.account;
        if (!added)
            co_return false;
        reloadAndRefresh();
        co_return true;
    }

    QCoro::Task<void> disconnectAccount(QString accountId) {
        const auto self = this->keepAlive();
        const std::shared_ptr<Service> service = m_service;
        co_await service->disconnectAccount(accountId);
        reloadAndRefresh();
    }

  protected:
    Service& service() const { return *m_service; }
    void reloadAndRefresh() {
        this->setState(m_read(*m_service));
        if (m_afterChange)
            m_afterChange();
    }

  private:
    std::shared_ptr<Service> m_service;
    std::function<void()> m_afterChange;
    Read m_read;
};
