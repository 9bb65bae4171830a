#pragma once

#include "services/integrations/calendar_integration.h"

// A calendar whose service is not available in this build: never connected, no events.
class DisconnectedCalendarIntegration final : public CalendarIntegration {
  public:
    // `serviceName` as the user knows it ("Apple Calendar", "Outlook Calendar"), for the error texts.
    explicit DisconnectedCalendarIntegration(QString serviceName);

    QCoro::Task<bool> isConnected() override;
    std::optional<QString> connectedAccountEmail() const override { return std::nullopt; }
    // No access can be granted.
    QCoro::Task<bool> connect() override;
    QCoro::Task<void> disconnect() override;
    // Throws CalendarIntegrationException (unauthorized): "<service> is not connected".
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(DateTime day) override;

  private:
    QString m_serviceName;
};
