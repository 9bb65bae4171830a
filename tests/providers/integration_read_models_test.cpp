#include "providers/integration_read_models.h"

#include "fakes/await_task.h"
#include "fakes/recording_calendar_integration.h"
#include "provider_graph_fixture.h"

#include <gtest/gtest.h>

namespace integration_read_models_test {

namespace {

// Google Calendar accounts with scripted events.
class FakeGoogleCalendars final : public MultiAccountCalendar {
  public:
    std::vector<IntegrationAccount> listAccounts() const override { return accounts; }
    QCoro::Task<std::vector<ExternalCalendarEvent>> fetchEventsForDay(QString accountId, DateTime day) override {
        calls << accountId;
        co_return eventsByAccount[accountId];
    }
    QCoro::Task<AccountConnectionAttempt> beginConnectAccount() override {
        AccountConnectionAttempt none;
        co_return none;
    }
    QCoro::Task<void> disconnectAccount(QString) override { co_return; }
    std::optional<QString> primaryDualSyncAccountId() const override { return std::nullopt; }
    void setPrimaryDualSyncAccount(const QString&) override {}
    void clearPrimaryDualSyncAccount() override {}
    std::vector<IntegrationAccount> accounts;
    std::map<QString, std::vector<ExternalCalendarEvent>> eventsByAccount;
    QStringList calls;
};

ExternalCalendarEvent event(const QString& id, int hour) {
    return ExternalCalendarEvent{.id = id, .start = DateTime::local(2026, 3, 2, hour, 0), .end = DateTime::local(2026, 3, 2, hour, 30)};
}

IntegrationAccount account(const QString& id) {
    return IntegrationAccount{id, QStringLiteral("google_calendar"), id + QStringLiteral("@example.com"), DateTime::local(2026, 1, 1, 0, 0)};
}

struct CalendarGraph : ProviderGraphFixture {
    std::shared_ptr<FakeGoogleCalendars> google = std::make_shared<FakeGoogleCalendars>();
    std::shared_ptr<RecordingCalendarIntegration> outlook = std::make_shared<RecordingCalendarIntegration>();
    std::shared_ptr<RecordingCalendarIntegration> apple = std::make_shared<RecordingCalendarIntegration>();
    std::unique_ptr<ProviderContainer> container;

    explicit CalendarGraph(bool outlookConnected, bool appleConnected) {
        auto o = baseOverrides();
        o.push_back(googleCalendarMultiAccountServiceProvider.overrideWithValue(google));
        o.push_back(outlookCalendarServiceProvider.overrideWithValue(outlook));
        o.push_back(appleCalendarServiceProvider.overrideWithValue(apple));
        o.push_back(outlookConnectionProvider.overrideWith([this, outlookConnected](Ref&) {
            return connection<OutlookConnectionNotifier>(outlook, outlookConnected);
        }));
        o.push_back(appleCalendarConnectionProvider.overrideWith([this, appleConnected](Ref&) {
            return connection<CalendarConnectionNotifier>(apple, appleConnected);
        }));
        container = std::make_unique<ProviderContainer>(std::move(o));
    }
    template <class N>
    static std::shared_ptr<N> connection(std::shared_ptr<CalendarIntegration> service, bool connected) {
        auto notifier = std::make_shared<N>(std::move(service), QStringLiteral("Calendar"));
        if (connected)
            awaitTask(notifier->restore());
        return notifier;
    }
    AsyncValue<std::vector<ExternalCalendarEvent>> day() {
        const auto& provider = externalEventsForDayProvider(DateTime::local(2026, 3, 2, 0, 0));
        try {
            awaitTask(container->readFuture(provider));
        } catch (...) {
        }
        return container->read(provider);
    }
};

QStringList ids(const std::vector<ExternalCalendarEvent>& events) {
    QStringList list;
    for (const auto& e : events)
        list << e.id;
    return list;
}

} // namespace

TEST(IntegrationReadModels, NothingConnectedGivesNoEventsWithoutACall) {
    CalendarGraph g(false, false);
    const auto value = g.day();
    ASSERT_TRUE(value.hasValue());
    EXPECT_TRUE(value.valueOrNull()->empty());
    EXPECT_TRUE(g.google->calls.isEmpty());
    EXPECT_TRUE(g.outlook->calls.filter(QStringLiteral("fetchEventsForDay")).isEmpty());
}

TEST(IntegrationReadModels, EventsOfAllCalendarsAreMergedByStart) {
    CalendarGraph g(true, false);
    g.google->accounts = {account(QStringLiteral("a")), account(QStringLiteral("b"))};
    g.google->eventsByAccount[QStringLiteral("a")] = {event(QStringLiteral("a10"), 10)};
    g.google->eventsByAccount[QStringLiteral("b")] = {event(QStringLiteral("b8"), 8)};
    g.outlook->events = {event(QStringLiteral("o9"), 9)};
    const auto value = g.day();
    ASSERT_TRUE(value.hasValue());
    EXPECT_EQ(ids(*value.valueOrNull()), (QStringList{QStringLiteral("b8"), QStringLiteral("o9"), QStringLiteral("a10")}));
}

TEST(IntegrationReadModels, OneFailingCalendarFailsTheWholeDayAfterAllFetchesEnd) {
    CalendarGraph g(true, true);
    g.google->accounts = {account(QStringLiteral("a"))};
    g.google->eventsByAccount[QStringLiteral("a")] = {event(QStringLiteral("a10"), 10)};
    g.apple->failure = CalendarIntegrationException(CalendarIntegrationErrorType::offline, QStringLiteral("no network"));
    g.outlook->events = {event(QStringLiteral("o9"), 9)};
    const auto value = g.day();
    EXPECT_TRUE(value.hasError());
    EXPECT_FALSE(value.hasValue()); // the calendars that answered are not part of it
    EXPECT_EQ(g.outlook->calls.filter(QStringLiteral("fetchEventsForDay")).size(), 1);
}

TEST(IntegrationReadModels, AiInsightsAreNoneWhileSignedOutWithoutARequest) {
    ProviderGraphFixture f;
    ProviderContainer container(f.baseOverrides());
    const std::size_t before = f.cloud.backend.requests().size();
    const auto insights = awaitTask(container.readFuture(aiInsightsProvider(DateTime::local(2026, 3, 7, 0, 0))));
    EXPECT_FALSE(insights);
    EXPECT_EQ(f.cloud.backend.requests().size(), before);
}

TEST(IntegrationReadModels, BacklogCardsOfAnUnknownSourceAreEmpty) {
    ProviderGraphFixture f;
    ProviderContainer container(f.baseOverrides());
    for (const QString& name : {QStringLiteral("Trello"), QStringLiteral("calendar"), QString()})
        EXPECT_TRUE(awaitTask(container.readFuture(backlogSourceCardsProvider(name))).empty()) << name.toStdString();
}

} // namespace integration_read_models_test
