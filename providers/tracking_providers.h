#pragma once

#include "platform/async/subscription.h"
#include "platform/providers/notifier_provider.h"
#include "platform/providers/provider.h"
#include "platform/providers/provider_container.h"
#include "providers/tracking_state_notifier.h"
#include "services/tracking/active_window_probe.h"
#include "services/tracking/aggregation_service.h"
#include "services/tracking/tracking_service.h"

#include <functional>

// The foreground-window probe of the tracker: the window channel; tests override it.
extern Provider<std::shared_ptr<ActiveWindowProbe>> activeWindowProbeProvider;
// The one aggregation of the repository; rebuilt with it.
extern Provider<std::shared_ptr<AggregationService>> aggregationServiceProvider;
// The one tracker; a new repository yields a new tracker, the old one is disposed.
extern Provider<std::shared_ptr<TrackingService>> trackingServiceProvider;
// Whether the user wants tracking on; lives with the graph, not with the repository.
extern Provider<std::shared_ptr<TrackingStateNotifier::Wish>> trackingWishProvider;
// Whether tracking is on; starts as the tracker's own state. A tracker rebuilt under a signed-in user
// who wanted tracking on (a new repository after a sign-up) resumes it at once.
extern NotifierProvider<TrackingStateNotifier> trackingStateProvider;

// Tells `listener` whether tracking is on at each change, also across the tracker's rebuilds (what the
// tracking dot follows).
Subscription listenToTracking(ProviderContainer& container, std::function<void(bool)> listener);
