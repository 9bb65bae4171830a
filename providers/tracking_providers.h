#pragma once

#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "providers/tracking_state_notifier.h"
#include "services/tracking/active_window_probe.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"

// The foreground-window probe of the tracker: the window channel; tests override it.
extern Provider<std::shared_ptr<ActiveWindowProbe>> activeWindowProbeProvider;
// The one aggregation of the repository; rebuilt with it.
extern Provider<std::shared_ptr<AggregationService>> aggregationServiceProvider;
// The one tracker; a new repository yields a new tracker, the old one is disposed.
extern Provider<std::shared_ptr<TrackingService>> trackingServiceProvider;
// Whether tracking is on; starts as the tracker's own state.
extern NotifierProvider<TrackingStateNotifier> trackingStateProvider;
