/*
 * Checks how a panel for one recorded session turns a picked category into a stored tracking rule,
 * and how the dashboard's panel derives its figures from the sessions. The session tests mostly
 * follow one path: read a stored session, pick a category, save, then read rules, session
 * categories, aggregates and toasts back from the fixture. The dashboard tests wait for the
 * session providers first, because the panel is not ready until today's sessions and the days
 * before have arrived. Both halves use the refresh counter as the measure of how often the screens
 * were told to read again.
 */
#include "controllers/dashboard/session_detail_controller.h"

#include "controllers/categories/categories_fixture.h"
#include "controllers/dashboard/dashboard_panel_controller.h"
#include "fakes/manual_gate.h"
#include "fakes/qstring_printer.h"
#include "providers/service_providers.h"
#include "services/repository/storage_health.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace session_detail_controller_test {

namespace {

// Inherits the fixture's constructors, so a test can still pass its own provider overrides, as the
// one with the held history does.
struct SessionPanel : CategoriesFixture {
    using CategoriesFixture::CategoriesFixture;
    // Returns a copy of the stored session, or nullopt for an unknown id. The tests dereference
    // the result unchecked, so the id has to be one the fixture has stored, such as "s-slack".
    std::optional<AppSession> storedSession(const QString& id) {
        for (AppSession& s : stored<AppSession>())
            if (s.id == id)
                return s;
        return std::nullopt;
    }
    qint64 refreshCount() { return container->read(dashboardRefreshProvider); }
    // Until today's sessions, the days before (read on a worker) and the categories are in the panel's
    // figures.
    void settleDashboard() {
        // The futures are awaited by name because a worker's end is not tied to a number of event
        // loop turns. The turn at the end lets the panel take in what arrived last.
        settle();
        awaitTask(container->readFuture(todaySessionsProvider));
        awaitTask(container->readFuture(recentHistoricalSessionsProvider));
        awaitTask(container->readFuture(effectiveCategoriesProvider));
        processEvents();
    }
    // Picks `category` in the panel's list.
    void pick(SessionDetailController& panel, const Category& category) {
        // The list may still be loading when the panel is new; without this the value below could
        // be null.
        settle();
        const auto* list = panel.categories().valueOrNull();
        ASSERT_TRUE(list);
        // The panel selects by position, so the category's id is looked up in the order the panel
        // shows.
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i].id == category.id)
                panel.selectCategory(int(i));
        // An ASSERT here leaves this helper alone; the calling test runs on with the failure
        // recorded. On a panel without an earlier choice it also catches an id that is not in the
        // list.
        ASSERT_TRUE(panel.selectedCategory());
    }
};

} // namespace

TEST(SessionRule, ReusesOnlyTheUsersRuleForTheSameApplicationAndDomain) {
    auto cat = std::make_shared<const Category>(Category{.id = 1});
    auto rule = [&](const char* id, std::optional<QString> user, const char* app,
                    std::optional<QString> domain, std::optional<QString> pattern = std::nullopt) {
        return TrackingRule({.id = QString::fromLatin1(id),
                             .userId = user,
                             .appName = QString::fromLatin1(app),
                             .urlDomain = domain,
                             .windowTitleRegex = pattern,
                             .category = cat});
    };
    const QString me = QStringLiteral("me");
    // The three rules ahead of "mine" each miss in one respect: no user, a title pattern, another
    // user. A lookup that took the first match by name would therefore answer "default" and fail.
    const std::vector<TrackingRule> rules{rule("default", std::nullopt, "slack", std::nullopt),
                                          rule("pattern", me, "Slack", std::nullopt, QStringLiteral("x")),
                                          rule("other", QStringLiteral("you"), "Slack", std::nullopt),
                                          rule("mine", me, "SLACK", std::nullopt),
                                          rule("site", me, "Firefox", QStringLiteral("GitHub.com"))};
    EXPECT_EQ(SessionRule::reusableRuleId(rules, me, "Slack", std::nullopt), QStringLiteral("mine"));
    // Neither the application nor the domain depends on letter case: "firefox" and "github.com"
    // find the rule stored as "Firefox" and "GitHub.com".
    EXPECT_EQ(SessionRule::reusableRuleId(rules, me, "firefox", QStringLiteral("github.com")),
              QStringLiteral("site"));
    // A rule with a domain serves that domain alone. Another site gets no rule to reuse, and
    // neither does a session of the same browser without a domain, so saving there cannot
    // overwrite "site".
    EXPECT_EQ(SessionRule::reusableRuleId(rules, me, "Firefox", QStringLiteral("gitlab.com")), std::nullopt);
    EXPECT_EQ(SessionRule::reusableRuleId(rules, me, "Firefox", std::nullopt), std::nullopt);
    const TrackingRule built = SessionRule::buildRule("mine", me, *cat, "Slack", std::nullopt);
    EXPECT_EQ(built.categoryId, 1);
    EXPECT_FALSE(built.createdAt);
}

