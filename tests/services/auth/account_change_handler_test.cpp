/*
 * Feeds auth events to the account change handler and checks the steps it takes and their order.
 * The fixture's callbacks append a label to one shared list, and two flags make a step fail or
 * wait. Steps due at once are in the list when the handler returns, while the rest need a turn of
 * the event loop, so the tests process events before they compare. A separate table covers the
 * rule that tells a new account from a returning one, which together with the event decides
 * between a full reset and a purge.
 */
#include "services/auth/account_change_handler.h"
#include "services/telemetry/analytics_service.h"
#include "utils/platform_os.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/manual_gate.h"
#include "fakes/recording_analytics_client.h"

#include <gtest/gtest.h>

namespace account_change_handler_test {

namespace {

// The rule looks at the gap between creation and last sign-in: 9.9 seconds still counts as new,
// exactly 10 seconds does not. An account without a last sign-in is not new.
TEST(AccountChangeHandler, NewUserRule) {
    struct Case {
        const char* created;
        std::optional<QString> last;
        bool expected;
    };
    const Case cases[] = {
        {"2025-01-01T10:00:00Z", QStringLiteral("2025-01-01T10:00:09.9Z"), true},
        {"2025-01-01T10:00:00Z", QStringLiteral("2025-01-01T10:00:10Z"), false},
        {"2025-01-01T10:00:10Z", QStringLiteral("2025-01-01T10:00:00.5Z"), true}, // truncated toward zero: -9
        {"not a date", QStringLiteral("not a date"), true},                        // equal texts, not parsed
        {"2025-01-01T10:00:00Z", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNewUser(QString::fromLatin1(c.created), c.last), c.expected) << c.created;
}

class AccountChangeHandlerTest : public ::testing::Test {
protected:
    AccountChangeHandlerTest() {
        AccountChangeHandler::Dependencies deps;
        deps.setCrashUser = [this](const QString& id) { steps << QStringLiteral("setUser:") + id; };
        deps.clearCrashUser = [this] { steps << QStringLiteral("clearUser"); };
        // The label is added before the wait, so a test can see that the step has begun while it
        // is still held. A lambda coroutine reaches its captures through the closure object, which
        // may be gone with the handler by the time the gate opens, so nothing after the wait may
        // use them.
        deps.stopTracking = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("stopTracking");
            if (holdStopTracking)
                co_await stopGate.wait();
        };
        deps.clearOfflineQueue = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("clearQueue");
            co_return;
        };
        deps.configureRepository = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("configure");
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // handler awaits it, not at the call. The label is already in the list by then, so a
            // failed attempt still shows as a step.
            if (failConfigure)
                throw std::runtime_error("disk full");
            co_return;
        };
        deps.invalidateRepository = [this] { steps << QStringLiteral("invalidate"); };
        deps.triggerRefresh = [this] { steps << QStringLiteral("refresh"); };
        deps.deleteJobsForDifferentUser = [this](const QString& id) -> QCoro::Task<void> {
            steps << QStringLiteral("purge:") + id;
            co_return;
        };
        deps.syncPreferences = [this]() -> QCoro::Task<void> {
            steps << QStringLiteral("sync");
            co_return;
        };
        // The reference must be spelled out: a deduced return type would drop it and hand back a
        // copy of the service.
        deps.analytics = [this]() -> AnalyticsService& { return analytics; };
        deps.languageCode = [] { return QStringLiteral("de"); };
        handler = std::make_unique<AccountChangeHandler>(std::move(deps));
    }

    // Builds a signed-in state for the fixed user u1. The two times decide whether the account
    // counts as new; the provider entry is left out altogether when none is given, which is how
    // the unknown sign-up method is reached.
    static AuthState session(AuthChangeEvent event, const QString& created, std::optional<QString> last,
                             std::optional<std::string> provider) {
        CloudSession s;
        s.user.id = QStringLiteral("u1");
        s.user.createdAt = created;
        s.user.lastSignInAt = std::move(last);
        if (provider)
            s.user.appMetadata["provider"] = *provider;
        return AuthState{event, s};
    }

    // Gives the event names in the order they were recorded. Other calls to the client, such as
    // setting a property, have to be looked up in its calls.
    QStringList events() const {
        QStringList names;
        for (const auto& e : client->events())
            names << QString::fromStdString(e["event"].get<std::string>());
        return names;
    }

    std::shared_ptr<RecordingAnalyticsClient> client = std::make_shared<RecordingAnalyticsClient>();
    // A real service over the recording client. It is initialised from client, so it has to be
    // declared after it.
    AnalyticsService analytics{client, std::make_shared<ManualClock>()};
    QStringList steps;
    // The callbacks read both flags when they run, so a test may set them after the handler is
    // built, as long as it does so before sending the event.
    bool failConfigure = false;
    bool holdStopTracking = false;
    ManualGate stopGate;
    // Declared last so that it is destroyed first, while the list, the gate and the analytics its
    // callbacks refer to still exist.
    std::unique_ptr<AccountChangeHandler> handler;
};

