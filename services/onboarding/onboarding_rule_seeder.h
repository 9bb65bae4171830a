#pragma once

#include "models/category.h"
#include "models/tracking_rule.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class AppRepository;

// The starting set of personal classification rules that the onboarding gives a new user
// for the role chosen in the wizard: each maps one application or one web domain to one of
// the user's categories, looked up by name.
class OnboardingRuleSeeder {
  public:
    struct SeedRule {
        enum class Criterion { application, domain };
        Criterion criterion;
        QString value;
        QString categoryName;
    };

    // The category names looked up, in this order, whatever the role.
    static const QStringList& categoryNames();
    // The rule set of a role; any role without a set of its own (including "other") gets the
    // general set.
    static const std::vector<SeedRule>& rulesFor(const QString& role);
    // Miscellaneous, built in memory and never stored.
    static Category fallbackCategory();
    // The first category named `name` ignoring case; else the first one named
    // "miscellaneous"; else the fallback.
    static Category findCat(const std::vector<Category>& categories, const QString& name);
    // The role's rules for `userId`, each with a fresh random id, in table order.
    static std::vector<TrackingRule> buildRules(const std::vector<Category>& categories,
                                                const QString& userId, const QString& role);

    // `seeded` without the rules whose application or domain (ignoring case) one of `existing`
    // already names.
    static std::vector<TrackingRule> withoutCoveredRules(std::vector<TrackingRule> seeded,
                                                         const std::vector<TrackingRule>& existing);

    // Reads the local categories and writes the role's rules that the user's stored rules do not
    // already cover, one at a time. Never fails: the
    // first failure ends the seeding (the rules written so far stay) and is logged.
    static QCoro::Task<void> seedCategoryRules(std::shared_ptr<AppRepository> repository, QString userId,
                                               QString role);
};
