#include "services/telemetry/analytics_service_switch.h"

#include "services/telemetry/analytics_service.h"

void AnalyticsServiceSwitch::restoreEnabled(bool enabled) {
    AnalyticsService::instance().restoreEnabled(enabled);
}

QCoro::Task<void> AnalyticsServiceSwitch::setEnabled(bool enabled) {
    AnalyticsService::instance().setEnabled(enabled);
    co_return;
}
