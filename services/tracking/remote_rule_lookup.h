#pragma once

#include "models/tracking_rule.h"
#include "models/window_info.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppRepository;
class Clock;
class TimerFactory;
class TimerHandle;

// The cloud's answer for a window no local rule classifies: looks for its rule there (each application
// and domain once, again only after a failed look-up), else files a categorization request and polls
// every 5 s for the rule the backend adds, at most a few polls at once (the others wait their turn).
class RemoteRuleLookup : public QObject {
  public:
    static constexpr int kMaxRulePollAttempts = 23;
    static constexpr int kMaxRunningRulePolls = 3;

    struct Dependencies {
        AppRepository& repository;
        Clock& clock;
        TimerFactory& timers;
        // Whether polls go on: tracking runs for a signed-in user.
        std::function<bool()> tracking;
        // A rule was found (`byPoll`: by a poll after a request): the tracker takes it into its rules.
        std::function<QCoro::Task<void>(TrackingRule rule, bool byPoll)> ruleFound;
    };

    explicit RemoteRuleLookup(Dependencies dependencies);
    ~RemoteRuleLookup() override;

    // Looks for the window's rule in the cloud, unless its application and domain were looked for already.
    void lookFor(const WindowInfo& window, const std::optional<QString>& domain);
    // Ends every poll for good; nothing is looked for any more.
    void dispose();

  private:
    struct RulePoll;

    QCoro::Task<void> checkRuleRemotely(WindowInfo window, std::optional<QString> domain, QString key);
    QCoro::Task<std::optional<TrackingRule>> findRuleRemote(QString appName, std::optional<QString> domain);
    QCoro::Task<void> queueCategorizationRequest(WindowInfo window);
    void pollForNewRule(const QString& appName, const std::optional<QString>& domain);
    void startWaitingRulePolls();
    QCoro::Task<void> rulePollTick(std::weak_ptr<RulePoll> poll);
    void cancelRulePoll(const std::shared_ptr<RulePoll>& poll);

    Dependencies m_deps;
    bool m_disposed = false;
    QSet<QString> m_checkedKeys;
    std::vector<std::shared_ptr<RulePoll>> m_rulePollTimers;
    std::deque<std::shared_ptr<RulePoll>> m_waitingRulePolls; // filed while the running ones were many
};
