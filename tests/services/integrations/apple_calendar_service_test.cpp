#include "services/integrations/apple_calendar_service.h"

#include "fakes/await_task.h"
#include "fakes/log_capture.h"
#include "fakes/scripted_calendar_channel.h"
#include "fakes/time_zone_guard.h"
#include "platform/channel/missing_plugin_exception.h"
#include "services/integrations/calendar_integration_exception.h"

#include <QCborArray>
#include <QCborMap>

#include <gtest/gtest.h>

namespace apple_calendar_service_test {

namespace {

qint64 ms(const DateTime& time) {
    return time.millisecondsSinceEpoch();
}

QStringList keysOf(const QCborValue& arguments) {
    QStringList keys;
    const QCborMap map = arguments.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        keys << it.key().toString();
    return keys;
}

struct AppleCalendarServiceTest : ::testing::Test {
    TimeZoneGuard zone{"Europe/Berlin"};
    ScriptedCalendarChannel host;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<AppleCalendarService> service =
        std::make_shared<AppleCalendarService>(preferences, &host.messenger);
    const DateTime day = DateTime::local(2026, 3, 2, 15, 30);

    bool flagged() const { return preferences->getBool(QStringLiteral("apple_calendar_connected")) == true; }
    CalendarIntegrationException dayFailure() {
        try {
            awaitTask(service->fetchEventsForDay(day));
        } catch (const CalendarIntegrationException& e) {
            return e;
        }
        throw std::runtime_error("no failure");
    }
};

} // namespace

TEST_F(AppleCalendarServiceTest, EachMethodSendsItsArgumentsAndReadsItsAnswer) {
    host.answer(QStringLiteral("requestAccess"), true);
    host.answer(QStringLiteral("hasAccess"), true);
    host.answer(QStringLiteral("defaultCalendarId"), QStringLiteral("cal-1"));
    const QCborArray listed{QCborMap{{QStringLiteral("id"), QStringLiteral("late")},
                                     {QStringLiteral("calendarId"), QStringLiteral("cal-1")},
                                     {QStringLiteral("title"), QStringLiteral("Review")},
                                     {QStringLiteral("startMs"), ms(DateTime::local(2026, 3, 2, 16))},
                                     {QStringLiteral("endMs"), ms(DateTime::local(2026, 3, 2, 17))},
                                     {QStringLiteral("isAllDay"), false},
                                     {QStringLiteral("colorHex"), QStringLiteral("#FF2D55")},
                                     {QStringLiteral("lastModifiedMs"), ms(DateTime::local(2026, 3, 1))}},
                            QCborMap{{QStringLiteral("startMs"), ms(DateTime::local(2026, 3, 2, 8))},
                                     {QStringLiteral("endMs"), ms(DateTime::local(2026, 3, 2, 9))}}};
    host.answer(QStringLiteral("fetchEvents"), listed);
    host.answer(QStringLiteral("createEvent"), QCborMap{{QStringLiteral("id"), QStringLiteral("ev-9")}});
    host.answer(QStringLiteral("updateEvent"), true);
    host.answer(QStringLiteral("deleteEvent"), true);

    EXPECT_TRUE(awaitTask(service->connect()));
    EXPECT_TRUE(flagged());
    EXPECT_TRUE(awaitTask(service->isConnected()));
    EXPECT_FALSE(service->connectedAccountEmail());

    const std::vector<ExternalCalendarEvent> events = awaitTask(service->fetchEventsForDay(day));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, QString()); // no id: the empty text
    EXPECT_FALSE(events[0].isAllDay);
    EXPECT_FALSE(events[0].title);
    EXPECT_EQ(events[1].id, QStringLiteral("late"));
    EXPECT_EQ(events[1].title, QStringLiteral("Review"));
    EXPECT_EQ(events[1].start, DateTime::local(2026, 3, 2, 16));
    EXPECT_FALSE(events[1].start.isUtc());
    EXPECT_EQ(events[1].colorHex, QStringLiteral("#FF2D55"));
    const QCborValue dayArguments = host.calls.back().arguments;
    EXPECT_EQ(keysOf(dayArguments), QStringList({"startMs", "endMs"}));
    EXPECT_EQ(dayArguments[QStringLiteral("startMs")].toInteger(), ms(DateTime::local(2026, 3, 2)));
    EXPECT_EQ(dayArguments[QStringLiteral("endMs")].toInteger(), ms(DateTime::local(2026, 3, 3)));

