#pragma once

#include "models/date_time.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/integration_account.h"

#include <QCoroTask>

#include <vector>

// A source of read-only calendar events over several connected accounts.
class MultiAccountCalendar {
  public:
    virtual ~MultiAccountCalendar() = default;

    virtual std::vector<IntegrationAccount> listAccounts() const = 0;
    // The events of one account that touch the local calendar day of `day`, sorted by start.
    // Throws CalendarIntegrationException.
    virtual QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId, DateTime day) = 0;
};
