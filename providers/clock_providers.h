#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider.h"

// The clock and the timers every provider-built service runs on; tests override both with a manual clock.
extern Provider<std::shared_ptr<Clock>> clockProvider;
extern Provider<std::shared_ptr<TimerFactory>> timerFactoryProvider;
