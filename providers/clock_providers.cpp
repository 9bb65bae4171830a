#include "providers/clock_providers.h"

Provider<std::shared_ptr<Clock>> clockProvider{[](Ref&) { return SystemClock::shared(); },
                                               {.name = QStringLiteral("clockProvider")}};
Provider<std::shared_ptr<TimerFactory>> timerFactoryProvider{[](Ref&) { return QtTimerFactory::shared(); },
                                                             {.name = QStringLiteral("timerFactoryProvider")}};
