#pragma once

#include <QCoroTask>

// The on/off switch of usage analytics, as the analytics service offers it.
class AnalyticsSwitch {
public:
    virtual ~AnalyticsSwitch() = default;
    // Sets the switch at start without sending anything.
    virtual void restoreEnabled(bool enabled) = 0;
    // Changes the switch and reports the change of consent.
    virtual QCoro::Task<void> setEnabled(bool enabled) = 0;
};
