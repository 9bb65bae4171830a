#pragma once

#include "models/date_time.h"

#include <QString>

#include <optional>

// Reads the date-time arguments of the agent tools ("date", "start", "end"): an ISO-8601 date
// with an optional time and zone. Without a zone the value is local; with one it is the exact
// instant held in UTC; a date alone is its local midnight. Nothing may surround the value, and
// fields out of range (month 13, 25:00) make it unreadable.
namespace McpDateTime {

std::optional<DateTime> parse(const QString& text);

// The day of a value as YYYY-MM-DD, read in the value's own zone.
QString formatDay(const DateTime& value);

} // namespace McpDateTime
