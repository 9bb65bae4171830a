#pragma once

#include "models/date_time.h"

#include <QString>

// Dates on the reports and calendar screens are written with English (United States) month and weekday
// names whatever the interface language. `pattern` uses Qt's date notation ("dddd, MMM d, yyyy");
// the value is read by its own fields (local or UTC).
QString formatUsDate(const DateTime& value, const QString& pattern);

// A time of day in English (United States) form; `pattern` uses Qt's time notation ("h:mm AP" gives
// "9:05 AM"). The value is read by its own fields.
QString formatUsTime(const DateTime& value, const QString& pattern);
// The calendar's text of a span of clock time: "9:00 – 10:30 AM" when both ends share their AM/PM
// marker, "11:30 AM – 1:00 PM" otherwise (en dash between blanks).
QString formatUsTimeRange(const DateTime& start, const DateTime& end);
