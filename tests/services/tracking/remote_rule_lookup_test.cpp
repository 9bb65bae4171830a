#include "services/tracking/remote_rule_lookup.h"

#include "models/categorization_request.h"
#include "tracker_fixture.h"

#include <gtest/gtest.h>

namespace remote_rule_lookup_test {

using namespace tracker_fixture;

TEST(RemoteRuleLookup, RulePollFindsTheRuleOnItsLastAttempt) {
    Tracker t;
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
    EXPECT_EQ(t.clock.activeTimerCount(), 2); // the window poll and the rule poll, 22 attempts made
    t.addRule(t.addCategory(5, QStringLiteral("Design")), QStringLiteral("Figma"));
    t.advance(5);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(t.sessions()[0].categoryId, 5); // re-classified
    EXPECT_EQ(t.clock.activeTimerCount(), 1); // the window poll only
    t.advance(300);
    EXPECT_EQ(updates, 1);
}

TEST(RemoteRuleLookup, RulePollGivesUpAfter23Attempts) {
    Tracker t;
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

    // 23 attempts find nothing; a rule that arrives after the last one is not looked for again for this
    // window.
    t.advance(23 * 5);
    t.addRule(t.addCategory(6, QStringLiteral("Code hosting")), QStringLiteral("Google Chrome"));
    t.advance(5);
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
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
    int updates = 0;
    t.service.onRulesUpdated = [&] { ++updates; };
    t.probe.show(QStringLiteral("App 0"), QStringLiteral("x"));
    t.start();
    for (int i = 1; i < 5; ++i) {
        t.probe.show(QStringLiteral("App %1").arg(i), QStringLiteral("x"));
        t.advance(5);
        EXPECT_LE(t.clock.activeTimerCount(), 1 + RemoteRuleLookup::kMaxRunningRulePolls);
    }
    // The first three have given up; the two that waited poll in their places, and find their rules.
    t.advance(24 * 5);
    EXPECT_EQ(t.clock.activeTimerCount(), 1 + 2);
    const Category tools = t.addCategory(5, QStringLiteral("Tools"));
    t.addRule(tools, QStringLiteral("App 3"));
    t.addRule(tools, QStringLiteral("App 4"));
    t.advance(5);
    EXPECT_EQ(updates, 2); // none was lost
    EXPECT_EQ(t.clock.activeTimerCount(), 1);
}

} // namespace remote_rule_lookup_test
