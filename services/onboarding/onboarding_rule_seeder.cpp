#include "services/onboarding/onboarding_rule_seeder.h"

#include "platform/log/app_logger.h"
#include "services/repository/app_repository.h"
#include "utils/uuid.h"

#include <QSet>

#include <map>

namespace {

using Criterion = OnboardingRuleSeeder::SeedRule::Criterion;

OnboardingRuleSeeder::SeedRule app(const char* name, const char* category) {
    return {Criterion::application, QString::fromUtf8(name), QString::fromUtf8(category)};
}

OnboardingRuleSeeder::SeedRule domain(const char* host, const char* category) {
    return {Criterion::domain, QString::fromUtf8(host), QString::fromUtf8(category)};
}

const std::vector<OnboardingRuleSeeder::SeedRule>& generalRules() {
    static const std::vector<OnboardingRuleSeeder::SeedRule> rules = {
        app("Slack", "Communication"), app("Microsoft Teams", "Communication"), app("Zoom", "Meetings"),
        domain("gmail.com", "Communication"), domain("notion.so", "Learning")};
    return rules;
}

const std::map<QString, std::vector<OnboardingRuleSeeder::SeedRule>>& roleRules() {
    static const std::map<QString, std::vector<OnboardingRuleSeeder::SeedRule>> rules = {
        {QStringLiteral("developer"),
         {app("Xcode", "Coding"), app("Visual Studio Code", "Coding"), app("Android Studio", "Coding"),
          app("IntelliJ IDEA", "Coding"), app("Terminal", "Coding"), app("iTerm2", "Coding"),
          domain("github.com", "Coding"), domain("stackoverflow.com", "Coding")}},
        {QStringLiteral("designer"),
         {app("Figma", "Design"), app("Adobe Photoshop", "Design"), app("Adobe Illustrator", "Design"),
          app("Sketch", "Design"), app("Canva", "Design"), domain("figma.com", "Design"),
          domain("dribbble.com", "Design"), domain("behance.net", "Design")}},
        {QStringLiteral("product_manager"),
         {app("Jira", "Planning"), app("Linear", "Planning"), app("Slack", "Communication"),
          app("Notion", "Learning"), app("Asana", "Planning"), domain("linear.app", "Planning"),
          domain("jira.com", "Planning"), domain("notion.so", "Learning")}},
        {QStringLiteral("writer"),
         {app("Notion", "Writing"), app("Microsoft Word", "Writing"), app("Google Docs", "Writing"),
          app("Pages", "Writing"), domain("notion.so", "Writing"), domain("docs.google.com", "Writing"),
          domain("medium.com", "Writing")}},
    };
    return rules;
}

} // namespace

const QStringList& OnboardingRuleSeeder::categoryNames() {
    static const QStringList names = {QStringLiteral("Coding"),   QStringLiteral("Design"),
                                      QStringLiteral("Writing"),  QStringLiteral("Learning"),
                                      QStringLiteral("Meetings"), QStringLiteral("Communication"),
                                      QStringLiteral("Planning")};
    return names;
}

const std::vector<OnboardingRuleSeeder::SeedRule>& OnboardingRuleSeeder::rulesFor(const QString& role) {
    const auto& sets = roleRules();
    const auto it = sets.find(role);
    return it != sets.end() ? it->second : generalRules();
}

Category OnboardingRuleSeeder::fallbackCategory() {
    return builtInMiscellaneous();
}

Category OnboardingRuleSeeder::findCat(const std::vector<Category>& categories, const QString& name) {
    const QString wanted = name.toLower();
    for (const Category& category : categories)
        if (category.displayName.toLower() == wanted)
            return category;
    if (const Category* miscellaneous = findMiscellaneous(categories))
        return *miscellaneous;
    return fallbackCategory();
}

std::vector<TrackingRule> OnboardingRuleSeeder::buildRules(const std::vector<Category>& categories,
                                                           const QString& userId, const QString& role) {
    // Every name is looked up, whatever the role needs.
    std::map<QString, std::shared_ptr<const Category>> found;
    for (const QString& name : categoryNames())
        found[name] = std::make_shared<const Category>(findCat(categories, name));

    std::vector<TrackingRule> rules;
    for (const SeedRule& seed : rulesFor(role)) {
        TrackingRule::Params params;
        params.id = Uuid::v4();
        params.userId = userId;
        params.category = found.at(seed.categoryName);
        if (seed.criterion == SeedRule::Criterion::application)
            params.appName = seed.value;
        else
            params.urlDomain = seed.value;
        rules.emplace_back(std::move(params));
    }
    return rules;
}

std::vector<TrackingRule> OnboardingRuleSeeder::withoutCoveredRules(std::vector<TrackingRule> seeded,
                                                                   const std::vector<TrackingRule>& existing) {
    // Rules match application names and domains ignoring case.
    QSet<QString> apps;
    QSet<QString> domains;
    for (const TrackingRule& rule : existing) {
        if (rule.appName && !rule.appName->isEmpty())
            apps.insert(rule.appName->toLower());
        if (rule.urlDomain && !rule.urlDomain->isEmpty())
            domains.insert(rule.urlDomain->toLower());
    }
    std::erase_if(seeded, [&](const TrackingRule& rule) {
        return (rule.appName && apps.contains(rule.appName->toLower())) ||
               (rule.urlDomain && domains.contains(rule.urlDomain->toLower()));
    });
    return seeded;
}

QCoro::Task<void> OnboardingRuleSeeder::seedCategoryRules(std::shared_ptr<AppRepository> repository,
                                                          QString userId, QString role) {
    const QString tag = QStringLiteral("OnboardingView");
    const QString failed = QStringLiteral("Error seeding rules");
    try {
        if (!repository)
            throw AppRepositoryNotConfigured();
        // Built beforehand: a temporary argument inside a co_await is not safe with every compiler.
        LocalQuery everything;
        // A new account reaches here before any screen has pulled the shared categories: the
        // cloud is asked when the local store holds none, so the rules name real categories.
        const std::vector<Category> categories =
            co_await repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist, std::move(everything));
        LocalQuery usersRules = LocalQuery::whereEquals(QStringLiteral("userId"), userId);
        const std::vector<TrackingRule> existing =
            co_await repository->get<TrackingRule>(ReadPolicy::localOnly, std::move(usersRules));
        // A second onboarding (after the preferences were lost) must not stack a second set on the
        // first, nor override a rule the user made for the same application or domain.
        const std::vector<TrackingRule> rules = withoutCoveredRules(buildRules(categories, userId, role), existing);
        for (const TrackingRule& rule : rules)
            co_await repository->upsert(rule);
    } catch (...) {
        AppLogger::warning(tag, failed, ErrorInfo::fromCurrentException());
    }
}
