/*
 * Answers every calendar call at once without any I/O: connection checks and attempts give false,
 * disconnecting does nothing, and fetching events fails with an error that carries the service
 * name.
 */
#include "services/integrations/disconnected_calendar_integration.h"

#include "services/integrations/calendar_integration_exception.h"

DisconnectedCalendarIntegration::DisconnectedCalendarIntegration(QString serviceName)
    : m_serviceName(std::move(serviceName)) {}

QCoro::Task<bool> DisconnectedCalendarIntegration::isConnected() {
    co_return false;
}

QCoro::Task<bool> DisconnectedCalendarIntegration::connect() {
    co_return false;
}

QCoro::Task<void> DisconnectedCalendarIntegration::disconnect() {
    co_return;
}

QCoro::Task<std::vector<ExternalCalendarEvent>> DisconnectedCalendarIntegration::fetchEventsForDay(DateTime) {
    throw CalendarIntegrationException(CalendarIntegrationErrorType::unauthorized,
                                       m_serviceName + QStringLiteral(" is not connected"));
    // Never reached, but it makes the function a coroutine, so the exception surfaces when the
    // task is awaited.
    co_return std::vector<ExternalCalendarEvent>();
}