TEST_F(AccountChangeHandlerTest, SignOutStopsTrackingThenResetsTheQueueAfterTheListener) {
    handler->onAuthState(AuthState{AuthChangeEvent::signedOut, std::nullopt});
    // Checked before any event is processed: tracking is stopped within the listener call itself,
    // and the queue is touched only once that call has returned.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("clearUser"), QStringLiteral("stopTracking")}));
    processEvents();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("clearUser"), QStringLiteral("stopTracking"), QStringLiteral("clearQueue"),
                                  QStringLiteral("configure"), QStringLiteral("invalidate"), QStringLiteral("refresh")}));
    EXPECT_TRUE(events().contains(QStringLiteral("logout")));
}

TEST_F(AccountChangeHandlerTest, NewSignUpClearsTheQueueAndReconfigures) {
    // The last sign-in is one second after creation, so the account is new and the whole reset
    // runs. There is no purge step in this path, and the preferences are synced only after the
    // refresh.
    handler->onAuthState(session(AuthChangeEvent::signedIn, QStringLiteral("2025-01-01T10:00:00Z"),
                                 QStringLiteral("2025-01-01T10:00:01Z"), std::nullopt));
    processEvents();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("setUser:u1"), QStringLiteral("stopTracking"), QStringLiteral("clearQueue"),
                                  QStringLiteral("configure"), QStringLiteral("invalidate"), QStringLiteral("refresh"),
                                  QStringLiteral("sync")}));
    ASSERT_FALSE(client->events().empty());
    EXPECT_EQ(client->events()[0]["event"], "sign_up");
    EXPECT_EQ(client->events()[0]["props"]["method"], "unknown");
    // The system is named as feedback names it.
    const nlohmann::ordered_json named{{"property", "platform_os"}, {"value", platformOsName().toStdString()}};
    // The property is not an event, so the search goes through all calls. Ordered JSON objects
    // compare their keys in order, so property has to stay before value here.
    EXPECT_NE(std::find(client->calls.begin(), client->calls.end(), named), client->calls.end())
        << client->calls.dump();
}

TEST_F(AccountChangeHandlerTest, AReturningUserPurgesAndSyncsWhileATokenRefreshStartsNothing) {
    const struct {
        AuthChangeEvent event;
        QStringList steps;
    } cases[] = {
        {AuthChangeEvent::initialSession,
         {QStringLiteral("setUser:u1"), QStringLiteral("purge:u1"), QStringLiteral("refresh"), QStringLiteral("sync")}},
        // The same account with a new token: no purge, no refresh of the screens, no preference write.
        {AuthChangeEvent::tokenRefreshed, {QStringLiteral("setUser:u1")}},
    };
    for (const auto& c : cases) {
        // One handler serves both cases, so the labels of the first must not leak into the second.
        steps.clear();
        // Still "new" by the rule, but not a sign-in event: no reset.
        handler->onAuthState(session(c.event, QStringLiteral("2025-01-01T10:00:00Z"),
                                     QStringLiteral("2025-01-01T10:00:00Z"), std::string("google")));
        processEvents();
        EXPECT_EQ(steps, c.steps);
    }
    EXPECT_FALSE(events().contains(QStringLiteral("login")));
}

TEST_F(AccountChangeHandlerTest, AFailedReconfigureIsLoggedAndTheSyncStillRuns) {
    failConfigure = true;
    // Equal texts count as a new account without being parsed as dates, so "x" twice is enough to
    // reach the reset and its failing step.
    handler->onAuthState(session(AuthChangeEvent::signedIn, QStringLiteral("x"), QStringLiteral("x"), std::string("email")));
    processEvents();
    EXPECT_TRUE(steps.contains(QStringLiteral("sync")));
    // Invalidating comes after configuring in the reset, so the failure cuts it off, while the
    // sync lies outside the part that is given up.
    EXPECT_FALSE(steps.contains(QStringLiteral("invalidate")));
}

TEST_F(AccountChangeHandlerTest, StepsWaitingWhenTheHandlerGoesNeverRun) {
    holdStopTracking = true;
    handler->onAuthState(session(AuthChangeEvent::signedIn, QStringLiteral("2025-01-01T10:00:00Z"),
                                 QStringLiteral("2025-01-01T10:00:00Z"), std::string("email")));
    processEvents();
    ASSERT_EQ(stopGate.waitingCount(), 1) << "the sign-up reset waits for tracking to stop";
    handler.reset(); // the root view goes, and with it the services the steps would reach
    // Opening the gate resumes the held step after its handler is gone. Clearing the queue would
    // come next, so its absence below shows that the chain ended with the handler.
    stopGate.open();
    processEvents();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("setUser:u1"), QStringLiteral("stopTracking")}));
}

} // namespace

} // namespace account_change_handler_test
