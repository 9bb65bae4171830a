/*
 * Checks the figures computed from a list of sessions: duration texts, focus bands, the ranking of
 * applications and websites, and the share of each group. session() builds the input from a few
 * fixed categories, whose flags and ids decide the group, and the tests compare totals, order and
 * rounding. The last argument of the ranking and distribution functions can replace a session's
 * own category; it stays empty except in the last test.
 */
#include "controllers/dashboard/dashboard_figures.h"

#include "fakes/qstring_printer.h"
#include "utils/duration_text.h"

#include <gtest/gtest.h>

namespace dashboard_figures_test {

namespace F = DashboardFigures;

namespace {

std::shared_ptr<const Category> category(qint64 id, const char* name, bool focus, bool work, bool distraction,
                                         const char* color = "#123456") {
    return std::make_shared<const Category>(Category{.id = id,
                                                     .displayName = QString::fromUtf8(name),
                                                     .colorHex = QString::fromUtf8(color),
                                                     .isFocusCategory = focus,
                                                     .isWorkCategory = work,
                                                     .isDistractionCategory = distraction});
}

const auto kDev = category(1, "Development", true, true, false);
const auto kMail = category(2, "Mail", false, true, false);
const auto kSocial = category(5, "Social", false, false, true);
const auto kNeutral = category(7, "Neutral", false, false, false);
const auto kMisc = category(9, "Miscellaneous", true, true, false); // flags play no part for 9
// Ids 9 and 10 both go to the Miscellaneous group, so the focus flag here must not lead to Deep
// Work.
const auto kDnt = category(10, "Do Not Track", true, false, false);

AppSession session(const char* app, qint64 seconds, std::shared_ptr<const Category> c,
                   const char* title = "") {
    return AppSession({.appName = QString::fromUtf8(app),
                       .windowTitle = QString::fromUtf8(title),
                       .category = std::move(c),
                       .startTime = DateTime::local(2025, 3, 4, 9),
                       .durationSeconds = seconds});
}

} // namespace

TEST(DurationText, WritesSecondsMinutesAndHours) {
    // Seconds are cut off from one minute on, so 5430 s (1 h 30 min 30 s) gives "1h 30m". Hours
    // are not turned into days: 90061 s is 25 h and 61 s.
    const std::pair<qint64, const char*> cases[] = {{0, "0s"},     {59, "59s"},      {60, "1m"},
                                                    {3599, "59m"}, {3600, "1h 0m"},  {5430, "1h 30m"},
                                                    {-5, "0s"},    {90061, "25h 1m"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(DashboardFigures, FocusBandsTakeTheHigherBandAtTheirBounds) {
    const std::pair<double, const char*> cases[] = {
        {100, "Deep Flow"},  {90, "Deep Flow"},         {89.9, "Strong Focus"},     {75, "Strong Focus"},
        {50, "Solid Focus"}, {25, "Building Momentum"}, {24.99, "Getting Started"}, {0, "Getting Started"}};
    for (const auto& [score, band] : cases)
        EXPECT_EQ(F::focusBand(score), QString::fromLatin1(band)) << score;
    // Rounding up would show 90 beside "Strong Focus", a band that ends below 90.
    EXPECT_EQ(F::wholeScore(89.9), 89);
}

TEST(DashboardFigures, TopAppsRankTheTenLargestAndKeepTheFocusColour) {
    std::vector<AppSession> sessions;
    // Eleven applications, "app0" the smallest; ties keep first occurrence.
    for (int i = 0; i < 11; ++i)
        sessions.push_back(
            session(QStringLiteral("app%1").arg(i).toUtf8().constData(), 100 + i * 10, kNeutral));
    // Were it counted, its focus category would change app10's colour, which the check on the top
    // row would catch.
    sessions.push_back(session("app10", 0, kDev)); // no seconds: counts nowhere
    sessions.push_back(session("tie-a", 150, kNeutral));
    sessions.push_back(session("app5", 1, kDev));      // a focus category later takes over the colour
    sessions.push_back(session("app10", 5, kNeutral)); // a neutral one later does not
    const auto top = F::topActivities(sessions, F::TopActivitiesType::apps, {});
    // Twelve names have time, so app1 (110 s) and app0 (100 s) fall off the end.
    ASSERT_EQ(top.size(), 10u);
    EXPECT_EQ(top[0].key, "app10");
    EXPECT_EQ(top[0].seconds, 205);
    // The fraction is relative to the largest entry: 205 s is 1.0 here, though all sessions
    // together make 1806 s.
    EXPECT_DOUBLE_EQ(top[0].fraction, 1.0);
    EXPECT_EQ(top[5].key, "app5");
    EXPECT_EQ(top[5].color, QColor::fromRgba(0xFF10AC84));
    EXPECT_EQ(top[0].color, QColor::fromRgba(0xFFFF4757)) << "neutral categories are Personal";
    // app5 (151 s) before tie-a (150 s) before app4 (140 s)
    EXPECT_EQ(top[6].key, "tie-a");
    EXPECT_TRUE(
        std::none_of(top.begin(), top.end(), [](const F::TopActivity& a) { return a.key == "app0"; }));
}

TEST(DashboardFigures, WebsitesCountOnlyBrowserSessionsWithADomain) {
    // Firefox gains 60 s for github.com and 30 s for a tab without a domain, so the application
    // has 90 s and the website 60 s. Code is not a browser, so the same domain in its title
    // doesn't count.
    const std::vector<AppSession> sessions{session("Firefox", 60, kDev, "github.com - Mozilla Firefox"),
                                           session("Firefox", 30, kSocial, "New Tab"),
                                           session("Code", 90, kDev, "github.com")};
    const auto apps = F::topActivities(sessions, F::TopActivitiesType::apps, {});
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].key, "Firefox");
    EXPECT_EQ(apps[0].seconds, 90);
    const auto sites = F::topActivities(sessions, F::TopActivitiesType::websites, {});
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].key, "github.com");
    EXPECT_EQ(sites[0].seconds, 60);
    EXPECT_TRUE(F::topActivities({}, F::TopActivitiesType::websites, {}).empty());
}

