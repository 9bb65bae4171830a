#pragma once

#include "platform/async/clock.h"

#include <QCoroTask>

#include <chrono>

// The app is quitting: posts what usage analytics and crash reporting still hold, both at once,
// and waits for them at most `limit`. Never throws.
QCoro::Task<void> flushTelemetry(std::chrono::milliseconds limit, std::shared_ptr<TimerFactory> timers);
