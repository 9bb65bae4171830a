/*
 * Runs AnalyticsService through a table of scripted cases and compares the calls that reach a
 * recording client with an expected list. Each case gets its own client, clock and service, so
 * open funnels, screen history and consent never carry over from one case to the next. Small
 * builder functions write the expected calls in the same JSON shape that the recording client
 * stores. The comparison is made on dumped text, which makes key order and number type part of
 * what is checked. A separate test follows the open or closed state of a funnel, which the
 * recorded calls show only indirectly.
 */
#include "services/telemetry/analytics_service.h"

#include "fakes/await_task.h"
#include "fakes/manual_clock.h"
#include "fakes/recording_analytics_client.h"

#include <gtest/gtest.h>

#include <functional>

namespace analytics_service_test {

namespace {

using Json = nlohmann::ordered_json;

// The nested braces become a JSON object because each inner pair starts with a string. Events
// without properties carry an empty object, not null.
Json event(const char* name, Json props = Json::object()) { return {{"event", name}, {"props", std::move(props)}}; }
Json userProperty(const char* name, const std::string& value) { return {{"property", name}, {"value", value}}; }
// Stands for the client itself being switched on or off, which is recorded apart from the
// analytics_consent event.
Json clientEnabled(bool enabled) { return {{"enabled", enabled}}; }
// The keys must stay in the order in which the service sends them, since the comparison is
// textual.
Json screen(const std::string& name, const std::string& previous, int timeOnPrevious, int sequence,
            const std::string& flow) {
    return event("screen_view_cust", {{"screen_name", name},
                                      {"previous_screen", previous},
                                      {"time_on_previous_screen_sec", timeOnPrevious},
                                      {"screen_sequence", sequence},
                                      {"screen_flow", flow}});
}

// One scripted scenario. With totalCalls left at -1 the expected list must be complete; a set
// value checks the overall number of calls and compares only the last ones.
struct Case {
    const char* what;
    std::function<void(AnalyticsService&, ManualClock&)> script;
    Json expectedCalls;   // the last calls the client saw, in order
    int totalCalls = -1;  // -1: exactly the expected calls
};

QString repeated(char c, int n) { return QString(n, QLatin1Char(c)); }
std::string repeatedStd(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::vector<Case> cases() {
    using std::chrono::milliseconds;
    return {
        {"a repeated screen is no event; the next one knows the first and its time",
         [](AnalyticsService& s, ManualClock& clock) {
             s.trackScreen(QStringLiteral("AuthScreen"));
             clock.advance(milliseconds(42900));
             // The repeat neither sends an event nor restarts the time on the screen: 42.9 + 10 =
             // 52.9 seconds are reported as 52, not 10.
             s.trackScreen(QStringLiteral("AuthScreen"));
             clock.advance(milliseconds(10000));
             s.trackScreen(QStringLiteral("DashboardScreen"));
         },
         Json::array({screen("AuthScreen", "none", 0, 1, "AuthScreen"),
                      screen("DashboardScreen", "AuthScreen", 52, 2, "AuthScreen>DashboardScreen")})},
        {"after seven screens the flow names the last five",
         [](AnalyticsService& s, ManualClock&) {
             // Each new screen is an event, so seven calls are counted but only the last is
             // compared. Its sequence number is 7 although the flow has dropped S1 and S2.
             for (const char* name : {"S1", "S2", "S3", "S4", "S5", "S6", "S7"})
                 s.trackScreen(QString::fromLatin1(name));
         },
         Json::array({screen("S7", "S6", 0, 7, "S3>S4>S5>S6>S7")}), 7},
        {"a flow too long for 100 characters starts at the first screen from which the rest fits",
         [](AnalyticsService& s, ManualClock&) {
             // All five names would need 5 * 30 + 4 separators = 154 characters and four need 123.
             // Three need 92 and fit, so the flow starts at the c name and no name is cut in the
             // middle.
             for (char c : {'a', 'b', 'c', 'd', 'e'})
                 s.trackScreen(repeated(c, 30));
         },
         Json::array({screen(repeatedStd('e', 30), repeatedStd('d', 30), 0, 5,
                             repeatedStd('c', 30) + ">" + repeatedStd('d', 30) + ">" + repeatedStd('e', 30))}),
         5},
        {"a 150-character screen name is cut to 100, in the name and in the flow",
         [](AnalyticsService& s, ManualClock&) { s.trackScreen(repeated('x', 150)); },
         Json::array({screen(repeatedStd('x', 100), "none", 0, 1, repeatedStd('x', 100))})},
        {"a step of a funnel that is not open starts it first",
         [](AnalyticsService& s, ManualClock&) {
             // Nothing opened the funnel before, so this one call produces funnel_start and then
             // step 1 with 0 elapsed seconds.
             s.trackFunnelStep(QStringLiteral("auth"), QStringLiteral("google_signin_selected"));
         },
         Json::array({event("funnel_start", {{"funnel_name", "auth"}}),
                      event("funnel_step", {{"funnel_name", "auth"},
                                            {"step_name", "google_signin_selected"},
                                            {"step_index", 1},
                                            {"elapsed_sec", 0}})})},
        {"funnel steps count in order with truncated seconds; completion adds the extras and closes it",
         [](AnalyticsService& s, ManualClock& clock) {
             s.startFunnel(QStringLiteral("onboarding"));
             clock.advance(milliseconds(5000));
             s.trackFunnelStep(QStringLiteral("onboarding"), QStringLiteral("language"));
             // Elapsed time runs from the start of the funnel, not from the previous step: 5 + 7.5
             // = 12.5 seconds are reported as 12.
             clock.advance(milliseconds(7500));
             s.trackFunnelStep(QStringLiteral("onboarding"), QStringLiteral("welcome_role"));
             clock.advance(milliseconds(3000));
             // Extras win over the service's own values: steps_count becomes 99 instead of 2 and
             // keeps its place, while the new key role is added at the end. The elapsed 15.5
             // seconds are reported as 15.
             s.completeFunnel(QStringLiteral("onboarding"), {{"role", "developer"}, {"steps_count", 99}});
             // The funnel is closed by now, so this second completion must send nothing.
             s.completeFunnel(QStringLiteral("onboarding"), {{"role", "developer"}});
         },
         Json::array({event("funnel_start", {{"funnel_name", "onboarding"}}),
                      event("funnel_step", {{"funnel_name", "onboarding"},
                                            {"step_name", "language"},
                                            {"step_index", 1},
                                            {"elapsed_sec", 5}}),
                      event("funnel_step", {{"funnel_name", "onboarding"},
                                            {"step_name", "welcome_role"},
                                            {"step_index", 2},
                                            {"elapsed_sec", 12}}),
                      event("funnel_complete", {{"funnel_name", "onboarding"},
                                                {"steps_count", 99},
                                                {"elapsed_sec", 15},
                                                {"role", "developer"}})})},
        {"abandoning names the last step or none; a funnel that is not open sends nothing",
         [](AnalyticsService& s, ManualClock& clock) {
             // No funnel is open yet, so this call leaves no trace in the expected list.
             s.abandonFunnel(QStringLiteral("onboarding"), QStringLiteral("signed_out"));
             s.startFunnel(QStringLiteral("onboarding"));
             s.abandonFunnel(QStringLiteral("onboarding"), QStringLiteral("signed_out"));
             // Abandoning closed the funnel, so this step opens a new one: a second funnel_start
             // comes first and the step index begins at 1 again.
             s.trackFunnelStep(QStringLiteral("onboarding"), QStringLiteral("language"));
             // Counted from the reopening, which gives the 2 elapsed seconds in the last event.
             clock.advance(milliseconds(2000));
             s.abandonFunnel(QStringLiteral("onboarding"), QStringLiteral("signed_out"));
         },
         Json::array({event("funnel_start", {{"funnel_name", "onboarding"}}),
                      event("funnel_abandon", {{"funnel_name", "onboarding"},
                                               {"last_step_name", "none"},
                                               {"steps_count", 0},
                                               {"elapsed_sec", 0},
                                               {"reason", "signed_out"}}),
                      event("funnel_start", {{"funnel_name", "onboarding"}}),
                      event("funnel_step", {{"funnel_name", "onboarding"},
                                            {"step_name", "language"},
                                            {"step_index", 1},
                                            {"elapsed_sec", 0}}),
                      event("funnel_abandon", {{"funnel_name", "onboarding"},
                                               {"last_step_name", "language"},
                                               {"steps_count", 1},
                                               {"elapsed_sec", 2},
                                               {"reason", "signed_out"}})})},
        {"consent off is counted once and silences everything; consent on resumes",
         [](AnalyticsService& s, ManualClock&) {
             // The consent event comes before the client is switched off, so the refusal itself is
             // still reported. The second call changes nothing and sends nothing.
             s.setEnabled(false);
             s.setEnabled(false);
             // This call and the three after it must leave no record at all, neither as events nor
             // as user properties.
             s.trackAppStarted({.launchAtLogin = true, .signedIn = true});
             s.trackLogin(QStringLiteral("google"));
             s.trackScreen(QStringLiteral("SettingsScreen"));
             awaitTask(s.setUserContext({.language = QStringLiteral("de")}));
             // Going back on also records the consent event first and the client switch second.
             // The events from the silent time are not sent afterwards.
             s.setEnabled(true);
             s.trackLogout();
         },
         Json::array({event("analytics_consent", {{"granted", "false"}}), clientEnabled(false),
                      event("analytics_consent", {{"granted", "true"}}), clientEnabled(true), event("logout")})},
        {"consent restored as off sends no event at all, app_started included",
         [](AnalyticsService& s, ManualClock&) {
             // Restoring a stored choice switches the client but reports no consent event, unlike
             // setEnabled(false).
             s.restoreEnabled(false);
             s.trackAppStarted({.launchAtLogin = false, .signedIn = false});
             s.trackDailySummary(600, 60, 50, 1, 0);
         },
         Json::array({clientEnabled(false)})},
        {"account, start and feature events carry their texts; long texts are cut to 100",
         [](AnalyticsService& s, ManualClock&) {
             s.trackLogin(QStringLiteral("google"));
             s.trackSignUp(QStringLiteral("unknown"));
             s.trackLogout();
             s.trackAppStarted({.launchAtLogin = true, .signedIn = false});
             // The 250-character note is cut to 100, while the number 3 stays a number.
             s.trackFeatureUse(QStringLiteral("tracking_toggle"),
                               {{"enabled", "false"}, {"note", repeatedStd('n', 250)}, {"count", 3}});
         },
         Json::array({event("login", {{"method", "google"}}), event("sign_up", {{"method", "unknown"}}),
                      event("logout"), event("app_started", {{"signed_in", "false"}, {"launch_at_login", "true"}}),
                      event("feature_used", {{"feature_name", "tracking_toggle"},
                                             {"enabled", "false"},
                                             {"note", repeatedStd('n', 100)},
                                             {"count", 3}})})},
        {"daily summary: whole minutes truncated, score rounded half away from zero",
         [](AnalyticsService& s, ManualClock&) { s.trackDailySummary(5999, 5400, 72.5, 9, 25); },
         Json::array({event("daily_summary", {{"tracked_minutes", 99},
                                              {"focus_minutes", 90},
                                              {"focus_score", 73},
                                              {"context_switches", 9},
                                              {"uncategorized_pct", 25}})})},
        {"user context sends only the given values, after setting each as a cut user property",
         [](AnalyticsService& s, ManualClock&) {
             // An empty context makes no call, neither a property nor an event.
             awaitTask(s.setUserContext({}));
             awaitTask(s.setUserContext({.language = QStringLiteral("de")}));
             // The same 50-character role is cut to 36 as a user property but goes whole into the
             // event, where the limit is 100. Language was given in the earlier call only and is
             // not repeated.
             awaitTask(s.setUserContext(
                 {.platformOs = QStringLiteral("windows"), .role = repeated('r', 50)}));
             // A property name is cut to 24 characters. Setting a property directly sends no
             // user_context event.
             awaitTask(s.setUserProperty(repeated('k', 30), QStringLiteral("v")));
         },
         Json::array({userProperty("app_language", "de"), event("user_context", {{"app_language", "de"}}),
                      userProperty("platform_os", "windows"), userProperty("user_role", repeatedStd('r', 36)),
                      event("user_context", {{"platform_os", "windows"}, {"user_role", repeatedStd('r', 50)}}),
                      userProperty(repeatedStd('k', 24).c_str(), "v")})},
    };
}

TEST(AnalyticsService, BehavesAsListedForEachCase) {
    for (const Case& c : cases()) {
        // Names the case in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.what);
        auto client = std::make_shared<RecordingAnalyticsClient>();
        auto clock = std::make_shared<ManualClock>();
        AnalyticsService service(client, clock);
        // Scripts await their asynchronous calls themselves, so the recorded list is complete when
        // this returns.
        c.script(service, *clock);

        const Json& calls = client->calls;
        const size_t expected = c.expectedCalls.size();
        EXPECT_EQ(calls.size(), c.totalCalls < 0 ? expected : static_cast<size_t>(c.totalCalls));
        // Guards the unsigned subtraction below, which would wrap round if fewer calls than
        // expected had been recorded. It ends the whole test, so the remaining cases do not run.
        ASSERT_GE(calls.size(), expected);
        Json tail = Json::array();
        // With 7 calls and 1 expected, the loop starts at index 6 and takes just the last call.
        for (size_t i = calls.size() - expected; i < calls.size(); ++i)
            tail.push_back(calls[i]);
        // Comparing text is stricter than comparing JSON values: 73 and 73.0 are equal as numbers
        // but differ here. The indent puts each value on its own line, which keeps a failure
        // readable.
        EXPECT_EQ(tail.dump(1), c.expectedCalls.dump(1));
    }
}

TEST(AnalyticsService, FunnelIsActiveFromStartUntilCompletedOrAbandonedAndCanBeReopened) {
    auto client = std::make_shared<RecordingAnalyticsClient>();
    AnalyticsService service(client, std::make_shared<ManualClock>());
    EXPECT_FALSE(service.isFunnelActive(QStringLiteral("auth")));
    service.startFunnel(QStringLiteral("auth"));
    EXPECT_TRUE(service.isFunnelActive(QStringLiteral("auth")));
    service.completeFunnel(QStringLiteral("auth"), {{"method", "google"}});
    EXPECT_FALSE(service.isFunnelActive(QStringLiteral("auth")));
    // No startFunnel call is needed after the completion: a step alone opens the funnel again.
    service.trackFunnelStep(QStringLiteral("auth"), QStringLiteral("google_signin_selected"));
    EXPECT_TRUE(service.isFunnelActive(QStringLiteral("auth")));
    service.abandonFunnel(QStringLiteral("auth"), QStringLiteral("signed_out"));
    EXPECT_FALSE(service.isFunnelActive(QStringLiteral("auth")));
}

} // namespace

} // namespace analytics_service_test
