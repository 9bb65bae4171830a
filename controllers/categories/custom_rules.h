#pragma once

#include "models/tracking_rule.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The criteria of a rule as the rule form and the override dialog give them.
struct RuleCriteria {
    std::optional<QString> appName;
    std::optional<QString> urlDomain;
    std::optional<QString> windowTitleRegex;

    static RuleCriteria of(const TrackingRule& rule) {
        return {rule.appName, rule.urlDomain, rule.windowTitleRegex};
    }
};

// Whether two sets of criteria are the same as stored: application and domain equal ignoring case,
// the title pattern exactly equal; an absent value equals only an absent value (not an empty text).
bool sameCriteria(const RuleCriteria& a, const RuleCriteria& b);

// The first of the user's rules with these criteria; none without a user.
std::optional<TrackingRule> findSameRule(const std::vector<TrackingRule>& rules,
                                         const std::optional<QString>& userId, const RuleCriteria& criteria);

// The id of the rule found, so that a write replaces it; else a new random one.
QString reusedOrNewId(const std::optional<TrackingRule>& found);

// Which default rules the user's own rules override (one of them has exactly a default's criteria): the
// own rules' criteria are read once, so a list of a thousand defaults costs a look-up per rule, not a
// comparison with every own rule.
class OverriddenRules {
  public:
    explicit OverriddenRules(const std::vector<TrackingRule>& ownRules);
    bool overrides(const TrackingRule& defaultRule) const { return m_own.contains(key(RuleCriteria::of(defaultRule))); }

  private:
    // Equal for criteria `sameCriteria` takes as the same.
    static QString key(const RuleCriteria& criteria);
    QSet<QString> m_own;
};

// The rules tab's two lists, each by priority, highest first (equal priorities keep their stored order).
// Own rules are the signed-in user's (none while signed out); default rules have no user; rules of other
// users are in neither.
struct RuleLists {
    std::vector<TrackingRule> own;
    std::vector<TrackingRule> defaults;
};
RuleLists splitRules(const std::vector<TrackingRule>& rules, const std::optional<QString>& userId);
