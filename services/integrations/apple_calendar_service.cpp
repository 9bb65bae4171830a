#include "services/integrations/apple_calendar_service.h"

#include "models/record_error.h"
#include "platform/channel/missing_plugin_exception.h"
#include "platform/channel/platform_exception.h"
#include "platform/log/app_logger.h"
#include "services/integrations/calendar_integration_exception.h"

#include <QCborArray>

#include <algorithm>

namespace {

const QString kAppleCalendarServiceTag = QStringLiteral("AppleCalendarService");

QCborValue entry(const QCborMap& map, const char* key) {
    return map.value(QLatin1String(key));
}

bool present(const QCborValue& value) {
    return !value.isUndefined() && !value.isNull();
}

std::optional<QString> optionalText(const QCborMap& map, const char* key) {
    const QCborValue value = entry(map, key);
    if (!present(value))
        return std::nullopt;
    if (!value.isString())
        throw TypeError(std::string("Apple Calendar event: \"") + key + "\" is not text");
    return value.toString();
}

qint64 requiredInteger(const QCborMap& map, const char* key) {
    const QCborValue value = entry(map, key);
    if (!value.isInteger())
        throw TypeError(std::string("Apple Calendar event: \"") + key + "\" is not an integer");
    return value.toInteger();
}

// An answer "true"; anything else, none included, is false.
bool isTrue(const QCborValue& value) {
    return value.isTrue();
}

// The answer, or none when the host answered with an error; any other failure (no handler) is thrown.
QCoro::Task<std::optional<QCborValue>> invokeOrNone(MethodChannel channel, QString method,
                                                    QCborValue arguments = QCborValue(QCborValue::Null)) {
    try {
        co_return co_await channel.invokeMethod(method, arguments);
    } catch (const PlatformException&) {
        co_return std::nullopt;
    }
}

} // namespace

AppleCalendarService::AppleCalendarService(std::shared_ptr<PreferencesStore> preferences,
                                           BinaryMessenger* messenger)
    : m_preferences(std::move(preferences)), m_channel(kChannel, messenger) {}

