/*
 * Decides which category a window belongs to by testing its application name, domain and title
 * against two lists of rules. The constructor sorts each list by how specific its rules are and
 * prepares them once, with names lowercased and title patterns compiled, so a look-up only
 * compares. `resolve` and `hasMatchingRule` both extract the domain and go through `match`, one
 * taking the category and the other whether a rule applied. `resolveDomain` takes another path: it
 * reads the unsorted rules and looks at the domain criterion alone.
 */
#include "services/tracking/categorization_engine.h"

#include "services/tracking/single_criterion_rule.h"
#include "services/tracking/url_domain.h"

#include <algorithm>

namespace {

// The most backtracking steps one title match may take. Real title patterns need a few thousand;
// a catastrophic one stops here after about a millisecond and counts as no match.
const QString kMatchLimit = QStringLiteral("(*LIMIT_MATCH=1000000)");

} // namespace

// Criteria that are not set stay empty optionals, which `matches` skips. The title pattern keeps
// its case, since lowercasing would change escapes such as `\S` into `\s`.
CategorizationEngine::PreparedRule::PreparedRule(const TrackingRule& rule) : category(rule.category) {
    if (isSet(rule.appName))
        appName = rule.appName->toLower();
    if (isSet(rule.urlDomain))
        urlDomain = rule.urlDomain->toLower();
    if (isSet(rule.windowTitleRegex))
        title = titlePattern(*rule.windowTitleRegex);
}

// Every criterion the rule sets must hold. The name and domain are compared exactly, so the caller
// has to pass both in lower case; the title comes as it is.
bool CategorizationEngine::PreparedRule::matches(const QString& lowerAppName,
                                                 const std::optional<QString>& lowerDomain,
                                                 const QString& windowTitle) const {
    // Without this, a rule with no criteria would pass each check below and match every window.
    if (!appName && !urlDomain && !title)
        return false;
    if (appName && *appName != lowerAppName)
        return false;
    // A rule that asks for a domain cannot match a window that has none.
    if (urlDomain && (!lowerDomain || *urlDomain != *lowerDomain))
        return false;
    // An invalid pattern never matches; neither does one that exceeds its matching bound.
    if (title && (!title->isValid() || !title->match(windowTitle).hasMatch()))
        return false;
    return true;
}

// The sorted lists are built from the members, because the parameters have been moved from by
// then.
CategorizationEngine::CategorizationEngine(std::vector<TrackingRule> userRules,
                                           std::vector<TrackingRule> defaultRules, Category fallbackCategory)
    : m_userRules(std::move(userRules)), m_defaultRules(std::move(defaultRules)),
      m_fallback(std::make_shared<const Category>(std::move(fallbackCategory))),
      m_sortedUser(prepare(sortRules(m_userRules))), m_sortedDefault(prepare(sortRules(m_defaultRules))) {}

std::vector<CategorizationEngine::PreparedRule>
CategorizationEngine::prepare(const std::vector<TrackingRule>& rules) {
    std::vector<PreparedRule> prepared;
    prepared.reserve(rules.size());
    for (const TrackingRule& rule : rules)
        prepared.emplace_back(rule);
    return prepared;
}

int CategorizationEngine::rulePriority(const TrackingRule& rule) {
    // The weights rank an application name above domain and title together: name alone gives 4,
    // domain with title 2 + 1 = 3, all three 7.
    return (isSet(rule.appName) ? 4 : 0) + (isSet(rule.urlDomain) ? 2 : 0) +
           (isSet(rule.windowTitleRegex) ? 1 : 0);
}

std::vector<TrackingRule> CategorizationEngine::sortRules(std::vector<TrackingRule> rules) {
    // Stable, so rules of equal priority keep the order they were given in, and the earlier one
    // wins in `match`.
    std::stable_sort(rules.begin(), rules.end(), [](const TrackingRule& a, const TrackingRule& b) {
        return rulePriority(a) > rulePriority(b);
    });
    return rules;
}

QRegularExpression CategorizationEngine::titlePattern(const QString& pattern) {
    // The limit has to come first: PCRE accepts such a setting only at the very start of a
    // pattern.
    QRegularExpression expression(kMatchLimit + pattern, QRegularExpression::CaseInsensitiveOption);
    expression.optimize();
    return expression;
}

std::optional<QString> CategorizationEngine::lowerDomain(const QString& appName, const QString& windowTitle,
                                                         const std::optional<QString>& url) {
    auto domain = extractUrlDomain(appName, windowTitle, url);
    if (domain)
        *domain = domain->toLower();
    return domain;
}

std::shared_ptr<const Category> CategorizationEngine::resolve(const QString& appName,
                                                              const QString& windowTitle,
                                                              const std::optional<QString>& url) const {
    return match(appName, windowTitle, lowerDomain(appName, windowTitle, url)).category;
}

// Takes a domain that is already extracted, in any case, or none.
CategorizationEngine::Match CategorizationEngine::match(const QString& appName, const QString& windowTitle,
                                                        const std::optional<QString>& domain) const {
    const std::optional<QString> lower = domain ? std::optional(domain->toLower()) : std::nullopt;
    const QString app = appName.toLower();
    bool anyRule = false;
    // User rules always win over default rules, whatever their priorities. The first matching rule
    // with a category decides; one without only counts as a match.
    for (const auto* rules : {&m_sortedUser, &m_sortedDefault})
        for (const PreparedRule& rule : *rules)
            if (rule.matches(app, lower, windowTitle)) {
                if (rule.category)
                    return {rule.category, true};
                anyRule = true;
            }
    // Reached when no matching rule had a category. If one without a category matched, the result
    // is the fallback with `anyRule` true, so `hasMatchingRule` says yes although `resolve` gives
    // the fallback.
    return {m_fallback, anyRule};
}

bool CategorizationEngine::hasMatchingRule(const QString& appName, const QString& windowTitle,
                                           const std::optional<QString>& url) const {
    return match(appName, windowTitle, lowerDomain(appName, windowTitle, url)).anyRule;
}

// Goes through the rules in the order they were given, user rules first, and passes over those
// without a category or a domain.
std::shared_ptr<const Category> CategorizationEngine::resolveDomain(const QString& domain) const {
    for (const auto* rules : {&m_userRules, &m_defaultRules})
        for (const TrackingRule& rule : *rules)
            if (rule.category && isSet(rule.urlDomain) &&
                isSingleCriterionMatch(rule, RuleField::urlDomain, domain))
                return rule.category;
    return m_fallback;
}
