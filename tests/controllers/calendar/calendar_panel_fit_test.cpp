#include "controllers/calendar/calendar_panel_fit.h"

#include <gtest/gtest.h>

namespace calendar_panel_fit_test {

using CalendarPanelFit::Widths;

TEST(CalendarPanelFit, PanelsGiveWayInProportionDownToTheirMinimumsOnlyWhenTheCentreNeedsIt) {
    const struct {
        const char* what;
        Widths stored;
        double room;
        bool hasRight;
        Widths shown;
    } cases[] = {
        {"room enough", {280, 300}, 1227, true, {280, 300}},
        {"exactly enough", {280, 300}, 920, true, {280, 300}},
        // 60 px too few: the left has 60 above its minimum, the right 60 above its own.
        {"narrower", {280, 300}, 860, true, {250, 270}},
        {"far too narrow", {480, 480}, 600, true, {220, 240}},
        {"no right panel", {480, 300}, 700, false, {360, 0}},
        {"already at the minimums", {220, 240}, 500, true, {220, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CalendarPanelFit::fit(c.stored, c.room, 340, c.hasRight), c.shown);
    }
}

} // namespace calendar_panel_fit_test
