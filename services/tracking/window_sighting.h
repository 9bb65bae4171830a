#pragma once

#include "models/app_session.h"
#include "models/category.h"
#include "models/date_time.h"
#include "models/tracking_rule.h"
#include "models/window_info.h"
#include "services/tracking/categorization_engine.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A probed window with what the checks and the session need of it, each worked out once per probe.
struct Sighting {
    explicit Sighting(const WindowInfo& seen);

    WindowInfo window;
    std::optional<QString> domain;
    std::shared_ptr<const CategorizationEngine> engine{}; // the engine that gave `match`; none yet
    CategorizationEngine::Match match{};
};

bool isSameCategory(const Category& a, const Category& b);

// `domain` is the window's extractUrlDomain answer. An open session (no `end`) carries the length
// stored so far, if any; a length is never negative.
AppSession makeSession(const QString& id, const QString& userId, const WindowInfo& window,
                       const std::optional<QString>& domain, std::shared_ptr<const Category> category,
                       const DateTime& start, std::optional<DateTime> end = std::nullopt,
                       std::optional<qint64> openSeconds = std::nullopt);

// The engine of the account's rules (of the default rules alone while no one is signed in).
std::shared_ptr<const CategorizationEngine> buildEngine(const std::vector<Category>& categories,
                                                        const std::vector<TrackingRule>& rules,
                                                        const std::optional<QString>& userId);

// More than the idle limit since the last probe, or a clock that went back.
bool isGap(const DateTime& lastSeen, const DateTime& now);

// The end of a session that ends at `proposedEnd` when its window was last seen at `lastSeen`: a gap of
// more than 120 s (the machine slept, the window was not probed), or a clock that went back, ends it at
// `lastSeen` instead.
DateTime resolveSessionEnd(const DateTime& proposedEnd, const DateTime& lastSeen);
