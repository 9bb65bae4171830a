#include "services/tracking/single_criterion_rule.h"

#include "services/tracking/categorization_engine.h"
#include "utils/uuid.h"

bool isSingleCriterionMatch(const TrackingRule& rule, RuleField field, const QString& value) {
    const auto& own = field == RuleField::appName ? rule.appName : rule.urlDomain;
    const auto& other = field == RuleField::appName ? rule.urlDomain : rule.appName;
    return own && own->toLower() == value.toLower() && !CategorizationEngine::isSet(rule.windowTitleRegex) &&
           !CategorizationEngine::isSet(other);
}

QString toString(RuleField field) {
    return field == RuleField::appName ? QStringLiteral("RuleField.appName")
                                       : QStringLiteral("RuleField.urlDomain");
}

std::optional<TrackingRule> findSingleCriterionRule(RuleField field, const std::vector<TrackingRule>& rules,
                                                    const std::optional<QString>& userId,
                                                    const QString& value) {
    if (!userId)
        return std::nullopt;
    for (const TrackingRule& rule : rules)
        if (rule.userId == userId && isSingleCriterionMatch(rule, field, value))
            return rule;
    return std::nullopt;
}

bool isSingleCriterionOverridden(RuleField field, const std::vector<TrackingRule>& rules,
                                 const std::optional<QString>& userId, const QString& value) {
    return findSingleCriterionRule(field, rules, userId, value).has_value();
}

TrackingRule buildSingleCriterionRule(std::shared_ptr<const Category> category,
                                      const std::optional<QString>& id, RuleField field,
                                      const std::optional<QString>& userId, const QString& value) {
    return TrackingRule({.id = id ? *id : Uuid::v4(),
                         .userId = userId,
                         .appName = field == RuleField::appName ? std::optional(value) : std::nullopt,
                         .urlDomain = field == RuleField::urlDomain ? std::optional(value) : std::nullopt,
                         .category = std::move(category)});
}