TEST(SessionDetailController, ShowsWhatTheSessionWas) {
    SessionPanel f;
    // 32,700 seconds after local midnight on the fixture clock's day, which the panel prints as
    // 9:05 AM.
    const DateTime start = f.clock->now().localMidnight().addSeconds(9 * 3600 + 5 * 60);
    // No end time and no category: a session still running that nobody has classified.
    SessionDetailController browser(AppSession({.appName = QStringLiteral("Firefox"),
                                                .windowTitle = QStringLiteral("github.com - Firefox"),
                                                .startTime = start,
                                                .durationSeconds = 90}),
                                    f.context());
    EXPECT_EQ(browser.titleText(), "github.com");
    // The window title was already used up: its site part became the heading, so it is not shown a
    // second time.
    EXPECT_FALSE(browser.windowTitleText());
    // 90 seconds are one whole minute; the remaining 30 seconds are not shown.
    EXPECT_EQ(browser.durationText(), "1m");
    EXPECT_EQ(browser.timeRangeText(), "9:05 AM - Active Now");
    EXPECT_TRUE(browser.isUncategorized());
    EXPECT_EQ(browser.currentCategoryName(), "Miscellaneous (Uncategorized)");
    EXPECT_EQ(browser.currentCategoryColor(), QColor::fromRgba(0xFF9E9E9E));
    // No category has been picked yet, so there is nothing to store.
    EXPECT_FALSE(browser.canSave());

    // An ended, classified session of an application that is no browser: the window title is shown
    // as it is, and the 3600 seconds move the end to 10:05 AM.
    SessionDetailController app(AppSession({.appName = QStringLiteral("Code"),
                                            .windowTitle = QStringLiteral("main.cpp"),
                                            .category = f.development,
                                            .startTime = start,
                                            .endTime = start.addSeconds(3600),
                                            .durationSeconds = 3600}),
                                f.context());
    EXPECT_EQ(app.windowTitleText(), QStringLiteral("main.cpp"));
    EXPECT_EQ(app.timeRangeText(), "9:05 AM - 10:05 AM");
    EXPECT_FALSE(app.isUncategorized());
}

TEST(SessionDetailController, ReclassifyingStoresOneRuleAppliesItAndRefreshesOnce) {
    // The second pass destroys the panel while its save is under way. Storage must end up the same
    // in both passes; what differs is whether the panel reports it.
    for (const bool closeMidway : {false, true}) {
        SessionPanel f;
        auto panel = std::make_unique<SessionDetailController>(*f.storedSession("s-slack"), f.context());
        QStringList saved;
        QObject::connect(panel.get(), &SessionDetailController::saved,
                         [&](const QString& message) { saved << message; });
        f.pick(*panel, *f.development);
        // Read after the pick, so that the difference further down belongs to the save alone.
        const qint64 before = f.refreshCount();

        // A QCoro task starts at once and runs to its first suspension, so the saving state can be
        // seen before anything is awaited.
        QCoro::Task<void> save = panel->save();
        EXPECT_TRUE(panel->isSaving());
        EXPECT_FALSE(panel->canSave()) << "a second press stores nothing";
        // Called although canSave() is false. It has to end without a second rule or a second
        // refresh, which the counts below would show.
        QCoro::Task<void> second = panel->save();
        // From here the suspended save may no longer touch the panel, yet it still has to store
        // the rule, classify the sessions and refresh.
        if (closeMidway)
            panel.reset();
        awaitTask(std::move(save));
        awaitTask(std::move(second));
        processEvents();

        const auto rules = f.ownRules();
        ASSERT_EQ(rules.size(), 1u) << closeMidway;
        EXPECT_EQ(rules[0].appName, QStringLiteral("Slack"));
        EXPECT_EQ(rules[0].categoryId, 1);
        EXPECT_FALSE(rules[0].urlDomain);
        EXPECT_EQ(f.sessionCategory(QStringLiteral("s-slack")), 1)
            << "the day's sessions are classified again";
        // The 60 minutes already under category 1 plus the 30 minutes of the Slack session make
        // 5400 seconds.
        EXPECT_EQ(f.aggregateSeconds()[1], 90 * 60) << "the day's aggregates rebuilt";
        // Tests for the key itself, so an entry left behind with zero seconds would fail as well.
        EXPECT_EQ(f.aggregateSeconds().count(9), 0u);
        EXPECT_EQ(f.refreshCount(), before + 1);
        if (closeMidway) {
            EXPECT_TRUE(saved.isEmpty());
        } else {
            EXPECT_EQ(saved, QStringList{"Activity \"Slack\" mapped to \"Development\""});
            EXPECT_FALSE(panel->isSaving());
        }
    }
}

