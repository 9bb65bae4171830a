/*
 * Compares tracking rules by their criteria, to find a rule to overwrite, to tell which defaults
 * are overridden and to split rules by owner. Two forms of the same equality live here, a direct
 * comparison and a text key for set look-ups, and they must change together.
 */
#include "controllers/categories/custom_rules.h"

#include "services/tracking/categorization_engine.h"
#include "utils/uuid.h"

#include <algorithm>

namespace {

bool equalIgnoringCase(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b)
        return !a && !b;
    return a->toLower() == b->toLower();
}

} // namespace

// The title pattern keeps its case because case carries meaning in a regular expression: \d and \D
// are opposites.
bool sameCriteria(const RuleCriteria& a, const RuleCriteria& b) {
    return equalIgnoringCase(a.appName, b.appName) && equalIgnoringCase(a.urlDomain, b.urlDomain) &&
           a.windowTitleRegex == b.windowTitleRegex;
}

std::optional<TrackingRule> findSameRule(const std::vector<TrackingRule>& rules,
                                         const std::optional<QString>& userId, const RuleCriteria& criteria) {
    // Default rules have no user either, and two absent values compare equal, so without this
    // check a default could be returned as the user's own.
    if (!userId)
        return std::nullopt;
    for (const TrackingRule& rule : rules)
        if (rule.userId == userId && sameCriteria(RuleCriteria::of(rule), criteria))
            return rule;
    return std::nullopt;
}

QString reusedOrNewId(const std::optional<TrackingRule>& found) {
    // A rule found without an id counts as not found, and the write gets a new id.
    if (found && found->id)
        return *found->id;
    return Uuid::v4();
}

// The keys are a snapshot: after the own rules change, a new object must be built.
OverriddenRules::OverriddenRules(const std::vector<TrackingRule>& ownRules) {
    m_own.reserve(qsizetype(ownRules.size()));
    for (const TrackingRule& own : ownRules)
        m_own.insert(key(RuleCriteria::of(own)));
}

QString OverriddenRules::key(const RuleCriteria& criteria) {
    // Each part with its length, so no text can run into the next part; absent is not empty.
    const auto part = [](const std::optional<QString>& text) {
        // Application "ab" with domain "c" gives "2:ab1:c-", while "a" with "bc" gives "1:a2:bc-";
        // without the lengths both would read "abc-". Empty text gives "0:", apart from the "-" of
        // an absent one.
        return text ? QString::number(text->size()) + QLatin1Char(':') + *text : QStringLiteral("-");
    };
    const auto lower = [](const std::optional<QString>& text) {
        return text ? std::optional<QString>(text->toLower()) : std::nullopt;
    };
    return part(lower(criteria.appName)) + part(lower(criteria.urlDomain)) + part(criteria.windowTitleRegex);
}

RuleLists splitRules(const std::vector<TrackingRule>& rules, const std::optional<QString>& userId) {
    RuleLists lists;
    for (const TrackingRule& rule : rules) {
        if (!rule.userId)
            lists.defaults.push_back(rule);
        else if (userId && rule.userId == userId)
            lists.own.push_back(rule);
    }
    lists.own = CategorizationEngine::sortRules(std::move(lists.own));
    lists.defaults = CategorizationEngine::sortRules(std::move(lists.defaults));
    return lists;
}
