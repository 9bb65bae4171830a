#include "services/tracking/window_sighting.h"

#include "services/tracking/tracking_service.h"
#include "services/tracking/url_domain.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

// A browser session is titled by its domain first: "domain | title".
QString sessionTitle(const WindowInfo& window, const std::optional<QString>& domain) {
    return domain ? *domain + QStringLiteral(" | ") + window.windowTitle : window.windowTitle;
}

} // namespace

Sighting::Sighting(const WindowInfo& seen)
    : window(seen), domain(extractUrlDomain(seen.appName, seen.windowTitle, seen.url)) {}

bool isSameCategory(const Category& a, const Category& b) {
    return a.id == b.id && (a.id || a.displayName == b.displayName);
}

AppSession makeSession(const QString& id, const QString& userId, const WindowInfo& window,
                       const std::optional<QString>& domain, std::shared_ptr<const Category> category,
                       const DateTime& start, std::optional<DateTime> end, std::optional<qint64> openSeconds) {
    std::optional<qint64> duration = openSeconds;
    if (end)
        duration = std::max<qint64>(0, start.secondsTo(*end));
    return AppSession({.id = id,
                       .userId = userId,
                       .appName = window.appName,
                       .windowTitle = sessionTitle(window, domain),
                       .category = std::move(category),
                       .startTime = start,
                       .endTime = end,
                       .durationSeconds = duration});
}

std::shared_ptr<const CategorizationEngine> buildEngine(const std::vector<Category>& categories,
                                                        const std::vector<TrackingRule>& rules,
                                                        const std::optional<QString>& userId) {
    const Category* fallback = findMiscellaneous(categories);
    // Without a signed-in user both lists hold the default rules.
    std::vector<TrackingRule> userRules, defaultRules;
    for (const TrackingRule& rule : rules) {
        if (rule.userId == userId)
            userRules.push_back(rule);
        if (!rule.userId)
            defaultRules.push_back(rule);
    }
    return std::make_shared<const CategorizationEngine>(std::move(userRules), std::move(defaultRules),
                                                        fallback ? *fallback : builtInMiscellaneous(userId));
}

bool isGap(const DateTime& lastSeen, const DateTime& now) {
    const std::int64_t gap = lastSeen.microsecondsTo(now);
    return gap < 0 || gap > TrackingService::kIdleLimitSeconds * kMicrosecondsPerSecond;
}

DateTime resolveSessionEnd(const DateTime& proposedEnd, const DateTime& lastSeen) {
    return isGap(lastSeen, proposedEnd) ? lastSeen : proposedEnd;
}
