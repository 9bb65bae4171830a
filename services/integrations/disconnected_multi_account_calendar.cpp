/*
 * Fails every event fetch with an unauthorized error, whichever account or day is asked for; the
 * account store is not consulted first.
 */
#include "services/integrations/disconnected_multi_account_calendar.h"

#include "services/integrations/calendar_integration_exception.h"

DisconnectedMultiAccountCalendar::DisconnectedMultiAccountCalendar(std::shared_ptr<AccountStore> store,
                                                                   QString serviceName)
    : m_store(std::move(store)), m_serviceName(std::move(serviceName)) {}

QCoro::Task<std::vector<ExternalCalendarEvent>>
DisconnectedMultiAccountCalendar::fetchEventsForDay(QString, DateTime) {
    throw CalendarIntegrationException(CalendarIntegrationErrorType::unauthorized,
                                       m_serviceName + QStringLiteral(" account is not connected"));
    // Unreachable, yet needed: without a co_return this would be a plain function that throws at
    // the call, not at the await.
    co_return std::vector<ExternalCalendarEvent>();
}
