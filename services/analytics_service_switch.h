#pragma once

#include "services/analytics_switch.h"

// The consent switch of the process-wide AnalyticsService (whichever instance is current).
class AnalyticsServiceSwitch final : public AnalyticsSwitch {
  public:
    void restoreEnabled(bool enabled) override;
    QCoro::Task<void> setEnabled(bool enabled) override;
};
