/*
 * Checks how tracked window activity gets a category, plus the helpers around that decision. The
 * engine tests build rules in memory, pass an app name, title and optional URL or domain to the
 * engine, and identify the winning rule by the id of its category; 9 is the fallback. The
 * remaining tests cover looking up and building rules with a single criterion, merging per-user
 * flags into stored categories, and stripping executable suffixes from names in a database in a
 * temporary directory. The in-memory tests share only the constant categories, so they do not
 * depend on run order.
 */
#include "services/tracking/categorization_engine.h"
#include "services/tracking/effective_categories.h"
#include "services/tracking/single_criterion_rule.h"
#include "services/repository/strip_exe_from_app_names.h"
#include "services/tracking/url_domain.h"

#include "platform/sqlite/sqlite_database.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace categorization_engine_test {

namespace {

// Returns a shared, immutable category, so several rules can point at the same object and tests
// can compare by pointer as well as by id.
std::shared_ptr<const Category> category(qint64 id, const char* name) {
    return std::make_shared<const Category>(
        Category{.id = id, .displayName = QString::fromUtf8(name), .colorHex = QStringLiteral("#000000")});
}

// The ids 1 to 4 must stay distinct from each other and from 9, because the assertions tell
// outcomes apart by these numbers.
const auto kCoding = category(1, "Coding");
const auto kBrowsing = category(2, "Browsing");
const auto kMeetings = category(3, "Meetings");
const auto kDocs = category(4, "Docs");
// A plain value rather than a shared pointer, since the engine constructor takes the fallback in
// this form.
const Category kMisc{
    .id = 9, .displayName = QStringLiteral("Miscellaneous"), .colorHex = QStringLiteral("#8395a7")};

// Builds a rule from C strings, where a null argument leaves the criterion unset. Without a user
// argument the rule has no owner and serves as a default rule. The id is the same for all rules
// made here, so it cannot be used to distinguish them.
TrackingRule rule(std::shared_ptr<const Category> cat, const char* app, const char* domain, const char* title,
                  const char* user = nullptr) {
    // Null becomes nullopt while "" becomes a present but empty string. The two must stay
    // separate, because some tests check that an empty criterion behaves like an absent one.
    const auto text = [](const char* s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; };
    return TrackingRule({.id = QStringLiteral("r"),
                         .userId = text(user),
                         .appName = text(app),
                         .urlDomain = text(domain),
                         .windowTitleRegex = text(title),
                         .category = std::move(cat)});
}

// Resolves and unwraps to a plain number for comparison. It dereferences both the result and its
// optional id without checking, so each category reachable from the engine under test, the
// fallback included, needs an id.
qint64 resolvedId(const CategorizationEngine& engine, const char* app, const char* title,
                  const char* url = nullptr) {
    return *engine
                .resolve(QString::fromUtf8(app), QString::fromUtf8(title),
                         url ? std::optional(QString::fromUtf8(url)) : std::nullopt)
                ->id;
}

// Each engine here holds rules that overlap on the same input, so a wrong order shows up as a
// different id.
TEST(CategorizationEngine, UserRulesComeFirstThenMostSpecific) {
    // A user application rule beats a more specific default rule.
    CategorizationEngine userFirst({rule(kCoding, "Chrome", nullptr, nullptr, "u1")},
                                   {rule(kBrowsing, "Chrome", "github.com", nullptr)}, kMisc);
    // Both rules match this input; ranking by specificity across the two groups would give 2
    // instead.
    EXPECT_EQ(resolvedId(userFirst, "Chrome", "x", "https://github.com/a"), 1);

    // Among user rules: application + title (5) before application alone (4); when the pattern fails
    // the application rule decides. Domain-only (2) goes before title-only (1).
    CategorizationEngine specific({rule(kCoding, "Chrome", nullptr, nullptr, "u1"),
                                   rule(kMeetings, nullptr, nullptr, "standup", "u1"),
                                   rule(kDocs, nullptr, "docs.example.com", nullptr, "u1"),
                                   rule(kMeetings, "Chrome", nullptr, "standup", "u1")},
                                  {}, kMisc);
    // The app-only rule is stored first and also matches, so an answer of 3 shows that storage
    // order does not outrank priority.
    EXPECT_EQ(resolvedId(specific, "chrome", "Daily STANDUP"), 3);
    EXPECT_EQ(resolvedId(specific, "Chrome", "Editing"), 1);
    // The title-only rule matches as well and is stored earlier, yet the domain rule decides. On
    // the next input the domain differs, so the title rule gets its turn and gives 3.
    EXPECT_EQ(resolvedId(specific, "Firefox", "standup notes", "https://docs.example.com"), 4);
    EXPECT_EQ(resolvedId(specific, "Firefox", "standup notes", "https://other.example.com"), 3);

    // Equal priority keeps the stored order.
    CategorizationEngine stable(
        {}, {rule(kCoding, "Code", nullptr, nullptr), rule(kDocs, "code", nullptr, nullptr)}, kMisc);
    // Both names equal "CODE" when case is ignored, so only their position separates 1 from 4.
    EXPECT_EQ(resolvedId(stable, "CODE", "x"), 1);
}

TEST(CategorizationEngine, CriteriaMatchExactlyAsDefined) {
    // The rules without criteria carry category 1. If either one matched everything, the inputs
    // below that expect the fallback would return 1.
    CategorizationEngine engine({},
                                {rule(kBrowsing, nullptr, "example.com", nullptr),
                                 rule(kMeetings, nullptr, nullptr, "(unclosed"),
                                 rule(kDocs, nullptr, nullptr, "re[a-z]+ort"),
                                 rule(kCoding, nullptr, nullptr, nullptr), rule(kCoding, "", "", "")},
                                kMisc);
    // A parent domain does not match a subdomain.
    EXPECT_EQ(resolvedId(engine, "Chrome", "t", "https://sub.example.com"), 9);
    // Host case is ignored, so this equals the stored "example.com".
    EXPECT_EQ(resolvedId(engine, "Chrome", "t", "https://EXAMPLE.com"), 2);
    // Title patterns match anywhere, ignoring case; an invalid one never matches; a rule without
    // criteria (absent or empty) never matches.
    EXPECT_EQ(resolvedId(engine, "Word", "Q3 REPORT final"), 4);
    // The title contains the pattern text literally, so 9 also shows that a broken pattern is not
    // retried as a plain substring search.
    EXPECT_EQ(resolvedId(engine, "Word", "(unclosed"), 9);
    EXPECT_FALSE(engine.hasMatchingRule(QStringLiteral("Word"), QStringLiteral("nothing"), std::nullopt));
    EXPECT_TRUE(engine.hasMatchingRule(QStringLiteral("Word"), QStringLiteral("report"), std::nullopt));
    // An application rule is a whole-name comparison.
    CategorizationEngine app({}, {rule(kCoding, "Code", nullptr, nullptr)}, kMisc);
    // The title and URL play no part here; a prefix comparison would accept this name and return
    // 1.
    EXPECT_EQ(resolvedId(app, "Code - Insiders", "x"), 9);
}

// Guards the agreement between three entry points: match reports the category and whether a rule
// applied in one call, and both answers must equal those of the separate calls.
TEST(CategorizationEngine, MatchAnswersAsResolveAndHasMatchingRuleDo) {
    // A matching rule without a category counts as a match but does not decide the category.
    CategorizationEngine engine(
        {rule(nullptr, "Chrome", nullptr, "draft", "u1")},
        {rule(kBrowsing, nullptr, "github.com", nullptr), rule(kDocs, "Chrome", nullptr, nullptr)}, kMisc);
    struct Case {
        const char* app;
        const char* title;
        const char* url;
    };
    // Covers a match by the rule without a category, an input matching both default rules, a
    // domain match in mixed case, and two inputs that no rule matches. "Firefox" with "draft"
    // fails because the user rule needs both its app and its title.
    const Case cases[] = {{"Chrome", "draft notes", nullptr},
                          {"Chrome", "x", "https://github.com/a"},
                          {"Firefox", "x", "https://GitHub.com/a"},
                          {"Firefox", "draft", nullptr},
                          {"Word", "x", nullptr}};
    for (const Case& c : cases) {
        const QString app = QString::fromUtf8(c.app), title = QString::fromUtf8(c.title);
        const std::optional<QString> url = c.url ? std::optional(QString::fromUtf8(c.url)) : std::nullopt;
        // match takes a domain that has already been extracted, whereas resolve and
        // hasMatchingRule take the raw URL, so the extraction has to happen here for the inputs to
        // be equivalent.
        const CategorizationEngine::Match match = engine.match(app, title, extractUrlDomain(app, title, url));
        EXPECT_EQ(match.category, engine.resolve(app, title, url)) << c.app << " " << c.title;
        EXPECT_EQ(match.anyRule, engine.hasMatchingRule(app, title, url)) << c.app << " " << c.title;
    }
    EXPECT_TRUE(engine.match(QStringLiteral("Chrome"), QStringLiteral("draft"), std::nullopt).anyRule);
    // The user rule applies but has no category, so the search goes on to the default Chrome rule.
    // kDocs is a shared pointer, so this compares the category object itself, not just its id.
    EXPECT_EQ(engine.match(QStringLiteral("Chrome"), QStringLiteral("draft"), std::nullopt).category, kDocs);
    EXPECT_FALSE(engine.match(QStringLiteral("Word"), QStringLiteral("x"), std::nullopt).anyRule);
}

// The URL argument is left out, and the fallback comes back with its name as well as its id.
TEST(CategorizationEngine, NoRulesGiveTheFallback) {
    CategorizationEngine engine({}, {}, kMisc);
    const auto resolved = engine.resolve(QStringLiteral("Anything"), QStringLiteral("t"));
    EXPECT_EQ(resolved->id, 9);
    EXPECT_EQ(resolved->displayName, QStringLiteral("Miscellaneous"));
}

TEST(CategorizationEngine, PathologicalTitlePatternGivesUpAsNoMatch) {
    // Without a bound this pattern backtracks through millions of steps before it finds the "x"; the
    // bound makes it give up, which counts as no match, so the window cannot freeze on it.
    CategorizationEngine engine({}, {rule(kMeetings, nullptr, nullptr, "^(a+)+$|x")}, kMisc);
    // A run of 22 letters can be split into groups in 2^21, about two million, ways, and the "!"
    // makes each of them fail at the end anchor. The final "x" would satisfy the second
    // alternative, so getting 9 rather than 3 proves that the search was cut short.
    EXPECT_EQ(resolvedId(engine, "App",
                         (QString(22, QLatin1Char('a')) + QStringLiteral("!x")).toUtf8().constData()),
              9);
    // The same pattern on a title where it matches quickly still matches.
    EXPECT_EQ(resolvedId(engine, "App", "aaaa"), 3);
    // The first alternative fails at once for lack of an "a", so the second is reached well within
    // the bound.
    EXPECT_EQ(resolvedId(engine, "App", "x"), 3);
}

// With only a domain to go on, a rule that also names an app cannot be judged and is passed over.
TEST(CategorizationEngine, ResolveDomainUsesDomainOnlyRulesInStoredOrder) {
    CategorizationEngine engine({rule(kDocs, "Chrome", "example.com", nullptr, "u1"),
                                 rule(kCoding, nullptr, "Example.com", nullptr, "u1")},
                                {rule(kBrowsing, nullptr, "example.com", nullptr)}, kMisc);
    // Three rules carry this domain. The first would give 4 but also requires Chrome; the second
    // is the first domain-only rule and wins over the default one, which would give 2.
    EXPECT_EQ(engine.resolveDomain(QStringLiteral("EXAMPLE.COM"))->id, 1);
    EXPECT_EQ(engine.resolveDomain(QStringLiteral("other.com"))->id, 9);
}

TEST(SingleCriterionRule, FindsOnlyTheUsersOwnSingleCriterionRule) {
    // The entry that should be found comes after three near misses in category 1, so a filter that
    // lets one through returns 1 instead of 4.
    const std::vector<TrackingRule> rules = {
        rule(kCoding, "Code", nullptr, nullptr),       // default rule: never counts
        rule(kCoding, "Code", "x.com", nullptr, "u1"), // two criteria
        rule(kCoding, "Code", nullptr, "main", "u1"),  // has a title pattern
        rule(kDocs, "code", "", "", "u1"),             // empty criteria count as unset
        rule(kBrowsing, nullptr, "github.com", nullptr, "u1")};
    const auto found =
        findSingleCriterionRule(RuleField::appName, rules, QStringLiteral("u1"), QStringLiteral("CODE"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->category->id, 4);
    // Having no user does not select the rules without an owner, although the first entry would
    // otherwise fit.
    EXPECT_FALSE(findSingleCriterionRule(RuleField::appName, rules, std::nullopt, QStringLiteral("Code")));
    // The user id has to match too: the same app name is overridden for u1 but not for u2.
    EXPECT_FALSE(
        isSingleCriterionOverridden(RuleField::appName, rules, QStringLiteral("u2"), QStringLiteral("Code")));
    EXPECT_TRUE(isSingleCriterionOverridden(RuleField::urlDomain, rules, QStringLiteral("u1"),
                                            QStringLiteral("GitHub.com")));
    EXPECT_EQ(toString(RuleField::urlDomain), QStringLiteral("RuleField.urlDomain"));

    // Passing no id makes the builder generate one, while the second call below shows that a given
    // id is kept, as needed when replacing an existing rule.
    const TrackingRule built = buildSingleCriterionRule(kBrowsing, std::nullopt, RuleField::urlDomain,
                                                        QStringLiteral("u1"), QStringLiteral("a.com"));
    EXPECT_EQ(built.id->size(), 36);
    EXPECT_EQ(built.urlDomain, QStringLiteral("a.com"));
    EXPECT_FALSE(built.appName);
    // The category id is taken from the category object, so the two agree without being passed
    // separately.
    EXPECT_EQ(built.categoryId, 2);
    EXPECT_EQ(buildSingleCriterionRule(kBrowsing, QStringLiteral("keep"), RuleField::appName,
                                       QStringLiteral("u1"), QStringLiteral("Code"))
                  .id,
              QStringLiteral("keep"));
}

TEST(EffectiveCategories, SettingsOverrideFlagsLaterSettingWins) {
    const std::vector<Category> categories = {
        Category{.id = 1, .displayName = QStringLiteral("Coding"), .isFocusCategory = true},
        Category{.displayName = QStringLiteral("no id")},
        Category{.id = 2, .displayName = QStringLiteral("Mail"), .isWorkCategory = true},
        Category{.id = 1, .displayName = QStringLiteral("Coding again"), .isFocusCategory = true}};
    // Four entries shrink to two: the one without an id is dropped and the two with id 1 merge.
    EXPECT_EQ(resolveEffectiveCategories(categories, {}).size(), 2u);

    // The first two settings target the same category and disagree, and the third refers to an id
    // absent from the list.
    const std::vector<UserCategorySetting> settings = {
        UserCategorySetting{.categoryId = 2, .isWorkCategory = false, .isFocusCategory = true},
        UserCategorySetting{.categoryId = 2, .isWorkCategory = false, .isDistractionCategory = true},
        UserCategorySetting{.categoryId = 77, .isFocusCategory = true}};
    const EffectiveCategories effective = resolveEffectiveCategories(categories, settings);
    ASSERT_EQ(effective.size(), 2u);
    // For a duplicate id the later entry supplies the content while the position of the earlier
    // one is kept.
    EXPECT_EQ(effective.categories()[0].displayName,
              QStringLiteral("Coding again")); // first stored place kept
    const Category* mail = effective.find(2);
    ASSERT_TRUE(mail);
    // The focus flag from the first setting must not survive, so settings for one category replace
    // each other rather than accumulate.
    EXPECT_FALSE(mail->isFocusCategory);
    EXPECT_FALSE(mail->isWorkCategory);
    EXPECT_TRUE(mail->isDistractionCategory);
    // A setting only adjusts a known category; it does not create one.
    EXPECT_FALSE(effective.contains(77));
}

TEST(StripExeFromAppNames, RemovesTheSuffixInAnyCaseOnce) {
    // Declared before the repository so that it is destroyed after it, keeping the directory in
    // place while the database is in use.
    QTemporaryDir dir;
    AppRepository repository(dir.path());
    // The name doubles as the id, which keeps the sessions as separate rows when they are
    // upserted.
    const auto store = [&](const char* name) {
        repository.localStore().upsert(AppSession({.id = QString::fromUtf8(name),
                                                   .appName = QString::fromUtf8(name),
                                                   .startTime = DateTime::local(2026, 3, 2)}));
    };
    for (const char* name : {"Code.exe", "NOTEPAD.EXE", ".exe", "a.exe.exe", "Slack"})
        store(name);
    repository.localStore().upsert(
        TrackingRule({.id = QStringLiteral("r"), .appName = QStringLiteral("Word.Exe"), .category = kDocs}));
    // Run twice to show that repeating the step does no harm to names already stripped, such as
    // "Code".
    stripExeFromAppNames(repository.database());
    stripExeFromAppNames(repository.database());
    QStringList names;
    for (const AppSession& s : repository.localStore().get<AppSession>())
        names << s.appName;
    // The list comparison is ordered, so sessions must come back as inserted. ".exe" stays because
    // stripping it would leave an empty name, and "a.exe.exe" has become "a" after both runs.
    EXPECT_EQ(names, (QStringList{"Code", "NOTEPAD", ".exe", "a", "Slack"}));
    // Rules are rewritten along with sessions; as app names are compared whole, a rule left as
    // "Word.Exe" would no longer match sessions named "Word".
    EXPECT_EQ(repository.localStore().get<TrackingRule>().front().appName, QStringLiteral("Word"));
}

} // namespace

} // namespace categorization_engine_test
