#pragma once

#include "models/date_time.h"
#include "services/integrations/external_calendar_event.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// A single-account source of read-only calendar events.
class CalendarIntegration {
  public:
    virtual ~CalendarIntegration() = default;

    // Whether the calendar is connected (and, where the platform can tell, still allowed).
    virtual QCoro::Task<bool> isConnected() = 0;
    // The connected account's e-mail address where the service has one.
    virtual std::optional<QString> connectedAccountEmail() const = 0;
    // Asks for access; true when granted.
    virtual QCoro::Task<bool> connect() = 0;
    // Whether this system offers the calendar at all (a connect that failed may be tried again).
    virtual QCoro::Task<bool> isAvailable() { co_return true; }
    // Forgets the connection.
    virtual QCoro::Task<void> disconnect() = 0;
    // The events that touch the local calendar day of `day`, sorted by start.
    // Throws CalendarIntegrationException.
    virtual QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(DateTime day) = 0;
};