TEST(SessionDetailController, SavingAgainOverwritesTheSameRule) {
    SessionPanel f;
    SessionDetailController first(*f.storedSession("s-slack"), f.context());
    f.pick(first, *f.development);
    awaitTask(first.save());
    // Built from the session as the first save left it. The rule of the same user and application
    // is reused, so the count stays at one while its category goes from 1 to 5.
    SessionDetailController second(*f.storedSession("s-slack"), f.context());
    f.pick(second, *f.social);
    awaitTask(second.save());
    const auto rules = f.ownRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].categoryId, 5);
}

TEST(SessionDetailController, ARuleTheDiskRefusesIsShownAndTheChoiceStays) {
    SessionPanel f;
    SessionDetailController panel(*f.storedSession("s-slack"), f.context());
    QStringList saved;
    QObject::connect(&panel, &SessionDetailController::saved,
                     [&](const QString& message) { saved << message; });
    f.pick(panel, *f.development);
    // SQLite now refuses writes on this connection with SQLITE_READONLY while reads go on. It is
    // switched on after the pick, so the save is what runs into it.
    f.repository->database().executeScript(QStringLiteral("PRAGMA query_only = ON"));
    // The failure reaches the caller as an exception in addition to the toast the user sees.
    EXPECT_ANY_THROW(awaitTask(panel.save()));
    f.repository->database().executeScript(QStringLiteral("PRAGMA query_only = OFF"));
    EXPECT_EQ(f.toasts,
              QStringList{QStringLiteral("%1 The rule could not be saved: %2. What you entered is kept.")
                              .arg(int(AppToastVariant::error))
                              .arg(StorageHealth::plainWords(SQLITE_READONLY))});
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_TRUE(f.ownRules().empty());
    EXPECT_EQ(panel.selectedCategory()->id, 1) << "the choice stays for another try";
    EXPECT_TRUE(panel.canSave());
}

// A rule stored here is carried out here whatever the cloud answers: the app's sessions of every day
// are classified again, their days rebuilt, the panel closes with its message, the cloud's refusal is
// said once and the rule's write stays queued.
TEST(SessionDetailController, ARuleTheCloudRefusesIsCarriedOutHereSaidOnceAndStaysOwed) {
    for (const RuleWriteRefusal& c : kRuleWriteRefusals) {
        SCOPED_TRACE(c.status);
        SessionPanel f({}, true);
        // Adds six earlier sessions of 600 seconds each. With today's one that makes the 7
        // sessions, and 1800 + 3600 = 5400 seconds, expected below.
        f.earlierSlackDays(2, 3);
        SessionDetailController panel(*f.storedSession("s-slack"), f.context());
        QStringList saved;
        QObject::connect(&panel, &SessionDetailController::saved,
                         [&](const QString& message) { saved << message; });
        f.pick(panel, *f.social);
        // Clears what the setup may have reported, so that the single toast compared below comes
        // from the save.
        f.toasts.clear();
        f.cloud.backend.failPath("/rest/v1/tracking_rules", c.status);

        awaitTask(panel.save());
        // The cloud's answer need not have come when save() ends, so the work left over runs
        // before toasts and queue are counted.
        f.settle();

        EXPECT_EQ(f.slackSessionsIn(5), 7) << "today's session and the earlier days'";
        EXPECT_EQ(f.aggregateSeconds()[5], 30 * 60 + 6 * 600) << "the days' aggregates rebuilt";
        EXPECT_EQ(f.ownRules().size(), 1u) << "the rule stands here";
        EXPECT_EQ(saved, QStringList{"Activity \"Slack\" mapped to \"Social\""});
        EXPECT_EQ(f.toasts, QStringList{c.toast()});
        EXPECT_EQ(f.queuedRuleWrites(), 1) << "the rule's write stays queued";
    }
}

