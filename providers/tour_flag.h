#pragma once

#include "platform/async/fire_and_forget.h"
#include "providers/section_tour_notifier.h"
#include "providers/tour_completed_notifier.h"

#include <functional>
#include <memory>

// A screen's guided-tour flag as the tour sees it: whether it was completed, and completing it.
// Finishing and skipping a tour both complete it; the write runs in the background and a failure is logged.
struct TourFlag {
    std::function<bool()> isCompleted;
    std::function<void()> complete;

    template <class Notifier> static TourFlag of(std::shared_ptr<Notifier> notifier) {
        return TourFlag{[notifier] { return notifier->state(); },
                        [notifier] {
                            fireAndForget(notifier->completeTour(), QStringLiteral("Providers"),
                                          QStringLiteral("Failed to complete the tour"));
                        }};
    }
};
