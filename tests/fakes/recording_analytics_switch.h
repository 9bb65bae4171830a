#pragma once

#include "services/telemetry/analytics_switch.h"

#include <QStringList>

// Analytics consent that only records what it was told.
class RecordingAnalyticsSwitch : public AnalyticsSwitch {
  public:
    QStringList calls;
    void restoreEnabled(bool enabled) override { calls << QStringLiteral("restore %1").arg(enabled); }
    QCoro::Task<void> setEnabled(bool enabled) override {
        calls << QStringLiteral("set %1").arg(enabled);
        co_return;
    }
};
