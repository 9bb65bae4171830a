#pragma once

#include "services/integrations/account_store.h"
#include "services/integrations/multi_account_calendar.h"

#include <memory>

// A multi-account calendar whose service is not available in this build: it lists the accounts of
// its store (none can be added) and reads no events.
class DisconnectedMultiAccountCalendar final : public MultiAccountCalendar {
  public:
    // `serviceName` as the user knows it ("Google Calendar"), for the error texts.
    DisconnectedMultiAccountCalendar(std::shared_ptr<AccountStore> store, QString serviceName);

    std::vector<IntegrationAccount> listAccounts() const override { return m_store->listAccounts(); }
    // Throws CalendarIntegrationException (unauthorized): "<service> account is not connected".
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId,
                                                                      DateTime day) override;

  private:
    std::shared_ptr<AccountStore> m_store;
    QString m_serviceName;
};
