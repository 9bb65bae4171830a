/*
 * Narrows the side panels when they and the centre column do not fit the room, and derives the
 * header's trailing space from the widths shown.
 */
#include "controllers/calendar/calendar_panel_fit.h"

#include "providers/calendar_layout_notifier.h"

#include <algorithm>

namespace CalendarPanelFit {

Widths fit(Widths stored, double room, double centreMin, bool hasRight) {
    const double leftMin = CalendarLayoutNotifier::kLeftMin;
    const double rightMin = hasRight ? CalendarLayoutNotifier::kRightMin : 0;
    if (!hasRight)
        stored.right = 0;
    const double excess = stored.left + stored.right - std::max(0.0, room - centreMin);
    if (excess <= 0)
        return stored;
    const double leftSlack = std::max(0.0, stored.left - leftMin);
    const double rightSlack = std::max(0.0, stored.right - rightMin);
    const double slack = leftSlack + rightSlack;
    // Both panels are at or below their minimums, so nothing can give way, and the division below
    // would be by zero.
    if (slack <= 0)
        return stored;
    // Widths 300 and 320 in a room of 900 with a centre of 400 exceed by 120; the slack is 80 +
    // 80, so each gives up 0.75 of its own, leaving 240 and 260.
    const double share = std::min(1.0, excess / slack);
    return {stored.left - leftSlack * share, stored.right - rightSlack * share};
}

double headerTrailingReserve(Widths shown, bool hasRight) {
    return hasRight ? 0 : shown.right + 1;
}

} // namespace CalendarPanelFit
