#pragma once

#include "services/integrations/google_account_access.h"
#include "services/integrations/integration_account_store.h"
#include "services/integrations/multi_account_import.h"

#include <memory>

// The starred messages of any number of connected Gmail accounts as importable cards: one card per
// message, read one after another with the "Subject" header only.
class GmailMultiAccountService final : public MultiAccountImport {
  public:
    static inline const QString kReadOnlyScope =
        QStringLiteral("https://www.googleapis.com/auth/gmail.readonly");
    static inline const QString kEmailScope =
        QStringLiteral("https://www.googleapis.com/auth/userinfo.email");

    GmailMultiAccountService(std::shared_ptr<GmailAccountStore> store, std::shared_ptr<HttpClient> http,
                             const GoogleEndpoints& endpoints = {},
                             GoogleOAuthClient client = GoogleOAuthClient::fromBuildSettings(),
                             std::shared_ptr<Clock> clock = SystemClock::shared(),
                             std::shared_ptr<TimerFactory> timers = QtTimerFactory::shared());

    std::vector<IntegrationAccount> listAccounts() const override { return m_store->listAccounts(); }
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override;
    QCoro::Task<void> disconnectAccount(QString accountId) override;
    // Every starred message of the account, in Gmail's order. Throws TaskImportException; a failure
    // on any page or message drops the cards read so far.
    QCoro::Task<std::vector<ExternalTaskCard>> fetchImportableCards(QString accountId) override;

  private:
    std::shared_ptr<GmailAccountStore> m_store;
    std::shared_ptr<ApiClient> m_api;
    // Owned here: the reads of one account run on after a caller has let go of the service.
    std::shared_ptr<GoogleAccountAccess> m_access;
};
