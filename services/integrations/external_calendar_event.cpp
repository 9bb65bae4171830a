/*
 * Builds calendar events from Google's event JSON, with their times converted to local time. Small
 * readers treat an absent key and a null value alike, and separate two failures: a required value
 * that is missing throws DateFormatError, a value of the wrong type throws TypeError. Whether the
 * event lasts all day is settled first, as that decides which date fields are read.
 */
#include "services/integrations/external_calendar_event.h"

#include "models/record_error.h"
#include "services/integrations/net/iso_time.h"

namespace {

using Json = nlohmann::ordered_json;

// Returns a reference either into the item or to a shared static empty object, so the item must
// outlive the result.
const Json& objectOrEmpty(const Json& item, const char* key) {
    static const Json empty = Json::object();
    if (!item.contains(key) || item.at(key).is_null())
        return empty;
    if (!item.at(key).is_object())
        throw TypeError(std::string("Google event: \"") + key + "\" is not an object");
    return item.at(key);
}

bool hasValue(const Json& object, const char* key) {
    return object.contains(key) && !object.at(key).is_null();
}

QString requiredEventText(const Json& object, const char* key) {
    if (!hasValue(object, key))
        throw DateFormatError(std::string("Google event: \"") + key + "\" is missing");
    if (!object.at(key).is_string())
        throw TypeError(std::string("Google event: \"") + key + "\" is not text");
    return QString::fromStdString(object.at(key).get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    if (!hasValue(object, key))
        return std::nullopt;
    if (!object.at(key).is_string())
        throw TypeError(std::string("Google event: \"") + key + "\" is not text");
    return QString::fromStdString(object.at(key).get<std::string>());
}

DateTime parseDateTime(const QString& text) {
    return IsoTime::parse(text, QStringLiteral("Google event"));
}

} // namespace

bool ExternalCalendarEvent::overlapsDay(const DateTime& day) const {
    const DateTime dayStart = day.toLocal();
    return start < dayStart.addDays(1) && end > dayStart;
}

DateTime ExternalCalendarEvent::parseLocalDate(const QString& text) {
    // Drops any clock time, so all-day events begin and end on local midnights.
    return parseDateTime(text).localMidnight();
}

ExternalCalendarEvent ExternalCalendarEvent::fromGoogleJson(const nlohmann::ordered_json& item,
                                                            const std::optional<QString>& colorHex) {
    if (!item.is_object())
        throw TypeError("Google event: not an object");
    const Json& startObject = objectOrEmpty(item, "start");
    const Json& endObject = objectOrEmpty(item, "end");
    ExternalCalendarEvent event;
    // The start alone decides. An event with no start object counts as all-day here and then fails
    // below, because its "date" is missing; a timed start paired with a date-only end fails
    // likewise.
    event.isAllDay = !hasValue(startObject, "dateTime");
    // A missing id becomes an empty string, while a missing title stays unset.
    event.id = optionalText(item, "id").value_or(QString());
    event.title = optionalText(item, "summary");
    if (event.isAllDay) {
        event.start = parseLocalDate(requiredEventText(startObject, "date"));
        // Google's end date is exclusive and is kept so: a one-day event on 1 May ends on 2 May at
        // midnight.
        event.end = parseLocalDate(requiredEventText(endObject, "date"));
    } else {
        // The offset in the text is resolved to this machine's zone: 10:00+02:00 becomes 08:00 on
        // a system running in UTC.
        event.start = parseDateTime(requiredEventText(startObject, "dateTime")).toLocal();
        event.end = parseDateTime(requiredEventText(endObject, "dateTime")).toLocal();
    }
    event.colorHex = colorHex;
    return event;
}
