#pragma once

#include "models/category.h"
#include "models/tracking_rule.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The one criterion of a quick classification of an application or a web site.
enum class RuleField { appName, urlDomain };

// "RuleField.appName", "RuleField.urlDomain".
QString toString(RuleField field);

// Whether the rule sets `field` equal to `value` ignoring letter case, and neither the other field nor
// a title pattern (absent or empty).
bool isSingleCriterionMatch(const TrackingRule& rule, RuleField field, const QString& value);

// The user's first rule in `rules` that sets only `field`, equal to `value` ignoring letter case.
// None without a user: default rules never count.
std::optional<TrackingRule> findSingleCriterionRule(RuleField field, const std::vector<TrackingRule>& rules,
                                                    const std::optional<QString>& userId,
                                                    const QString& value);
bool isSingleCriterionOverridden(RuleField field, const std::vector<TrackingRule>& rules,
                                 const std::optional<QString>& userId, const QString& value);
// A rule with only `field` set to `value`; a new random id when none is given (an existing rule's
// id replaces that rule).
TrackingRule buildSingleCriterionRule(std::shared_ptr<const Category> category,
                                      const std::optional<QString>& id, RuleField field,
                                      const std::optional<QString>& userId, const QString& value);
