/*
 * Checks how category rules are compared, sorted and overridden, and how a category's flags become
 * one classification. The rule tests use plain values made by rule(): splitRules() parts a mixed
 * list by owner, and its own list then feeds OverriddenRules, which is asked about single default
 * rules. The classification test goes from classification to flags and back, then lets user
 * settings take the place of those flags.
 */
#include "controllers/categories/category_classification.h"
#include "controllers/categories/custom_rules.h"

#include <gtest/gtest.h>

namespace custom_rules_test {

namespace {

const auto kCategory =
    std::make_shared<const Category>(Category{.id = 1, .displayName = QStringLiteral("Dev")});

// A rule without a user is a default rule. Domain and pattern stay absent unless given, which is
// not the same as an empty text: the override checks depend on that difference.
TrackingRule rule(const char* id, std::optional<QString> user, std::optional<QString> app,
                  std::optional<QString> domain = std::nullopt, std::optional<QString> regex = std::nullopt) {
    return TrackingRule({.id = QString::fromUtf8(id),
                         .userId = std::move(user),
                         .appName = std::move(app),
                         .urlDomain = std::move(domain),
                         .windowTitleRegex = std::move(regex),
                         .category = kCategory});
}

// A rule without an id yields an empty entry, so the list keeps one entry per rule.
QStringList ids(const std::vector<TrackingRule>& rules) {
    QStringList list;
    for (const TrackingRule& r : rules)
        list << r.id.value_or(QString());
    return list;
}

} // namespace

TEST(CustomRules, IdentityComparesAppAndDomainIgnoringCaseAndThePatternExactly) {
    const RuleCriteria stored{QStringLiteral("Code"), QStringLiteral("GitHub.com"),
                              QStringLiteral(".*pulls.*")};
    EXPECT_TRUE(sameCriteria(
        stored, {QStringLiteral("code"), QStringLiteral("github.com"), QStringLiteral(".*pulls.*")}));
    // Here the pattern differs in letter case. Folding it could change a regular expression's
    // meaning, as \d and \D match opposite characters.
    EXPECT_FALSE(sameCriteria(
        stored, {QStringLiteral("Code"), QStringLiteral("github.com"), QStringLiteral(".*PULLS.*")}));
    // Absent equals only absent: an empty text is another value.
    EXPECT_FALSE(sameCriteria({QStringLiteral("Code"), std::nullopt, std::nullopt},
                              {QStringLiteral("Code"), QStringLiteral(""), QStringLiteral("")}));
    EXPECT_TRUE(sameCriteria({QStringLiteral("Code"), std::nullopt, std::nullopt},
                             {QStringLiteral("CODE"), std::nullopt, std::nullopt}));
}

TEST(CustomRules, ListsSplitByOwnerAndSortByPriority) {
    // The defaults go from lowest to highest priority, so the sort has to turn them round. Checks
    // below pick rules by position (2 is "app", 3 is "all", 5 is "mine-empty"), so a new entry
    // belongs at the end.
    const std::vector<TrackingRule> rules = {
        rule("title", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("x")),                    // P1
        rule("domain+title", std::nullopt, std::nullopt, QStringLiteral("a.com"), QStringLiteral("y")),  // P3
        rule("app", std::nullopt, QStringLiteral("Code")),                                               // P4
        rule("all", std::nullopt, QStringLiteral("Code"), QStringLiteral("a.com"), QStringLiteral("z")), // P7
        rule("mine", QStringLiteral("me"), QStringLiteral("Code")),
        rule("mine-empty", QStringLiteral("me"), QStringLiteral("Code"), QStringLiteral(""),
             QStringLiteral("")),
        rule("theirs", QStringLiteral("someone-else"), QStringLiteral("Code")),
    };
    const RuleLists lists = splitRules(rules, QStringLiteral("me"));
    // The priorities fit weights of 4 for the application, 2 for the domain and 1 for the title:
    // "all" has 4 + 2 + 1 = 7 and "domain+title" 2 + 1 = 3.
    EXPECT_EQ(ids(lists.defaults), (QStringList{"all", "app", "domain+title", "title"}));
    // Both own rules weigh 4 and keep their input order; "theirs" belongs to another user and is
    // in neither list.
    EXPECT_EQ(ids(lists.own), (QStringList{"mine", "mine-empty"})) << "empty criteria add no priority";
    EXPECT_TRUE(splitRules(rules, std::nullopt).own.empty()) << "signed out: no own rules";

    // The default "Code" rule is overridden by "mine"; "mine-empty" alone (empty, not absent) would not.
    EXPECT_TRUE(OverriddenRules(lists.own).overrides(rules[2]));
    EXPECT_FALSE(OverriddenRules({rules[5]}).overrides(rules[2]));
    EXPECT_FALSE(OverriddenRules(lists.own).overrides(rules[3]));
    // Application and domain in any case, the title pattern exactly.
    const TrackingRule upper = rule("upper", QStringLiteral("me"), QStringLiteral("CODE"), QStringLiteral("A.com"),
                                    QStringLiteral("z"));
    EXPECT_TRUE(OverriddenRules({upper}).overrides(rules[3]));
    EXPECT_FALSE(OverriddenRules({upper}).overrides(
        rule("other-title", std::nullopt, QStringLiteral("Code"), QStringLiteral("a.com"), QStringLiteral("Z"))));
    // "app" and "theirs" have the same criteria, but the owner must match too, which leaves
    // "mine".
    EXPECT_EQ(findSameRule(rules, QStringLiteral("me"), RuleCriteria::of(rules[2]))->id, "mine");
    // An absent owner finds nothing, even though the default rule "app" has no owner either and
    // the very same criteria.
    EXPECT_FALSE(findSameRule(rules, std::nullopt, RuleCriteria::of(rules[2])).has_value());
}

TEST(CategoryClassification, FlagsAndShownClassification) {
    EXPECT_TRUE(flagsOf(CategoryClassification::focus).isWorkCategory) << "focus counts as work";
    const ClassificationFlags neutral = flagsOf(CategoryClassification::neutral);
    EXPECT_FALSE(neutral.isFocusCategory || neutral.isWorkCategory || neutral.isDistractionCategory);
    // Focus sets the work flag as well, so the way back must let focus win over work, or focus
    // would return as work.
    for (CategoryClassification c : kCategoryClassifications)
        EXPECT_EQ(classificationOf(flagsOf(c)), c);

    const Category both{.id = 1, .isFocusCategory = true, .isWorkCategory = true};
    const Category distraction{.id = 2, .isDistractionCategory = true};
    EXPECT_EQ(shownClassification(both, std::nullopt), CategoryClassification::focus);
    EXPECT_EQ(shownClassification(Category{.id = 3}, std::nullopt), CategoryClassification::neutral);
    // A setting wins over the category's own flags, also an all-off one.
    EXPECT_EQ(shownClassification(both, UserCategorySetting{.categoryId = 1}),
              CategoryClassification::neutral);
    EXPECT_EQ(shownClassification(distraction, std::nullopt), CategoryClassification::distraction);

    const std::vector<UserCategorySetting> settings = {{.id = QStringLiteral("a"), .categoryId = 1},
                                                       {.id = QStringLiteral("b"), .categoryId = 1}};
    EXPECT_EQ(settingFor(1, settings)->id, "b") << "the one read last";
    EXPECT_FALSE(settingFor(2, settings).has_value());

    // Of the four, id 10 and the category without an id drop out, and the rest come back as 2, 9
    // instead of the given 9, 2.
    const std::vector<Category> shown =
        classifiableCategories({Category{.id = 10, .displayName = QStringLiteral("Do Not Track")},
                                Category{.id = 9}, Category{}, Category{.id = 2}});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, 2);
    EXPECT_EQ(shown[1].id, 9);
}

} // namespace custom_rules_test
