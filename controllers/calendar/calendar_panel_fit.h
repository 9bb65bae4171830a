#pragma once

// The widths the calendar's side panels are shown at. They are the stored widths while the window
// has room; on a window too narrow for them and the centre column, both give way in proportion to
// what they have above their minimums (220 and 240), never below them. The stored widths stay as
// they are, so widening the window brings the panels back.
namespace CalendarPanelFit {

struct Widths {
    double left = 0;
    double right = 0;
    friend bool operator==(const Widths&, const Widths&) = default;
};

// `stored`: the chosen widths (`right` is ignored without a right panel); `room`: the width for the
// panels and the centre together; `centreMin`: what the centre keeps.
Widths fit(Widths stored, double room, double centreMin, bool hasRight);

// What the header keeps free at its trailing end so its controls stand where they stand in the day
// view: in a view without the details panel, the panel's shown width and its 1-px divider; none in a
// view with it.
double headerTrailingReserve(Widths shown, bool hasRight);

} // namespace CalendarPanelFit
