#include "services/tracking/remote_rule_lookup.h"

#include "models/categorization_request.h"
#include "tracker_fixture.h"

#include <gtest/gtest.h>

namespace remote_rule_lookup_test {

using namespace tracker_fixture;

TEST(RemoteRuleLookup, RulePollFindsTheRuleOnItsLastAttempt) {
    Tracker t;
    LogLines log;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Figma"), QStringLiteral("Board"));
    t.start();
    // No rule here or in the cloud: a request was filed, holding the application name only.
    const auto requests = t.repository.localStore().get<CategorizationRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, Uuid::v5(QStringLiteral("quarn:categorization_request:figma::")));
    EXPECT_FALSE(requests[0].urlDomain);
    EXPECT_FALSE(requests[0].windowTitle);

    t.advance(22 * 5);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("(attempt 22)")), 1);
    t.addRule(t.addCategory(5, QStringLiteral("Design")), QStringLiteral("Figma"));
    t.advance(5);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(t.sessions()[0].categoryId, 5); // re-classified
    t.advance(300);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("Polling for new rule")), 23);
    EXPECT_EQ(t.clock.activeTimerCount(), 1); // the window poll only
}

TEST(RemoteRuleLookup, RulePollGivesUpAfter23Attempts) {
    Tracker t;
    LogLines log;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Google Chrome"), QStringLiteral("Repo"),
                 QStringLiteral("https://GitHub.com/a"));
    t.start();
    const auto requests = t.repository.localStore().get<CategorizationRequest>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id,
              Uuid::v5(QStringLiteral("quarn:categorization_request:google chrome:github.com:repo")));
    EXPECT_EQ(requests[0].windowTitle, QStringLiteral("Repo"));

    t.advance(24 * 5);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("Polling for new rule")), 23);
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
    // A rule that arrives later is not looked for again for this window.
    t.addRule(t.addCategory(6, QStringLiteral("Code hosting")), QStringLiteral("Google Chrome"));
    t.advance(60);
    EXPECT_EQ(updates, 0);
}

TEST(RemoteRuleLookup, RuleFoundByTheFirstLookUpRebuildsTheEngineWithoutARefresh) {
    Tracker t;
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("Code"), QStringLiteral("a.cpp"));
    t.start();
    // A rule that reached the store after the engine was built.
    t.addRule(t.addCategory(5, QStringLiteral("Design")), QStringLiteral("Figma"));
    t.probe.show(QStringLiteral("Figma"), QStringLiteral("Board"));
    t.advance(5);
    EXPECT_EQ(t.sessions()[1].categoryId, 5);
    EXPECT_TRUE(t.service.engine()->hasMatchingRule(QStringLiteral("Figma"), QString(), std::nullopt));
    EXPECT_EQ(updates, 0);
}

TEST(RemoteRuleLookup, AtMostAFewRulePollsRunAtOnceTheOthersWait) {
    Tracker t;
    LogLines log;
    t.probe.show(QStringLiteral("App 0"), QStringLiteral("x"));
    t.start();
    for (int i = 1; i < 5; ++i) {
        t.probe.show(QStringLiteral("App %1").arg(i), QStringLiteral("x"));
        t.advance(5);
        EXPECT_LE(t.clock.activeTimerCount(), 1 + RemoteRuleLookup::kMaxRunningRulePolls);
    }
    t.advance(3 * 24 * 5);
    EXPECT_EQ(log.count(AppLogger::Level::debug, QStringLiteral("(attempt 23)")), 5); // none was lost
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
}

} // namespace remote_rule_lookup_test