qint64 AppleCalendarService::channelTime(const DateTime& time) {
    const std::int64_t us = time.microsecondsSinceEpoch();
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

DateTime AppleCalendarService::fromChannelTime(qint64 ms) {
    return DateTime::fromMillisecondsSinceEpoch(ms).toLocal();
}

// --- connection

QCoro::Task<bool> AppleCalendarService::connect() {
    const auto self = shared_from_this();
    const MethodChannel channel = m_channel;
    QCborValue granted;
    try {
        granted = co_await channel.invokeMethod(QStringLiteral("requestAccess"));
    } catch (const PlatformException& e) {
        AppLogger::debug(kAppleCalendarServiceTag, QStringLiteral("requestAccess failed: ") + e.code() + QLatin1Char(' ') +
                                   e.message());
        co_return false;
    }
    if (!isTrue(granted))
        co_return false;
    m_preferences->setBool(kConnectedKey, true);
    co_return true;
}

QCoro::Task<bool> AppleCalendarService::isAvailable() {
    const auto self = shared_from_this();
    const MethodChannel channel = m_channel;
    try {
        co_await channel.invokeMethod(QStringLiteral("hasAccess"));
    } catch (const MissingPluginException&) {
        co_return false;
    } catch (const PlatformException&) {
        // An error answer is still an answer: the calendar is there.
    }
    co_return true;
}

QCoro::Task<bool> AppleCalendarService::hasAccess() {
    const std::optional<QCborValue> answer = co_await invokeOrNone(m_channel, QStringLiteral("hasAccess"));
    co_return answer&& isTrue(*answer);
}

QCoro::Task<bool> AppleCalendarService::isConnected() {
    const auto self = shared_from_this();
    if (m_preferences->getBool(kConnectedKey) != true)
        co_return false;
    const bool access = co_await hasAccess();
    if (!access)
        m_preferences->remove(kConnectedKey);
    co_return access;
}

QCoro::Task<void> AppleCalendarService::disconnect() {
    m_preferences->remove(kConnectedKey);
    co_return;
}

// --- reading

QCoro::Task<std::vector<ExternalCalendarEvent>> AppleCalendarService::fetchEventsForDay(DateTime day) {
    const auto self = shared_from_this();
    const DateTime start = day.toLocal().startOfDay();
    QCborMap arguments;
    arguments.insert(QStringLiteral("startMs"), channelTime(start));
    // The next local midnight: a day of a clock change lasts 23 or 25 hours.
    arguments.insert(QStringLiteral("endMs"), channelTime(start.addDays(1)));
    const MethodChannel channel = m_channel;
    QCborValue answer;
    try {
        answer = co_await channel.invokeMethod(QStringLiteral("fetchEvents"), arguments);
    } catch (const PlatformException& e) {
        if (e.code() == QLatin1String("UNAUTHORIZED")) {
            m_preferences->remove(kConnectedKey);
            throw CalendarIntegrationException(CalendarIntegrationErrorType::unauthorized,
                                               QStringLiteral("Apple Calendar access was revoked"));
        }
        throw CalendarIntegrationException(CalendarIntegrationErrorType::api,
                                           e.message().isEmpty() ? QStringLiteral("Apple Calendar error (") +
                                                                       e.code() + QLatin1Char(')')
                                                                 : e.message());
    }
    if (present(answer) && !answer.isArray())
        throw TypeError("Apple Calendar events: not a list");
    std::vector<ExternalCalendarEvent> events;
    for (const QCborValue& item : answer.toArray()) {
        if (!item.isMap())
            throw TypeError("Apple Calendar event: not a map");
        events.push_back(eventFromMap(item.toMap()));
    }
    std::stable_sort(
        events.begin(), events.end(),
        [](const ExternalCalendarEvent& a, const ExternalCalendarEvent& b) { return a.start < b.start; });
    co_return events;
}

ExternalCalendarEvent AppleCalendarService::eventFromMap(const QCborMap& map) {
    optionalText(map, "calendarId"); // checked, not kept
    ExternalCalendarEvent event;
    event.id = optionalText(map, "id").value_or(QString());
    event.title = optionalText(map, "title");
    event.start = fromChannelTime(requiredInteger(map, "startMs"));
    event.end = fromChannelTime(requiredInteger(map, "endMs"));
    const QCborValue allDay = entry(map, "isAllDay");
    if (present(allDay) && !allDay.isBool())
        throw TypeError("Apple Calendar event: \"isAllDay\" is not a boolean");
    event.isAllDay = allDay.isTrue();
    event.colorHex = optionalText(map, "colorHex");
    return event;
}

// --- two-way sync

QCoro::Task<std::optional<QString>> AppleCalendarService::defaultCalendarId() {
    const auto self = shared_from_this();
    const std::optional<QCborValue> answer =
        co_await invokeOrNone(m_channel, QStringLiteral("defaultCalendarId"));
    if (!answer || !answer->isString())
        co_return std::nullopt;
    co_return answer->toString();
}

QCoro::Task<std::optional<std::vector<QCborMap>>>
AppleCalendarService::fetchEventsRaw(QString calendarId, DateTime start, DateTime end) {
    const auto self = shared_from_this();
    QCborMap arguments;
    arguments.insert(QStringLiteral("startMs"), channelTime(start));
    arguments.insert(QStringLiteral("endMs"), channelTime(end));
    arguments.insert(QStringLiteral("calendarId"), calendarId);
    const std::optional<QCborValue> answer =
        co_await invokeOrNone(m_channel, QStringLiteral("fetchEvents"), arguments);
    if (!answer || !answer->isArray())
        co_return std::nullopt;
    std::vector<QCborMap> events;
    for (const QCborValue& item : answer->toArray()) {
        if (!item.isMap())
            throw TypeError("Apple Calendar event: not a map");
        events.push_back(item.toMap());
    }
    co_return events;
}

QCoro::Task<std::optional<QString>> AppleCalendarService::createEvent(DateTime start, DateTime end,
                                                                      QString title) {
    const auto self = shared_from_this();
    QCborMap arguments;
    arguments.insert(QStringLiteral("title"), title);
    arguments.insert(QStringLiteral("startMs"), channelTime(start));
    arguments.insert(QStringLiteral("endMs"), channelTime(end));
    const std::optional<QCborValue> answer =
        co_await invokeOrNone(m_channel, QStringLiteral("createEvent"), arguments);
    if (!answer || !answer->isMap())
        co_return std::nullopt;
    const QCborValue id = answer->toMap().value(QStringLiteral("id"));
    if (!id.isString())
        co_return std::nullopt;
    co_return id.toString();
}

QCoro::Task<bool> AppleCalendarService::updateEvent(QString eventId, DateTime start, DateTime end,
                                                    QString title) {
    const auto self = shared_from_this();
    QCborMap arguments;
    arguments.insert(QStringLiteral("eventId"), eventId);
    arguments.insert(QStringLiteral("title"), title);
    arguments.insert(QStringLiteral("startMs"), channelTime(start));
    arguments.insert(QStringLiteral("endMs"), channelTime(end));
    const std::optional<QCborValue> answer =
        co_await invokeOrNone(m_channel, QStringLiteral("updateEvent"), arguments);
    co_return answer&& isTrue(*answer);
}

QCoro::Task<bool> AppleCalendarService::deleteEvent(QString eventId) {
    const auto self = shared_from_this();
    QCborMap arguments;
    arguments.insert(QStringLiteral("eventId"), eventId);
    const std::optional<QCborValue> answer =
        co_await invokeOrNone(m_channel, QStringLiteral("deleteEvent"), arguments);
    co_return answer&& isTrue(*answer);
}
