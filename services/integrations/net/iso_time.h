#pragma once

#include "models/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The time texts of the outside services' answers and queries (ISO-8601).
namespace IsoTime {

// Strict, for a time the answer must carry: the text read as ISO-8601 ("Z" or an offset gives UTC,
// no zone local, a date alone local midnight); anything else throws DateFormatError naming `what`.
DateTime parse(const QString& text, const QString& what);
// Lenient, for a time the answer may carry: the value when it is text that reads as ISO-8601; none
// for an absent, null, non-text or unreadable value.
std::optional<DateTime> read(const nlohmann::ordered_json& value);
// The instant in UTC as the services' queries take it: milliseconds always, microseconds when not
// zero, and "Z" ("2026-03-02T08:00:00.000Z").
QString utc(const DateTime& time);

} // namespace IsoTime
