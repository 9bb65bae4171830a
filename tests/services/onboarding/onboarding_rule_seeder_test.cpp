/*
 * Checks which tracking rules a new user gets for a chosen role and how they reach the database.
 * `buildRules` turns a role and a list of categories into an ordered list of rules, with `findCat`
 * resolving category names and falling back to Miscellaneous. `seedCategoryRules` does this with
 * the repository's categories, leaves out applications and domains the user already has a rule
 * for, and writes the rest one after another. The database tests run on a real repository in a
 * temporary directory, and rules are compared as strings in order.
 */
#include "services/onboarding/onboarding_rule_seeder.h"

#include "fakes/await_task.h"
#include "fakes/cloud_stack.h"
#include "fakes/log_capture.h"
#include "fakes/qstring_printer.h"
#include "services/repository/app_repository.h"
#include "services/repository/data_preferences.h"
#include "services/repository/repository_remote.h"
#include "utils/uuid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace onboarding_rule_seeder_test {

namespace {

Category category(qint64 id, const char* name) {
    Category c;
    c.id = id;
    c.userId = QStringLiteral("user-1");
    c.displayName = QString::fromUtf8(name);
    c.colorHex = QStringLiteral("#123456");
    return c;
}

// "app:Xcode→Coding" / "domain:github.com→Coding", with the rule's category id.
QString describe(const TrackingRule& rule) {
    // The application name takes precedence over the domain. The category object is dereferenced
    // below, so the rule must have been built or read back with one; a missing category id shows
    // as -1.
    const QString criterion = rule.appName ? QStringLiteral("app:") + *rule.appName
                                           : QStringLiteral("domain:") + rule.urlDomain.value_or("?");
    return QStringLiteral("%1>%2#%3")
        .arg(criterion, rule.category->displayName)
        .arg(rule.categoryId.value_or(-1));
}

class OnboardingRuleSeederTest : public ::testing::Test {
  protected:
    // Declared before the repository, which needs its path. Members are destroyed in reverse
    // order, so the repository is gone before the directory is deleted.
    QTemporaryDir dir;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(dir.path());

