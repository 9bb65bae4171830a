#pragma once

// How assistive technology reads the calendar's painted parts: the year view's months and days (each day
// an item of its month, read with its date, today and its tasks, pressed to open it) and the time grid
// (the day or days it shows). Asked only for these classes of the calendar's own; installed once.
void installCalendarAccessibility();