    EXPECT_EQ(awaitTask(service->defaultCalendarId()), QStringLiteral("cal-1"));
    const auto raw = awaitTask(service->fetchEventsRaw(QStringLiteral("cal-1"), DateTime::local(2026, 2, 1),
                                                       DateTime::local(2027, 3, 2)));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 2u);
    EXPECT_EQ(keysOf(host.calls.back().arguments), QStringList({"startMs", "endMs", "calendarId"}));

    // Channel times are whole milliseconds, rounded down.
    const DateTime start = DateTime::local(2026, 3, 2, 10).addMicroseconds(999);
    EXPECT_EQ(
        awaitTask(service->createEvent(start, DateTime::local(2026, 3, 2, 11), QStringLiteral("Write"))),
        QStringLiteral("ev-9"));
    const QCborValue created = host.calls.back().arguments;
    EXPECT_EQ(keysOf(created), QStringList({"title", "startMs", "endMs"}));
    EXPECT_EQ(created[QStringLiteral("startMs")].toInteger(), ms(DateTime::local(2026, 3, 2, 10)));
    EXPECT_EQ(AppleCalendarService::channelTime(DateTime::fromMicrosecondsSinceEpoch(-1)), -1);

    EXPECT_TRUE(awaitTask(service->updateEvent(QStringLiteral("ev-9"), start, DateTime::local(2026, 3, 2, 11),
                                               QStringLiteral("Write more"))));
    EXPECT_EQ(keysOf(host.calls.back().arguments), QStringList({"eventId", "title", "startMs", "endMs"}));
    EXPECT_TRUE(awaitTask(service->deleteEvent(QStringLiteral("ev-9"))));
    EXPECT_EQ(host.calls.back().arguments,
              QCborValue(QCborMap{{QStringLiteral("eventId"), QStringLiteral("ev-9")}}));

    // Absent answers count as no.
    host.answer(QStringLiteral("updateEvent"), QCborValue(QCborValue::Null));
    host.answer(QStringLiteral("createEvent"), QCborValue(QCborValue::Null));
    host.answer(QStringLiteral("deleteEvent"), QCborValue(QCborValue::Null));
    EXPECT_FALSE(awaitTask(service->updateEvent(QStringLiteral("ev-9"), start, start, QString())));
    EXPECT_FALSE(awaitTask(service->createEvent(start, start, QString())));
    EXPECT_FALSE(awaitTask(service->deleteEvent(QStringLiteral("ev-9"))));

    awaitTask(service->disconnect());
    EXPECT_FALSE(flagged());
}

TEST_F(AppleCalendarServiceTest, PlatformFailuresCountAsNoAndRevokedAccessForgetsTheConnection) {
    LogCapture log;
    host.fail(QStringLiteral("requestAccess"), QStringLiteral("DENIED"), QStringLiteral("not allowed"));
    EXPECT_FALSE(awaitTask(service->connect()));
    EXPECT_FALSE(flagged());
    EXPECT_TRUE(
        log.contains(AppLogger::Level::debug,
                     QStringLiteral("[AppleCalendarService] requestAccess failed: DENIED not allowed")));
    host.answer(QStringLiteral("requestAccess"), false);
    EXPECT_FALSE(awaitTask(service->connect()));
    EXPECT_FALSE(flagged());

    // Without the stored connection the host is not asked.
    host.calls.clear();
    EXPECT_FALSE(awaitTask(service->isConnected()));
    EXPECT_TRUE(host.calls.empty());
    preferences->setBool(QStringLiteral("apple_calendar_connected"), true);
    host.answer(QStringLiteral("hasAccess"), false);
    EXPECT_FALSE(awaitTask(service->isConnected()));
    EXPECT_FALSE(flagged());

    preferences->setBool(QStringLiteral("apple_calendar_connected"), true);
    host.fail(QStringLiteral("fetchEvents"), QStringLiteral("UNAUTHORIZED"),
              QStringLiteral("Access revoked"));
    const CalendarIntegrationException revoked = dayFailure();
    EXPECT_EQ(revoked.type(), CalendarIntegrationErrorType::unauthorized);
    EXPECT_EQ(revoked.message(), QStringLiteral("Apple Calendar access was revoked"));
    EXPECT_FALSE(flagged());
    host.fail(QStringLiteral("fetchEvents"), QStringLiteral("E_STORE"));
    EXPECT_EQ(dayFailure().toString(),
              QStringLiteral("CalendarIntegrationException(api): Apple Calendar error (E_STORE)"));
    host.fail(QStringLiteral("fetchEvents"), QStringLiteral("E_STORE"), QStringLiteral("Store busy"));
    EXPECT_EQ(dayFailure().message(), QStringLiteral("Store busy"));

    for (const char* method :
         {"defaultCalendarId", "fetchEvents", "createEvent", "updateEvent", "deleteEvent"})
        host.fail(QString::fromLatin1(method), QStringLiteral("E_STORE"));
    const DateTime at = DateTime::local(2026, 3, 2, 10);
    EXPECT_FALSE(awaitTask(service->defaultCalendarId()));
    EXPECT_FALSE(awaitTask(service->fetchEventsRaw(QStringLiteral("c"), at, at)));
    EXPECT_FALSE(awaitTask(service->createEvent(at, at, QString())));
    EXPECT_FALSE(awaitTask(service->updateEvent(QStringLiteral("e"), at, at, QString())));
    EXPECT_FALSE(awaitTask(service->deleteEvent(QStringLiteral("e"))));

    // A malformed event fails the day's read.
    host.answer(QStringLiteral("fetchEvents"),
                QCborArray{QCborMap{{QStringLiteral("startMs"), QStringLiteral("soon")},
                                    {QStringLiteral("endMs"), 1}}});
    EXPECT_THROW(awaitTask(service->fetchEventsForDay(day)), std::exception);
}

TEST_F(AppleCalendarServiceTest, OnAHostThatDoesNotAnswerTheChannelItStaysUnconnected) {
    auto unanswered = std::make_shared<AppleCalendarService>(preferences, nullptr);
    EXPECT_FALSE(awaitTask(unanswered->isConnected()));
    EXPECT_THROW(awaitTask(unanswered->connect()), MissingPluginException);
    EXPECT_FALSE(flagged());
    EXPECT_FALSE(awaitTask(unanswered->isAvailable()));
    // A host that answers, even with an error, has the calendar.
    host.fail(QStringLiteral("hasAccess"), QStringLiteral("DENIED"));
    EXPECT_TRUE(awaitTask(service->isAvailable()));
    EXPECT_THROW(awaitTask(unanswered->deleteEvent(QStringLiteral("e"))), MissingPluginException);
}

} // namespace apple_calendar_service_test