    void store(const std::vector<Category>& categories) {
        for (const Category& c : categories)
            awaitTask(repository->upsert(c));
    }
    std::vector<TrackingRule> storedRules() {
        // Reads the local database alone, so the result is what seeding wrote there.
        return awaitTask(repository->get<TrackingRule>(ReadPolicy::localOnly));
    }
    void seed(const QString& role, const QString& userId = QStringLiteral("user-1")) {
        awaitTask(OnboardingRuleSeeder::seedCategoryRules(repository, userId, role));
    }
};

TEST_F(OnboardingRuleSeederTest, EachRoleGetsItsOwnSetAndUnknownRolesTheGeneralOne) {
    // Every name the rule sets use is in this list, so the fallback plays no part here. The
    // distinct ids show that a rule carries the id belonging to its name.
    const std::vector<Category> all = {category(1, "Coding"),   category(2, "Design"),
                                       category(3, "Writing"),  category(4, "Learning"),
                                       category(5, "Meetings"), category(6, "Communication"),
                                       category(7, "Planning"), category(9, "Miscellaneous")};
    struct Case {
        const char* role;
        QStringList rules;
    };
    // Applications come first, then domains. The order matters beyond this test, because a failed
    // write keeps the rules before it. The same application can map differently by role: Notion is
    // Learning for a product manager and Writing for a writer.
    const std::vector<Case> cases = {
        {"developer",
         {"app:Xcode>Coding#1", "app:Visual Studio Code>Coding#1", "app:Android Studio>Coding#1",
          "app:IntelliJ IDEA>Coding#1", "app:Terminal>Coding#1", "app:iTerm2>Coding#1",
          "domain:github.com>Coding#1", "domain:stackoverflow.com>Coding#1"}},
        {"designer",
         {"app:Figma>Design#2", "app:Adobe Photoshop>Design#2", "app:Adobe Illustrator>Design#2",
          "app:Sketch>Design#2", "app:Canva>Design#2", "domain:figma.com>Design#2",
          "domain:dribbble.com>Design#2", "domain:behance.net>Design#2"}},
        {"product_manager",
         {"app:Jira>Planning#7", "app:Linear>Planning#7", "app:Slack>Communication#6",
          "app:Notion>Learning#4", "app:Asana>Planning#7", "domain:linear.app>Planning#7",
          "domain:jira.com>Planning#7", "domain:notion.so>Learning#4"}},
        {"writer",
         {"app:Notion>Writing#3", "app:Microsoft Word>Writing#3", "app:Google Docs>Writing#3",
          "app:Pages>Writing#3", "domain:notion.so>Writing#3", "domain:docs.google.com>Writing#3",
          "domain:medium.com>Writing#3"}},
    };
    const QStringList general = {"app:Slack>Communication#6", "app:Microsoft Teams>Communication#6",
                                 "app:Zoom>Meetings#5", "domain:gmail.com>Communication#6",
                                 "domain:notion.so>Learning#4"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        QStringList built;
        for (const TrackingRule& rule : OnboardingRuleSeeder::buildRules(all, QStringLiteral("u"), c.role))
            built << describe(rule);
        EXPECT_EQ(built, c.rules);
    }
    // Roles are matched with their exact case, unlike category names: "Developer" gets the general
    // set, just like an empty or unknown role.
    for (const char* role : {"other", "", "Developer", "student"}) {
        SCOPED_TRACE(role);
        QStringList built;
        for (const TrackingRule& rule : OnboardingRuleSeeder::buildRules(all, QStringLiteral("u"), role))
            built << describe(rule);
        EXPECT_EQ(built, general);
    }
}

TEST_F(OnboardingRuleSeederTest, FindCatMatchesIgnoringCaseThenFallsBackToMiscellaneous) {
    const Category fallback = OnboardingRuleSeeder::fallbackCategory();
    EXPECT_EQ(fallback.id, 9);
    // The fallback belongs to no user, so it can be attached to anybody's rules.
    EXPECT_FALSE(fallback.userId);
    EXPECT_EQ(fallback.displayName, QStringLiteral("Miscellaneous"));
    EXPECT_EQ(fallback.colorHex, QStringLiteral("#8395a7"));
    EXPECT_TRUE(fallback.enableIdleDetection);
    EXPECT_FALSE(fallback.isFocusCategory || fallback.isWorkCategory || fallback.isDistractionCategory);

    // "coding" and "CODING" both match "Coding", and the earlier one in the list is taken. For the
    // missing "Planning" the stored Miscellaneous, 24, is used. "misc" is no match, since the
    // whole name has to agree, so a list holding nothing else gives the built-in category with id
    // 9.
    const std::vector<Category> cats = {category(21, "coding"), category(22, "CODING"), category(23, "misc"),
                                        category(24, "MISCELLANEOUS")};
    EXPECT_EQ(OnboardingRuleSeeder::findCat(cats, QStringLiteral("Coding")).id, 21); // first read wins
    EXPECT_EQ(OnboardingRuleSeeder::findCat(cats, QStringLiteral("Planning")).id, 24);
    EXPECT_EQ(OnboardingRuleSeeder::findCat({category(23, "misc")}, QStringLiteral("Planning")).id, 9);
}

TEST_F(OnboardingRuleSeederTest, SeedsTheStoredCategoriesOrTheFallbackForTheUser) {
    // Planning is missing, Miscellaneous is stored: the product manager's planning rules carry it.
    store({category(4, "Learning"), category(6, "Communication"), category(31, "Miscellaneous")});
    seed(QStringLiteral("product_manager"));
    const std::vector<TrackingRule> rules = storedRules();
    ASSERT_EQ(rules.size(), 8u);
    QStringList stored;
    for (const TrackingRule& rule : rules) {
        stored << describe(rule);
        EXPECT_EQ(rule.userId, QStringLiteral("user-1"));
        EXPECT_FALSE(rule.windowTitleRegex);
        // For two booleans `!=` is an exclusive or: a rule has an application or a domain, never
        // both and never neither.
        EXPECT_TRUE(rule.appName.has_value() != rule.urlDomain.has_value());
    }
    // Five of the eight rules ask for Planning and carry 31. The rules are read back in the order
    // they were built.
    EXPECT_EQ(stored, (QStringList{"app:Jira>Miscellaneous#31", "app:Linear>Miscellaneous#31",
                                   "app:Slack>Communication#6", "app:Notion>Learning#4",
                                   "app:Asana>Miscellaneous#31", "domain:linear.app>Miscellaneous#31",
                                   "domain:jira.com>Miscellaneous#31", "domain:notion.so>Learning#4"}));
}

TEST_F(OnboardingRuleSeederTest, WithoutCategoriesEveryRuleCarriesTheFallback) {
    seed(QStringLiteral("developer"));
    const std::vector<TrackingRule> rules = storedRules();
    ASSERT_EQ(rules.size(), 8u);
    for (const TrackingRule& rule : rules) {
        // No category was stored beforehand, yet the rules read back with a complete category
        // object, not just an id.
        EXPECT_EQ(rule.categoryId, 9);
        EXPECT_EQ(rule.category->displayName, QStringLiteral("Miscellaneous"));
    }
}

TEST_F(OnboardingRuleSeederTest, ANewAccountWithNothingStoredSeedsTheCloudsCategories) {
    const DataStoragePreference saved = DataPreferences::current();
    DataPreferences::setCurrent(DataStoragePreference::cloudSync);
    CloudStack stack;
    const CloudSession session = stack.signIn();
    // A second repository with its own subdirectory and a remote side. Its local database starts
    // empty, so categories can come only from the cloud or the fallback.
    auto cloudRepository = std::make_shared<AppRepository>(
        dir.filePath(QStringLiteral("cloud")), std::make_unique<RepositoryRemote>(stack.cloud, stack.queue));
    // The rows are put straight into the fake backend's table, past the repository, so nothing of
    // them is stored locally before seeding. A null `user_id` makes them belong to no particular
    // user.
    nlohmann::ordered_json& shared = stack.backend.tables().rows(QStringLiteral("categories"));
    for (const auto& [id, name] : {std::pair{1, "Coding"}, std::pair{9, "Miscellaneous"}})
        shared.push_back({{"id", id}, {"user_id", nullptr}, {"display_name", name}, {"color_hex", "#10ac84"},
                          {"is_focus_category", true}, {"is_work_category", true},
                          {"enable_idle_detection", true}, {"is_distraction_category", false}});

    awaitTask(OnboardingRuleSeeder::seedCategoryRules(cloudRepository, session.user.id, QStringLiteral("developer")));
    const auto rules = awaitTask(cloudRepository->get<TrackingRule>(ReadPolicy::localOnly));
    ASSERT_EQ(rules.size(), 8u);
    // Every developer rule asks for Coding. Had the cloud's categories not been fetched, the part
    // after ">" would be "Miscellaneous#9".
    for (const TrackingRule& rule : rules)
        EXPECT_EQ(describe(rule).section(QLatin1Char('>'), 1), QStringLiteral("Coding#1"));
    DataPreferences::setCurrent(saved);
}

TEST_F(OnboardingRuleSeederTest, AWriteFailingAtTheFourthRuleLeavesThreeAndIsLogged) {
    // Created before seeding so that the warning written during it is caught.
    LogCapture log;
    // The trigger counts the rows present before each insert. The first three inserts see 0, 1 and
    // 2 and pass; the fourth sees 3 and is aborted.
    repository->database().execute(QStringLiteral("CREATE TRIGGER fail_fourth BEFORE INSERT ON TrackingRule "
                                                  "WHEN (SELECT COUNT(*) FROM TrackingRule) >= 3 "
                                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    seed(QStringLiteral("designer")); // completes: the failure is not passed on
    const std::vector<TrackingRule> rules = storedRules();
    // Rules are not written as one transaction, so the three already stored stay. They are the
    // first three of the designer's list, which ends here with Adobe Illustrator.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[2].appName, QStringLiteral("Adobe Illustrator"));
    EXPECT_TRUE(
        log.contains(AppLogger::Level::warning, QStringLiteral("[OnboardingView] Error seeding rules")));
}

TEST_F(OnboardingRuleSeederTest, WithoutARepositoryNothingIsWrittenAndTheFailureIsLogged) {
    LogCapture log;
    // A null repository does not throw to the caller: the task completes and the failure ends up
    // in the log, as with a failed write.
    awaitTask(
        OnboardingRuleSeeder::seedCategoryRules(nullptr, QStringLiteral("user-1"), QStringLiteral("writer")));
    EXPECT_TRUE(
        log.contains(AppLogger::Level::warning, QStringLiteral("[OnboardingView] Error seeding rules")));
}

TEST_F(OnboardingRuleSeederTest, ASecondRunAddsNoRuleForAnApplicationOrDomainTheUserHasARuleFor) {
    seed(QStringLiteral("developer"));
    // The second run finds all eight applications and domains covered by the first and writes
    // nothing.
    seed(QStringLiteral("developer"));
    EXPECT_EQ(storedRules().size(), 8u);

    // The user's own rules, written in another case, cover theirs; another user's rule covers nothing.
    const auto stored = std::make_shared<const Category>(awaitTask(repository->upsert(category(40, "Chat"))));
    // Builds a rule in category 40, which no seeded rule uses, so the user's own rules can be told
    // from seeded ones below. A fresh id each time makes each upsert a new row.
    const auto rule = [&stored](const char* user, std::optional<QString> app, std::optional<QString> domain) {
        TrackingRule::Params params;
        params.category = stored;
        params.id = Uuid::v4();
        params.userId = QString::fromUtf8(user);
        params.appName = std::move(app);
        params.urlDomain = std::move(domain);
        return TrackingRule(std::move(params));
    };
    awaitTask(repository->upsert(rule("user-2", QStringLiteral("SLACK"), std::nullopt)));
    awaitTask(repository->upsert(rule("user-2", std::nullopt, QStringLiteral("Notion.so"))));
    awaitTask(repository->upsert(rule("user-1", QStringLiteral("Zoom"), std::nullopt)));
    // The general set has five rules. "SLACK" covers Slack and "Notion.so" covers notion.so
    // regardless of case. Zoom is still added, because the existing Zoom rule belongs to user-1.
    seed(QStringLiteral("other"), QStringLiteral("user-2"));
    QStringList seeded;
    for (const TrackingRule& r : storedRules())
        if (r.userId == QStringLiteral("user-2") && r.categoryId != 40)
            seeded << describe(r);
    // Three rules are left, and they carry Miscellaneous because neither Communication nor
    // Meetings is stored. The filter above also removes the eight developer rules of user-1.
    EXPECT_EQ(seeded, (QStringList{"app:Microsoft Teams>Miscellaneous#9", "app:Zoom>Miscellaneous#9",
                                   "domain:gmail.com>Miscellaneous#9"}));
}

} // namespace

} // namespace onboarding_rule_seeder_test
