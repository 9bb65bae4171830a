#pragma once

#include "models/date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A read-only event of an outside calendar, shown beside the user's tasks; never written back.
struct ExternalCalendarEvent {
    QString id;                     // the empty text when the service gives none
    std::optional<QString> title{}; // absent when the service gives none
    DateTime start;                 // local
    DateTime end;                   // local, exclusive; all-day: the local midnight after the last day
    bool isAllDay = false;
    std::optional<QString> colorHex{}; // the colour of the calendar the event comes from

    // Whether the event touches the local calendar day that starts at `day` (a local midnight).
    // The day ends at the next local midnight, also on a day with a clock change.
    bool overlapsDay(const DateTime& day) const;

    // One item of a Google Calendar events list; `colorHex` is the calendar's colour.
    // A malformed item (an end in another form than its start, a date that is not
    // ISO-8601 text) throws TypeError / DateFormatError.
    static ExternalCalendarEvent fromGoogleJson(const nlohmann::ordered_json& item,
                                                const std::optional<QString>& colorHex);

    // The local midnight of the calendar date written in `text`; throws DateFormatError.
    static DateTime parseLocalDate(const QString& text);
};
