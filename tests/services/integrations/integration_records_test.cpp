#include "models/record_error.h"
#include "services/integrations/calendar_integration_exception.h"
#include "services/integrations/external_calendar_event.h"
#include "services/integrations/integration_account.h"
#include "services/integrations/task_import_exception.h"

#include "fakes/await_task.h"
#include "fakes/recording_calendar_integration.h"
#include "fakes/time_zone_guard.h"

#include <QSet>

#include <gtest/gtest.h>

namespace integration_records_test {

namespace {

using Json = nlohmann::ordered_json;

ExternalCalendarEvent event(const DateTime& start, const DateTime& end, bool allDay = false) {
    ExternalCalendarEvent e;
    e.id = QStringLiteral("e1");
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    return e;
}

TEST(ExternalCalendarEvent, OverlapsTheLocalDaysItTouches) {
    TimeZoneGuard zone("Europe/Berlin");
    const auto at = [](int month, int day, int h = 0, int m = 0) {
        return DateTime::local(2026, month, day, h, m);
    };
    struct Case {
        const char* name;
        ExternalCalendarEvent event;
        DateTime day;
        bool overlaps;
    };
    const Case cases[] = {
        {"all-day, its day", event(at(3, 1), at(3, 2), true), at(3, 1), true},
        {"all-day, the day after", event(at(3, 1), at(3, 2), true), at(3, 2), false},
        {"timed", event(at(3, 1, 9), at(3, 1, 10)), at(3, 1), true},
        {"ends at the day's start", event(at(2, 28, 23), at(3, 1)), at(3, 1), false},
        {"starts at the next midnight", event(at(3, 2), at(3, 2, 1)), at(3, 1), false},
        {"across midnight, first day", event(at(3, 1, 23, 30), at(3, 2, 0, 30)), at(3, 1), true},
        {"across midnight, second day", event(at(3, 1, 23, 30), at(3, 2, 0, 30)), at(3, 2), true},
        // 25 October 2026 has 25 hours: its last half hour is still that day.
        {"late on a long day", event(at(10, 25, 23, 30), at(10, 25, 23, 50)), at(10, 25), true},
        // 29 March 2026 has 23 hours: half past midnight of the next day is not that day.
        {"after a short day", event(at(3, 30, 0, 30), at(3, 30, 1)), at(3, 29), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.event.overlapsDay(c.day), c.overlaps) << c.name;
}

TEST(ExternalCalendarEvent, ReadsGoogleItems) {
    const auto timed = ExternalCalendarEvent::fromGoogleJson(
        Json::parse(R"({"start":{"dateTime":"2026-03-01T09:00:00+02:00","timeZone":"Europe/Kyiv"},
                        "end":{"dateTime":"2026-03-01T10:00:00+02:00"}})"),
        QStringLiteral("#039be5"));
    EXPECT_EQ(timed.id, QString());
    EXPECT_FALSE(timed.title.has_value());
    EXPECT_FALSE(timed.isAllDay);
    EXPECT_EQ(timed.start, DateTime::utc(2026, 3, 1, 7));
    EXPECT_FALSE(timed.start.isUtc());
    EXPECT_EQ(timed.end, DateTime::utc(2026, 3, 1, 8));
    EXPECT_EQ(timed.colorHex, QStringLiteral("#039be5"));

    const auto allDay = ExternalCalendarEvent::fromGoogleJson(
        Json::parse(
            R"({"id":"abc","summary":"Holiday","start":{"date":"2026-03-01"},"end":{"date":"2026-03-02"}})"),
        std::nullopt);
    EXPECT_EQ(allDay.id, QStringLiteral("abc"));
    EXPECT_EQ(allDay.title, QStringLiteral("Holiday"));
    EXPECT_TRUE(allDay.isAllDay);
    EXPECT_EQ(allDay.start, DateTime::local(2026, 3, 1));
    EXPECT_EQ(allDay.end, DateTime::local(2026, 3, 2));
    EXPECT_FALSE(allDay.colorHex.has_value());
}

TEST(ExternalCalendarEvent, MalformedGoogleItemsFail) {
    const char* malformed[] = {
        R"({"start":{"dateTime":"2026-03-01T09:00:00Z"},"end":{"date":"2026-03-01"}})",
        R"({"start":{"date":"2026-03-01"},"end":{"dateTime":"2026-03-01T09:00:00Z"}})",
        R"({"start":{"dateTime":"tomorrow"},"end":{"dateTime":"2026-03-01T09:00:00Z"}})",
        R"({"start":{"date":20260301},"end":{"date":"2026-03-02"}})",
        R"({"start":"2026-03-01","end":{"date":"2026-03-02"}})",
        R"({})",
    };
    for (const char* text : malformed)
        EXPECT_THROW(ExternalCalendarEvent::fromGoogleJson(Json::parse(text), std::nullopt), RecordError)
            << text;
}

TEST(ExternalCalendarEvent, ACalendarAnswersTheDaysEventsByStartOrItsFailure) {
    RecordingCalendarIntegration fake;
    fake.events = {event(DateTime::local(2026, 3, 1, 15), DateTime::local(2026, 3, 1, 16)),
                   event(DateTime::local(2026, 3, 2, 9), DateTime::local(2026, 3, 2, 10)),
                   event(DateTime::local(2026, 2, 28, 23), DateTime::local(2026, 3, 1, 1))};
    CalendarIntegration& calendar = fake;
    const auto events = awaitTask(calendar.fetchEventsForDay(DateTime::local(2026, 3, 1, 12)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].start, DateTime::local(2026, 2, 28, 23));
    EXPECT_EQ(events[1].start, DateTime::local(2026, 3, 1, 15));

    fake.failure =
        CalendarIntegrationException(CalendarIntegrationErrorType::offline, QStringLiteral("no route"));
    try {
        awaitTask(calendar.fetchEventsForDay(DateTime::local(2026, 3, 1)));
        FAIL() << "expected a failure";
    } catch (const CalendarIntegrationException& e) {
        EXPECT_EQ(e.type(), CalendarIntegrationErrorType::offline);
    }
}

TEST(IntegrationFailures, TextForms) {
    const TaskImportException api(TaskImportErrorType::api, QStringLiteral("Gmail API error 500"));
    EXPECT_EQ(api.toString(), QStringLiteral("TaskImportException(api): Gmail API error 500"));
    EXPECT_STREQ(api.what(), "TaskImportException(api): Gmail API error 500");
    EXPECT_EQ(api.type(), TaskImportErrorType::api);
    EXPECT_EQ(api.message(), QStringLiteral("Gmail API error 500"));
    EXPECT_EQ(toString(TaskImportErrorType::offline), QStringLiteral("TaskImportErrorType.offline"));

    const CalendarIntegrationException offline(CalendarIntegrationErrorType::offline,
                                               QStringLiteral("no route"));
    EXPECT_EQ(offline.toString(), QStringLiteral("CalendarIntegrationException(offline): no route"));
    EXPECT_EQ(toString(CalendarIntegrationErrorType::unauthorized),
              QStringLiteral("CalendarIntegrationErrorType.unauthorized"));
}

IntegrationAccount account(const DateTime& connectedAt) {
    return IntegrationAccount{QStringLiteral("0b4c5a8e-1111-4222-8333-944445555666"), QStringLiteral("gmail"),
                              QStringLiteral("me@example.com"), connectedAt};
}

TEST(IntegrationAccount, EqualityHashAndJson) {
    const IntegrationAccount a = account(DateTime::local(2026, 3, 2, 9, 15, 4, 123, 456));
    EXPECT_EQ(
        a.toJson().dump(),
        R"({"id":"0b4c5a8e-1111-4222-8333-944445555666","provider":"gmail","displayName":"me@example.com",)"
        R"("connectedAt":"2026-03-02T09:15:04.123456"})");
    const IntegrationAccount back = IntegrationAccount::fromJson(a.toJson());
    EXPECT_EQ(back, a);
    EXPECT_EQ(qHash(back), qHash(a));
    EXPECT_EQ(QSet<IntegrationAccount>({a, back}).size(), 1);

    EXPECT_FALSE(account(DateTime::local(2026, 3, 2, 9)) == a);
    // The same instant read as UTC is another value.
    EXPECT_FALSE(account(a.connectedAt.toUtc()) == a);
}

TEST(IntegrationAccount, ReadingNeedsFourTextKeysAndAReadableTime) {
    const Json good = account(DateTime::local(2026, 3, 2, 9)).toJson();
    for (const char* key : {"id", "provider", "displayName", "connectedAt"}) {
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(IntegrationAccount::fromJson(missing), TypeError) << key;
        Json number = good;
        number[key] = 7;
        EXPECT_THROW(IntegrationAccount::fromJson(number), TypeError) << key;
    }
    Json badTime = good;
    badTime["connectedAt"] = "yesterday";
    EXPECT_THROW(IntegrationAccount::fromJson(badTime), DateFormatError);
}

} // namespace

} // namespace integration_records_test
