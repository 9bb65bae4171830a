#pragma once

#include "models/date_time.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/multi_account_service.h"

#include <QCoroTask>

#include <optional>
#include <vector>

// A source of read-only calendar events over several connected accounts, one of which may be
// chosen for two-way task sync.
class MultiAccountCalendar : public MultiAccountService {
  public:
    // The events of one account that touch the local calendar day of `day`, sorted by start.
    // Throws CalendarIntegrationException.
    virtual QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId,
                                                                              DateTime day) = 0;

    // The account whose primary calendar takes part in two-way task sync.
    virtual std::optional<QString> primaryDualSyncAccountId() const = 0;
    virtual void setPrimaryDualSyncAccount(const QString& accountId) = 0;
    virtual void clearPrimaryDualSyncAccount() = 0;
};