TEST(DashboardPanelController, DerivesTodaysFiguresAndRefreshes) {
    SessionPanel f;
    DashboardPanelController panel(f.context());
    f.settleDashboard();
    ASSERT_EQ(panel.load(), DashboardPanelController::Load::ready);
    const DashboardPanelData& data = panel.data();
    EXPECT_EQ(data.sessions->size(), 2u);
    EXPECT_EQ(data.metrics.totalActiveSeconds, 90 * 60);
    ASSERT_EQ(data.topApps.size(), 2u);
    // The longest comes first: Code's 60 minutes stand ahead of Slack's 30.
    EXPECT_EQ(data.topApps[0].key, "Code");
    EXPECT_EQ(data.distribution.groups.size(), 2u);

    const qint64 before = f.refreshCount();
    panel.refresh();
    EXPECT_EQ(f.refreshCount(), before + 1);
    // Unlike refresh(), this rebuilds today's aggregates as well, and still raises the counter by
    // just one.
    awaitTask(panel.pullToRefresh());
    EXPECT_EQ(f.refreshCount(), before + 2);
    EXPECT_EQ(f.aggregateSeconds()[1], 60 * 60) << "today rebuilt before the refresh";
}

// A refresh reloads today's sessions, the days before and the tasks: the figures are made again once for
// what the reloads bring in one turn, not at each reload's start and each arrival (each a repaint of
// every chart).
TEST(DashboardPanelController, ARefreshMakesItsFiguresOnceNotAtEveryReload) {
    SessionPanel f;
    DashboardPanelController panel(f.context());
    f.settleDashboard();
    ASSERT_EQ(panel.load(), DashboardPanelController::Load::ready);
    int changes = 0;
    // Connected once the panel is ready, so the changes of the first load are not counted.
    QObject::connect(&panel, &DashboardPanelController::changed, [&changes] { ++changes; });
    panel.refresh();
    f.settle();
    // refresh() starts the reloads without waiting for them. Both are awaited and some further
    // turns run, so that a late extra change would be counted too.
    awaitTask(f.container->readFuture(todaySessionsProvider));
    awaitTask(f.container->readFuture(recentHistoricalSessionsProvider));
    for (int i = 0; i < 5; ++i)
        processEvents();
    // Today's sessions and the days before (read on a worker) may come in two turns; before, every reload's
    // start and every arrival made them again (5 here).
    EXPECT_LE(changes, 2);
    // The lower bound keeps the test from passing when a refresh changes nothing at all.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(panel.data().metrics.totalActiveSeconds, 90 * 60);
}

// The score's baseline bonus comes from the 14 days before, read on a worker: the first figures wait for
// them rather than show a score that jumps once they come.
TEST(DashboardPanelController, TheFirstFiguresWaitForTheDaysBefore) {
    // Shared, because the provider's override keeps its own hold on the gate that the test opens
    // later.
    auto gate = std::make_shared<ManualGate>();
    SessionPanel f({recentHistoricalSessionsProvider.overrideWith(
        [gate](Ref&) -> QCoro::Task<SharedSessions> {
            co_await gate->wait();
            // An empty history, so the total at the end comes from today's sessions alone.
            co_return std::make_shared<const std::vector<AppSession>>();
        })});
    DashboardPanelController panel(f.context());
    f.settle();
    awaitTask(f.container->readFuture(todaySessionsProvider));
    processEvents();
    // Today's sessions are there by now; the history is what still holds the panel back.
    EXPECT_EQ(panel.load(), DashboardPanelController::Load::loading);
    gate->open();
    // Stops at the first ready state and gives up after five turns, so a panel that stays loading
    // fails below instead of hanging the run.
    for (int i = 0; i < 5 && panel.load() != DashboardPanelController::Load::ready; ++i)
        processEvents();
    ASSERT_EQ(panel.load(), DashboardPanelController::Load::ready);
    EXPECT_EQ(panel.data().metrics.totalActiveSeconds, 90 * 60);
}

} // namespace session_detail_controller_test
