#pragma once

#include "controllers/integrations/integrations_controller.h"
#include "services/integrations/integration_account.h"

#include <QObject>

#include <optional>
#include <vector>

// One opening of the accounts dialog of Google Calendar or Gmail: the connected accounts as their
// notifier holds them, adding one through the browser's Google sign-in, removing one, and (Google
// Calendar only) the one account that syncs both ways.
class AccountsDialogController : public QObject {
    Q_OBJECT
  public:
    enum class Kind { googleCalendar, gmail };

    AccountsDialogController(ProviderContainer& container, const IntegrationsHooks& hooks, Kind kind,
                             QObject* parent = nullptr);
    ~AccountsDialogController() override;

    Kind kind() const { return m_kind; }
    std::vector<IntegrationAccount> accounts() const;
    std::optional<QString> primaryDualSyncAccountId() const;
    // Set from the press on the add button until that sign-in has ended.
    bool isBusy() const { return m_busy; }

    // Starts a sign-in in the browser and waits for it. A browser that cannot be opened cancels it.
    // Any failure ends in the window-wide toast while the dialog is shown; the account is added
    // either way.
    QCoro::Task<void> addAccount();
    QCoro::Task<void> removeAccount(QString accountId);
    // On: this account becomes the two-way one (any other loses the role); off: none is.
    QCoro::Task<void> setDualSync(QString accountId, bool on);

  signals:
    void changed();

  private:
    ProviderContainer& m_container;
    IntegrationsHooks m_hooks;
    Kind m_kind;
    bool m_busy = false;
    std::vector<ProviderSubscription> m_subscriptions;
};
