#pragma once

#include "services/telemetry/analytics_switch.h"

// The consent switch of the process-wide AnalyticsService (whichever instance is current).
class AnalyticsServiceSwitch final : public AnalyticsSwitch {
  public:
    void restoreEnabled(bool enabled) override;
    QCoro::Task<void> setEnabled(bool enabled) override;
};
