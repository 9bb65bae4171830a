#pragma once

#include "services/integrations/integration_exception.h"

enum class CalendarIntegrationErrorType { unauthorized, offline, api };

// "CalendarIntegrationErrorType.offline" and so on.
inline QString toString(CalendarIntegrationErrorType type) {
    return QStringLiteral("CalendarIntegrationErrorType.") + IntegrationErrorKinds::name(type);
}

// A failure of a calendar service, of the same three kinds as an import failure.
class CalendarIntegrationException : public IntegrationException<CalendarIntegrationErrorType> {
  public:
    CalendarIntegrationException(CalendarIntegrationErrorType type, QString message)
        : IntegrationException("CalendarIntegrationException", type, std::move(message)) {}
};
