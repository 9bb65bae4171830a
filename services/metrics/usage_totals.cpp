/*
 * Lists the sessions of at least one second with their web domain, looking up each pair of
 * application and title once per call.
 */
#include "services/metrics/usage_totals.h"

#include "services/tracking/url_domain.h"

#include <QHash>

namespace UsageTotals {

std::vector<Use> usesOf(const std::vector<AppSession>& sessions) {
    std::vector<Use> uses;
    uses.reserve(sessions.size());
    QHash<QString, QHash<QString, std::optional<QString>>> domainOf;
    for (const AppSession& session : sessions) {
        const qint64 seconds = session.durationSeconds.value_or(0);
        if (seconds < 1)
            continue;
        const QString title = session.windowTitle.value_or(QString());
        auto& titles = domainOf[session.appName];
        auto found = titles.find(title);
        // A title without a domain is stored as well, so it is not searched again.
        if (found == titles.end())
            found = titles.insert(title, extractUrlDomain(session.appName, title));
        uses.push_back(Use{&session, seconds, *found});
    }
    return uses;
}

} // namespace UsageTotals
