#pragma once

#include "models/date_time.h"

#include <QString>

// Dates on the reports and calendar screens are written with English (United States) month and weekday
// names whatever the interface language. `pattern` uses Qt's date notation ("dddd, MMM d, yyyy");
// the value is read by its own fields (local or UTC).
QString formatUsDate(const DateTime& value, const QString& pattern);