TEST(DashboardFigures, MacroDistributionOrdersGroupsAndBreaksThemDown) {
    struct Case {
        const char* name;
        std::vector<AppSession> sessions;
        std::vector<QString> groups;
        std::vector<qint64> seconds;
    };
    // In the last case Miscellaneous is 20 s from id 9 plus 30 s from id 10, equal to Personal.
    // The session without seconds brings no group, and Deep Work precedes Operations although its
    // session comes later.
    const std::vector<Case> cases{
        {"none", {}, {}, {}},
        {"only uncategorised", {session("A", 60, nullptr)}, {}, {}},
        {"one group", {session("A", 60, kDev), session("B", 30, kDev)}, {"Deep Work"}, {90}},
        {"four groups, ties in the fixed order",
         {session("A", 100, kMail), session("B", 100, kDev), session("C", 50, kNeutral),
          session("D", 20, kMisc), session("E", 30, kDnt), session("F", 0, kSocial)},
         {"Deep Work", "Operations", "Personal", "Miscellaneous"},
         {100, 100, 50, 50}},
    };
    for (const Case& c : cases) {
        const F::MacroDistribution d = F::macroDistribution(c.sessions, {});
        std::vector<QString> groups;
        std::vector<qint64> seconds;
        for (const auto& g : d.groups) {
            groups.push_back(g.group);
            seconds.push_back(g.seconds);
        }
        EXPECT_EQ(groups, c.groups) << c.name;
        EXPECT_EQ(seconds, c.seconds) << c.name;
        EXPECT_EQ(d.isEmpty(), c.groups.empty()) << c.name;
    }

    // A breakdown's shares are of the whole day.
    const F::MacroDistribution d = F::macroDistribution(
        {session("A", 300, kMisc), session("B", 600, kDnt), session("C", 100, kDev)}, {});
    // Without a valid choice the largest group is taken: Miscellaneous with 300 + 600 = 900 s,
    // ahead of Deep Work with 100 s.
    EXPECT_EQ(d.selectedIndex(-1), 0);
    EXPECT_EQ(d.selectedIndex(1), 1);
    EXPECT_EQ(d.selectedIndex(5), 0) << "a position beyond the list selects the largest group";
    const auto lines = F::breakdown(d, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].name, "Do Not Track");
    // 600 s of the day's 1000 s is 60.0%; of the group's 900 s it would be 66.7%.
    EXPECT_EQ(lines[0].valueText, "10m (60.0%)");
    EXPECT_EQ(lines[1].valueText, "5m (30.0%)");
}

// The shares shown beside the groups add up to 100 %: 66.6 %, 18.6 % and 14.8 % read 67 % + 19 % + 15 %
// one by one.
TEST(DashboardFigures, TheGroupsWholeSharesAddUpToAHundred) {
    const F::MacroDistribution d = F::macroDistribution(
        {session("A", 666, kDev), session("B", 186, kMail), session("C", 148, kNeutral)}, {});
    ASSERT_EQ(d.groups.size(), 3u);
    // Cutting off the fractions gives 66 + 18 + 14 = 98. The two missing points fit the largest
    // remainders: 0.8 makes 14 into 15, and of the two equal 0.6 the first group gets the other,
    // so 66 becomes 67 and 18 stays.
    EXPECT_EQ(d.wholePercents(), (std::vector<long long>{67, 18, 15}));
    EXPECT_EQ(F::macroDistribution({}, {}).wholePercents(), std::vector<long long>{});
}

TEST(DashboardFigures, EffectiveCategoriesReplaceTheSessionsOwn) {
    EffectiveCategories effective;
    // A copy, as kDev is shared with other tests. It keeps id 1 and so can stand in for the
    // session's category; without the focus flag the work flag decides, which leads to Operations.
    Category devAsWork = *kDev;
    devAsWork.isFocusCategory = false;
    effective.insert(devAsWork);
    const F::MacroDistribution d = F::macroDistribution({session("A", 60, kDev)}, effective);
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0].group, "Operations");
}

} // namespace dashboard_figures_test
