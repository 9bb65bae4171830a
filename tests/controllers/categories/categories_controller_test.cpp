/*
 * Drives a CategoriesController and the controllers behind its tabs and override dialog over a
 * real local database, then checks what each change left in the rules, sessions, day totals,
 * toasts and on-screen rows. The usual path is fixture, controller, settle(), one awaited write,
 * settle() again, then the checks. The writes are coroutines, so awaitTask() runs one to its end,
 * while settle() lets the read models and rows catch up with it. Checks on stored data read the
 * repository directly and can run without settling; checks on rows cannot. Tests about order hook
 * a signal or a refresh to look at the state in the middle of a write.
 */
#include "controllers/categories/categories_controller.h"

#include "categories_fixture.h"
#include "controllers/categories/category_classification_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rule_override_controller.h"
#include "controllers/categories/rules_controller.h"
#include "controllers/categories/rules_list_model.h"
#include "fakes/qstring_printer.h"
#include "providers/dashboard_refresh_notifier.h"
#include "providers/service_providers.h"
#include "providers/settings_providers.h"
#include "providers/tour_flag.h"
#include "services/metrics/chart_data_helper.h"
#include "services/repository/storage_health.h"
#include "storage/preference_keys.h"

#include <QSignalSpy>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace categories_controller_test {

namespace {

using Model = QuickClassifyModel;

// The row of `item` in the tab's list, -1 when it is not listed.
int rowOf(const QuickClassifyModel& model, const QString& item) {
    // A plain scan from the top, done anew on each call, so the answer stays right after the model
    // has been reset or reordered.
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.itemAt(row) == item)
            return row;
    return -1;
}

QVariant cell(const QuickClassifyModel& model, const QString& item, int role) {
    // An item that is not listed gives row -1 and so an invalid index, whose data is an empty
    // QVariant: it reads as "", false or 0 instead of failing.
    return model.index(rowOf(model, item)).data(role);
}

} // namespace

// The row shows the chosen category as soon as the rule's engine is rebuilt, before the re-classification
// (minutes over a year) has stored a single session; and so does a reset.
TEST(CategoriesController, AMappedRowShowsItsCategoryBeforeTheSessionsAreClassifiedAgain) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    QuickClassifyController& apps = *screen.apps();
    apps.setOnScreen(true);
    const Model& model = *apps.model();
    // One text the Slack row has shown, paired with the category its session had in the database
    // at that same moment. The pair is what lets the test prove the order of two events after both
    // are over.
    struct Seen {
        QString row;
        std::optional<qint64> stored;
    };
    std::vector<Seen> seen;
    // Adds an entry when the row's text differs from the last one noted. Repeated signals with an
    // unchanged text are dropped, so an entry keeps the stored category from the first moment its
    // text appeared, not from a later repaint.
    const auto note = [&] {
        const QString row = cell(model, "Slack", Model::CategoryNameRole).toString();
        if (seen.empty() || seen.back().row != row)
            seen.push_back({row, f.sessionCategory("s-slack")});
    };
    // The model may announce the new category as a changed cell, a reset or a new layout.
    // Listening to the three keeps the test independent of which one it uses.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, note);
    QObject::connect(&model, &QAbstractItemModel::modelReset, note);
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, note);
    // This also seeds the list with the starting state, "Miscellaneous" with 9 stored.
    note(); // read as a view reads its rows

    awaitTask(apps.mapItem("Slack", *f.social));
    f.settle();
    ASSERT_FALSE(seen.empty());
    // The search takes the first "Social" entry, since a later one could have been noted after the
    // session was already stored with 5.
    const auto firstSocial = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.row == "Social"; });
    ASSERT_NE(firstSocial, seen.end());
    EXPECT_EQ(firstSocial->stored, 9) << "shown while the session still has its old category";
    // Checked after the task and settle(), so 9 in the entry and 5 here together show that the row
    // came first and the session second.
    EXPECT_EQ(f.sessionCategory("s-slack"), 5);

    // The "Miscellaneous" entry from the start must go, or the search below would find that one
    // instead of the row after the reset. note() then seeds the list with "Social" and 5.
    seen.clear();
    note();
    awaitTask(apps.resetItem("Slack"));
    f.settle();
    const auto firstBack =
        std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.row == "Miscellaneous"; });
    ASSERT_NE(firstBack, seen.end());
    EXPECT_EQ(firstBack->stored, 5) << "shown while the session still has the mapped category";
}

// Follows one mapping through its life: created, changed to another category, reset, and reset
// once more with nothing left to remove. After each step the stored rule, the session and the row
// are compared, so that none of them can lag behind the others unnoticed.
TEST(CategoriesController, MappingAnAppWritesOneRuleReclassifiesAndUndoRestores) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    QuickClassifyController& apps = *screen.apps();
    ASSERT_EQ(apps.loadState().kind, TabLoadState::Kind::ready);
    const Model& model = *apps.model();
    EXPECT_EQ(cell(model, "Slack", Model::CategoryNameRole).toString(), "Miscellaneous")
        << "no rule: the fallback";
    EXPECT_FALSE(cell(model, "Slack", Model::OverriddenRole).toBool());
    // The fixture stores sessions but no totals. Whatever appears here later was written by the
    // re-classification.
    EXPECT_EQ(f.aggregateSeconds(), (std::map<qint64, qint64>{})) << "nothing aggregated before";

    awaitTask(apps.mapItem("Slack", *f.social));
    f.settle();
    std::vector<TrackingRule> own = f.ownRules();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].appName, "Slack");
    // The mapping names the app alone. The domain and the title pattern are absent, not empty
    // texts, unlike in a rule made with the rule form.
    EXPECT_FALSE(own[0].urlDomain.has_value());
    EXPECT_FALSE(own[0].windowTitleRegex.has_value());
    EXPECT_EQ(own[0].categoryId, 5);
    EXPECT_EQ(f.sessionCategory("s-slack"), 5) << "the stored session is classified again";
    EXPECT_EQ(f.sessionCategory("s-code"), 1);
    // Code's 60 minutes give 3600 seconds under category 1 and Slack's 30 minutes give 1800 under
    // category 5. Code is there too because the totals are rebuilt for the day, not just for the
    // app that was mapped.
    EXPECT_EQ(f.aggregateSeconds(), (std::map<qint64, qint64>{{1, 3600}, {5, 1800}})) << "the day is rebuilt";
    EXPECT_EQ(cell(model, "Slack", Model::CategoryNameRole).toString(), "Social");
    EXPECT_TRUE(cell(model, "Slack", Model::OverriddenRole).toBool());
    // The role gives a position in the list of categories, not an id: Social is at position 1
    // after Development, while its id is 5.
    EXPECT_EQ(cell(model, "Slack", Model::MappedCategoryRole).toInt(), 1) << "the drop-down shows Social";
    EXPECT_TRUE(f.toasts.isEmpty()) << "a mapping shows no toast";

    // Mapping it again updates the same rule, found among the user's own rules: the shared default rules
    // (a thousand in use) are not read on the window's connection for it.
    const std::optional<QString> ruleId = own[0].id;
    QStringList ruleReads;
    // Notes for each rule query the field of its first condition, or "all" when it has none. A
    // read of the whole rules table would therefore show up as "all" in the list.
    const auto noteRuleReads = [&ruleReads](const QString& type, const std::vector<LocalQuery>& queries) {
        if (type == QLatin1String("TrackingRule"))
            for (const LocalQuery& query : queries)
                ruleReads << (query.where.empty() ? QStringLiteral("all") : query.where.front().field);
    };
    f.repository->localStore().setReadObserver(noteRuleReads);
    awaitTask(apps.mapItem("Slack", *f.development));
    // The observer is taken off before settle(), which waits for the rules to be read again for
    // the screen and would add entries that the mapping did not cause.
    f.repository->localStore().setReadObserver({});
    // The lists must be equal, so this demands exactly one rule query, narrowed by the user's id
    // first.
    EXPECT_EQ(ruleReads, QStringList{"userId"});
    f.settle();
    own = f.ownRules();
    ASSERT_EQ(own.size(), 1u);
    // The same id shows that the rule was updated in place. A delete followed by an insert would
    // also leave one rule, but with the count alone that could not be told apart.
    EXPECT_EQ(own[0].id, ruleId);
    EXPECT_EQ(own[0].categoryId, 1);

    awaitTask(apps.resetItem("Slack"));
    f.settle();
    EXPECT_TRUE(f.ownRules().empty());
    EXPECT_EQ(f.sessionCategory("s-slack"), 9) << "back to the fallback";
    // Slack's 1800 seconds move to 9 and no entry for 5 or a doubled one for 1 remains, so the
    // rebuild replaces the old totals instead of adding to them.
    EXPECT_EQ(f.aggregateSeconds(), (std::map<qint64, qint64>{{1, 3600}, {9, 1800}}));
    EXPECT_FALSE(cell(model, "Slack", Model::OverriddenRole).toBool());
    // The whole list is compared: the two mappings before added nothing, and the reset added this
    // one toast.
    EXPECT_EQ(
        f.toasts,
        QStringList{
            QStringLiteral("%1 Reset override for \"Slack\" to default.").arg(int(AppToastVariant::info))});

    // Nothing to undo: no toast, nothing written.
    awaitTask(apps.resetItem("Slack"));
    EXPECT_EQ(f.toasts.size(), 1);
}

// A refresh of the records (each rule change makes one) that brings the apps, categories and rules back as
// they were changes nothing on the apps tab: no row is repainted.
TEST(CategoriesController, ARefreshThatChangesNothingRepaintsNoRow) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    screen.apps()->setOnScreen(true);
    f.settle();
    const Model& model = *screen.apps()->model();
    for (int row = 0; row < model.rowCount(); ++row)
        model.index(row).data(Model::CategoryNameRole); // every row shown once
    // The spies start after the first load has settled, so that the signals of filling the model
    // are not counted.
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // A bare refresh with no write before it. The providers read again and deliver equal values,
    // which the model has to recognise as no change.
    f.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
    f.settle();
    EXPECT_EQ(repainted.count(), 0);
    EXPECT_EQ(reset.count(), 0);

    // A rule that changes one app's category repaints that app's row only.
    awaitTask(screen.apps()->mapItem("Slack", *f.social));
    f.settle();
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(repainted.isEmpty());
    // The first two arguments of dataChanged are the top left and bottom right cells. Both must
    // lie in Slack's row, which rules out one signal that spans several rows.
    for (const QList<QVariant>& signal : repainted) {
        EXPECT_EQ(signal[0].toModelIndex().row(), rowOf(model, "Slack"));
        EXPECT_EQ(signal[1].toModelIndex().row(), rowOf(model, "Slack"));
    }
}

// Destroys the screen, and later the dialog, from inside a running write. The coroutine must then
// finish its work on the database without touching the destroyed controller and without showing a
// toast.
TEST(CategoriesController, AWriteCompletesAfterTheScreenIsGoneButShowsNothing) {
    CategoriesFixture f;
    // Held by pointer so that the listener below can destroy it in the middle of a task.
    auto screen = std::make_unique<CategoriesController>(f.context());
    std::unique_ptr<RuleOverrideController> dialog;
    f.settle();
    awaitTask(screen->apps()->mapItem("Slack", *f.social));

    // The user leaves while the work runs: here, when its refresh goes out.
    ProviderSubscription leave = f.container->listen(dashboardRefreshProvider, [&](const auto&, const auto&) {
        screen.reset();
        dialog.reset();
    });
    // The task's own refresh fires the listener, so the controller that started the task is gone
    // before the task ends.
    awaitTask(screen->apps()->resetItem("Slack"));
    // Proves that the listener ran. If no refresh had gone out, the checks below would only
    // describe an ordinary reset.
    EXPECT_EQ(screen, nullptr);
    EXPECT_TRUE(f.ownRules().empty()) << "the delete and the reclassification still ran";
    EXPECT_EQ(f.sessionCategory("s-slack"), 9);

    // The subscription is still active, so the new screen and dialog will be destroyed in the same
    // way by the refresh of the next write, the dialog's save.
    screen = std::make_unique<CategoriesController>(f.context());
    f.settle();
    dialog = std::make_unique<RuleOverrideController>(screen->rules()->defaultRows()[0].rule,
                                                      screen->rules()->categories(), f.context());
    // Position 1 is Social, so the override moves Code from category 1 to 5.
    dialog->select(1);
    bool closed = false;
    // Watches for the dialog's signal that it has saved. A dialog destroyed during the save must
    // not send it.
    QObject::connect(dialog.get(), &RuleOverrideController::saved, [&] { closed = true; });
    awaitTask(dialog->save());
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(f.sessionCategory("s-code"), 5) << "the override was written and applied";
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.toasts.isEmpty()) << "no toast for a closed screen or dialog";
}

// Do Not Track is a category like the others to the caller, but mapping to it removes the app's
// stored sessions instead of moving them.
TEST(CategoriesController, MappingToDoNotTrackDeletesTheSessionsAndDropsTheItem) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    awaitTask(screen.apps()->mapItem("Slack", *f.doNotTrack));
    f.settle();
    // An empty result means here that the session is no longer stored. With its only session gone,
    // Slack has nothing left to be listed for.
    EXPECT_FALSE(f.sessionCategory("s-slack").has_value());
    EXPECT_EQ(rowOf(*screen.apps()->model(), "Slack"), -1);
    EXPECT_EQ(f.ownRules().size(), 1u) << "the mapping stays, for the rules tab to delete";
}

// A screen made over rules already read lays them out as rows on the next turn, not while it is made.
TEST(CategoriesController, TheRulesRowsComeOnTheTurnAfterTheScreenIsMade) {
    CategoriesFixture f;
    // Both screens share the fixture's container, so this first one leaves the rules already
    // loaded for the second.
    CategoriesController first(f.context());
    f.settle();
    ASSERT_EQ(first.rules()->defaultRows().size(), 1u) << "the rules are read";
    CategoriesController screen(f.context());
    // No events are processed between making the screen and these checks, so rows laid out in the
    // constructor would show here as a ready state or a row count above 0.
    EXPECT_EQ(screen.rules()->loadState().kind, TabLoadState::Kind::loading);
    EXPECT_EQ(screen.rules()->model()->rowCount(), 0) << "not in the frame that shows the section";
    // The providers have their values already. What matters is the event processing at the end of
    // settle(), which gives the postponed layout its turn.
    f.settle();
    EXPECT_EQ(screen.rules()->loadState().kind, TabLoadState::Kind::ready);
    EXPECT_EQ(screen.rules()->defaultRows().size(), 1u);
    EXPECT_GT(screen.rules()->model()->rowCount(), 0);
}

TEST(CategoriesController, OverridingADefaultRuleFromTheRulesTab) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    RulesController& rules = *screen.rules();
    ASSERT_EQ(rules.defaultRows().size(), 1u);
    // A copy, so it keeps the state from before the override. Later checks have to ask
    // defaultRows() again.
    const RuleRow defaultRow = rules.defaultRows()[0];
    EXPECT_FALSE(defaultRow.overridden);
    EXPECT_EQ(defaultRow.priorityBadge, "P4");
    EXPECT_EQ(rules.ownCaption(), "YOUR CUSTOM OVERRIDES (0)");

    RuleOverrideController dialog(defaultRow.rule, rules.categories(), f.context());
    EXPECT_EQ(dialog.criteriaLines(), QStringList{"• App: Code"});
    // Position 0 is Development, the category of the default rule. The assertion stops the test
    // here because the select() calls below rely on this order.
    ASSERT_EQ(dialog.selectedIndex(), 0) << "starts on the rule's own category";
    bool closed = false;
    QObject::connect(&dialog, &RuleOverrideController::saved, [&] { closed = true; });
    dialog.select(1); // Social
    awaitTask(dialog.save());
    f.settle();

    EXPECT_TRUE(closed);
    const std::vector<TrackingRule> own = f.ownRules();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].appName, "Code");
    // The override copies the default rule's criteria as they are. An absent domain must not turn
    // into an empty text on the way.
    EXPECT_FALSE(own[0].urlDomain.has_value()) << "absent criteria stay absent";
    EXPECT_EQ(own[0].categoryId, 5);
    EXPECT_EQ(f.sessionCategory("s-code"), 5);
    ASSERT_EQ(rules.ownRows().size(), 1u);
    // The default rule stays listed next to the override and is only marked as overridden.
    EXPECT_TRUE(rules.defaultRows()[0].overridden);
    EXPECT_EQ(
        f.toasts.last(),
        QStringLiteral("%1 Custom rule override created successfully.").arg(int(AppToastVariant::success)));

    // Saving again keeps the one override; deleting it brings the default rule back.
    dialog.select(0);
    awaitTask(dialog.save());
    f.settle();
    ASSERT_EQ(f.ownRules().size(), 1u);
    // Equal ids mean that the stored override was changed from category 5 to 1, not joined or
    // replaced by another.
    EXPECT_EQ(f.ownRules()[0].id, own[0].id);
    awaitTask(rules.deleteRule(rules.ownRows()[0].rule));
    f.settle();
    EXPECT_TRUE(f.ownRules().empty());
    EXPECT_FALSE(rules.defaultRows()[0].overridden);
    EXPECT_EQ(f.sessionCategory("s-code"), 1);
    EXPECT_EQ(f.toasts.last(),
              QStringLiteral("%1 Matching rule override deleted.").arg(int(AppToastVariant::info)));
}

// Takes the form through its refusals in turn, a missing category, blank criteria and two bad
// patterns, and checks after them that no rule was stored. Then it submits valid input and checks
// which criteria count as the same rule.
TEST(CategoriesController, TheRuleFormValidatesThenWritesTheTrimmedCriteria) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    RulesController& rules = *screen.rules();
    int formChanges = 0;
    QObject::connect(&rules, &RulesController::formChanged, [&] { ++formChanges; });

    // No category: only the drop-down's message, nothing stored.
    rules.setAppName("Slack");
    awaitTask(rules.submitRuleForm());
    EXPECT_EQ(rules.categoryError(), "Please select a category");
    EXPECT_TRUE(f.ownRules().empty());

    // Blank criteria: the error toast, the form kept.
    rules.setAppName("   ");
    // Choosing a category clears the earlier message at once, without another submit.
    rules.selectTargetCategory(1);
    EXPECT_TRUE(rules.categoryError().isEmpty());
    awaitTask(rules.submitRuleForm());
    EXPECT_EQ(f.toasts.last(),
              QStringLiteral("%1 Please specify at least one criteria (App, Domain, or Regex).")
                  .arg(int(AppToastVariant::error)));
    EXPECT_TRUE(f.ownRules().empty());

    // A title pattern that does not compile, and one that runs away, are refused with a reason.
    rules.setAppName(" Slack ");
    rules.setWindowTitleRegex("([a-");
    awaitTask(rules.submitRuleForm());
    EXPECT_TRUE(rules.regexError().startsWith("Invalid pattern: ")) << rules.regexError().toStdString();
    // This pattern compiles, so a syntax check alone would let it pass. Its nested repeats make a
    // backtracking match try exponentially many splits of a long run of "a" that does not end the
    // text.
    rules.setWindowTitleRegex("(a+)+$");
    awaitTask(rules.submitRuleForm());
    EXPECT_TRUE(rules.regexError().startsWith("This pattern takes too long"))
        << rules.regexError().toStdString();
    EXPECT_TRUE(f.ownRules().empty());

    // Trimmed to "gen.*al", it matches the session's title "general", with ".*" taking "er". An
    // untrimmed pattern would ask for blanks that the title does not have, and the session would
    // stay in 9.
    rules.setWindowTitleRegex(" gen.*al ");
    awaitTask(rules.submitRuleForm());
    f.settle();
    std::vector<TrackingRule> own = f.ownRules();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].appName, "Slack");
    EXPECT_EQ(own[0].urlDomain, "") << "a blank field stores an empty text";
    EXPECT_EQ(own[0].windowTitleRegex, "gen.*al");
    EXPECT_EQ(f.sessionCategory("s-slack"), 5);
    EXPECT_EQ(rules.appName(), "") << "the form is cleared";
    EXPECT_FALSE(rules.targetCategory().has_value());
    EXPECT_TRUE(rules.regexError().isEmpty());
    EXPECT_EQ(
        f.toasts.last(),
        QStringLiteral("%1 Custom matching rule created successfully.").arg(int(AppToastVariant::success)));
    ASSERT_EQ(rules.ownRows().size(), 1u);
    EXPECT_EQ(rules.ownRows()[0].priorityBadge, "P5");
    EXPECT_EQ(rules.ownRows()[0].criteria, (QStringList{"App: Slack", "Regex: gen.*al"}));

    // The same criteria in another letter case update that rule; another pattern case is a new rule.
    rules.setAppName("SLACK");
    rules.setWindowTitleRegex("gen.*al");
    // The category has to be chosen again before each submit, because a successful one clears the
    // form.
    rules.selectTargetCategory(0);
    awaitTask(rules.submitRuleForm());
    rules.setAppName("Slack");
    // In a regular expression the case can change what matches, so this pattern is a different
    // criterion and makes a second rule.
    rules.setWindowTitleRegex("GEN.*AL");
    rules.selectTargetCategory(0);
    awaitTask(rules.submitRuleForm());
    own = f.ownRules();
    ASSERT_EQ(own.size(), 2u);
    // Both rules must be in category 1: the first through its update, the second from its
    // creation.
    for (const TrackingRule& rule : own)
        EXPECT_EQ(rule.categoryId, 1) << rule.windowTitleRegex.value_or("").toStdString();
    EXPECT_GT(formChanges, 0);
}

// A rule just created is listed while the sessions are still being classified by it, so it can be
// changed or deleted at once; it stays listed once they are.
TEST(CategoriesController, ANewRuleIsListedBeforeItsReclassificationEnds) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    RulesController& rules = *screen.rules();
    // Stays empty until the first change signal at which the user has a rule listed. It then holds
    // Slack's stored category at that moment.
    std::optional<qint64> slackWhenListed;
    QObject::connect(&rules, &RulesController::changed, [&] {
        // Later signals are ignored, as they may come after the sessions were classified. The -1
        // for a missing session keeps that case apart from a rule that was never listed.
        if (!slackWhenListed && !rules.ownRows().empty())
            slackWhenListed = f.sessionCategory("s-slack").value_or(-1);
    });
    rules.setAppName("Slack");
    rules.selectTargetCategory(1);
    awaitTask(rules.submitRuleForm());
    f.settle();
    ASSERT_TRUE(slackWhenListed.has_value()) << "never listed";
    EXPECT_EQ(*slackWhenListed, 9) << "listed only after the sessions were classified again";
    EXPECT_EQ(f.sessionCategory("s-slack"), 5);
    ASSERT_EQ(rules.ownRows().size(), 1u);
    EXPECT_EQ(rules.ownRows()[0].rule.appName, "Slack");
}

TEST(CategoriesController, SettingACategoryToFocusChangesTheDashboardsFocusFigures) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    CategoryClassificationController& tab = *screen.classification();
    // Reads the sessions and the effective categories from the providers on each call, so the
    // figure follows the settings as the dashboard's would, not the rows of this tab.
    const auto focusSeconds = [&] {
        auto& c = *f.container;
        const auto today = awaitTask(c.readFuture(todaySessionsProvider));
        const auto categories = awaitTask(c.readFuture(effectiveCategoriesProvider));
        return ChartDataHelper::calculateTodayMetrics(today, &categories, nullptr, f.clock->now())
            .focusSeconds;
    };
    EXPECT_EQ(focusSeconds(), 0);

    // Listed: every category with an id but Do Not Track, by id.
    ASSERT_EQ(tab.rows().size(), 3u);
    EXPECT_EQ(tab.rows()[0].category.displayName, "Development");
    // Social has no user setting yet. What is shown comes from the category's own distraction
    // flag.
    EXPECT_EQ(tab.rows()[1].shown, CategoryClassification::distraction);
    EXPECT_EQ(tab.rows()[2].category.id, 9);

    // The empty second argument says that there is no setting so far, so this call creates one.
    awaitTask(tab.updateClassification(tab.rows()[0].category, std::nullopt, CategoryClassification::focus));
    f.settle();
    // Code's session of 60 minutes is the only one in Development, hence 3600 seconds.
    EXPECT_EQ(focusSeconds(), 3600) << "the effective categories count Development as focus";
    ASSERT_TRUE(tab.rows()[0].setting.has_value());
    // Copied out because the rows are replaced after the next change, while the id is still needed
    // for comparison.
    const UserCategorySetting setting = *tab.rows()[0].setting;
    // Focus sets the work flag as well and leaves distraction off.
    EXPECT_TRUE(setting.isFocusCategory && setting.isWorkCategory && !setting.isDistractionCategory);
    EXPECT_EQ(setting.userId, f.userId);
    EXPECT_EQ(tab.rows()[0].shown, CategoryClassification::focus);

    // Neutral keeps a setting (all flags off) under the same id; reset removes it.
    awaitTask(tab.updateClassification(tab.rows()[0].category, setting, CategoryClassification::neutral));
    f.settle();
    ASSERT_EQ(f.stored<UserCategorySetting>().size(), 1u);
    EXPECT_EQ(f.stored<UserCategorySetting>()[0].id, setting.id);
    EXPECT_EQ(tab.rows()[0].shown, CategoryClassification::neutral);
    EXPECT_EQ(focusSeconds(), 0);
    awaitTask(tab.resetClassification(*tab.rows()[0].setting));
    f.settle();
    // Neutral and reset differ in the store: neutral is a row with its flags off that overrides
    // the category, reset leaves no row and the category's own flags apply again.
    EXPECT_TRUE(f.stored<UserCategorySetting>().empty());
    EXPECT_FALSE(tab.rows()[0].setting.has_value());
}

// A delete or reset the disk refuses is said on screen with why, and what was stored stays.
TEST(CategoriesController, ARefusedDeleteOrResetIsShownAndKeepsWhatWasStored) {
    const QString readOnly = StorageHealth::plainWords(SQLITE_READONLY);
    // Each case gives a write to be refused, the sentence expected on screen and a check that the
    // stored row survived. The writes are functions because the rule or setting they act on exists
    // only once the loop has prepared it.
    const struct {
        const char* what;
        std::function<QCoro::Task<void>(CategoriesController&, CategoriesFixture&)> write;
        QString message;
        std::function<bool(CategoriesFixture&)> kept;
    } cases[] = {
        {"an own rule deleted on the rules tab",
         [](CategoriesController& screen, CategoriesFixture&) {
             return screen.rules()->deleteRule(screen.rules()->ownRows().at(0).rule);
         },
         QStringLiteral("The rule could not be deleted: %1.").arg(readOnly),
         [](CategoriesFixture& f) { return f.ownRules().size() == 1u; }},
        {"an app's mapping reset on the apps tab",
         [](CategoriesController& screen, CategoriesFixture&) { return screen.apps()->resetItem("Slack"); },
         QStringLiteral("The rule could not be deleted: %1.").arg(readOnly),
         [](CategoriesFixture& f) { return f.ownRules().size() == 1u; }},
        {"a category's classification reset",
         [](CategoriesController& screen, CategoriesFixture&) {
             // Row 0 is Development, the category that the loop gives a setting to.
             return screen.classification()->resetClassification(*screen.classification()->rows()[0].setting);
         },
         QStringLiteral("The change could not be saved: %1.").arg(readOnly),
         [](CategoriesFixture& f) { return f.stored<UserCategorySetting>().size() == 1u; }},
    };
    for (const auto& c : cases) {
        // A new fixture per case, so a toast or row from one refusal cannot reach the next.
        CategoriesFixture f;
        CategoriesController screen(f.context());
        f.settle();
        // Both a rule and a setting are made for each case, whichever of the two it needs, so the
        // cases can share one preparation.
        awaitTask(screen.apps()->mapItem("Slack", *f.social));
        awaitTask(screen.classification()->updateClassification(*f.development, std::nullopt,
                                                                CategoryClassification::focus));
        f.settle();
        ASSERT_EQ(screen.rules()->ownRows().size(), 1u) << c.what;
        ASSERT_TRUE(screen.classification()->rows()[0].setting) << c.what;
        // Toasts from the preparation are dropped, so that the exact comparison below sees those
        // of the refused write alone.
        f.toasts.clear();

        // With query_only on, SQLite refuses writes on this connection with SQLITE_READONLY but
        // still answers reads, so the controllers can look up the row and fail at the delete
        // itself.
        f.repository->database().executeScript(QStringLiteral("PRAGMA query_only = ON"));
        // The failure is both shown as a toast and passed on to the caller, so awaiting the task
        // throws.
        EXPECT_ANY_THROW(awaitTask(c.write(screen, f))) << c.what;
        f.repository->database().executeScript(QStringLiteral("PRAGMA query_only = OFF"));
        EXPECT_EQ(f.toasts,
                  QStringList{QStringLiteral("%1 %2").arg(int(AppToastVariant::error)).arg(c.message)})
            << c.what;
        EXPECT_TRUE(c.kept(f)) << c.what;
    }
}

// A mapping stored here is carried out here whatever the cloud answers: every session of the app is
// classified again at once, the cloud's refusal is said once, in words, and its write stays queued.
TEST(CategoriesController, AMappingTheCloudRefusesIsCarriedOutHereSaidOnceAndStaysOwed) {
    for (const RuleWriteRefusal& c : kRuleWriteRefusals) {
        SCOPED_TRACE(c.status);
        CategoriesFixture f({}, true);
        // Three earlier days with four sessions each give 12, and this morning's s-slack makes the
        // 13 expected below. The earlier days show that the work is not limited to today.
        f.earlierSlackDays(3, 4);
        CategoriesController screen(f.context());
        f.settle();
        f.toasts.clear();
        // Set after the preparation, so the failure meets the mapping's own write and not the
        // requests made while the screen loads.
        f.cloud.backend.failPath("/rest/v1/tracking_rules", c.status);

        awaitTask(screen.apps()->mapItem("Slack", *f.social));
        f.settle();

        EXPECT_EQ(f.slackSessionsIn(5), 13);
        EXPECT_EQ(f.ownRules().size(), 1u) << "the rule stands here";
        // The full list is compared, so a second toast for the same refusal would fail the test.
        EXPECT_EQ(f.toasts, QStringList{c.toast()});
        EXPECT_EQ(f.queuedRuleWrites(), 1) << "the rule's write stays queued";
    }
}

// A rule change whose re-classification cannot rebuild a day's totals says so; the rule stays stored.
TEST(CategoriesController, ADayWhoseTotalsCannotBeRebuiltAfterARuleChangeIsSaid) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    f.settle();
    f.toasts.clear();
    // Each trigger aborts one kind of write to the totals table, so the rebuild fails whether it
    // deletes, updates or inserts first. Rules and sessions are in other tables and can still be
    // written.
    for (const char* what : {"INSERT", "UPDATE", "DELETE"})
        f.repository->database().executeScript(
            QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON HourlyCategoryAggregate "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(what)));
    // The rule is stored before the totals are rebuilt, so the task throws while the rule remains.
    EXPECT_ANY_THROW(awaitTask(screen.apps()->mapItem("Slack", *f.social)));
    f.settle();
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("%1 Some days' totals could not be updated. They will be "
                                                   "updated at the next start.")
                                        .arg(int(AppToastVariant::error))});
    EXPECT_EQ(f.ownRules().size(), 1u);
}

TEST(CategoriesController, TheTourIsDueUntilCompleted) {
    CategoriesFixture f;
    CategoriesController screen(f.context());
    TourFlag flag = screen.tourFlag();
    EXPECT_FALSE(flag.isCompleted());
    flag.complete();
    // Lets the events queued by complete() run before the flag and the stored preference are read.
    processEvents();
    EXPECT_TRUE(flag.isCompleted());
    EXPECT_EQ(f.preferences->getBool(QStringLiteral("has_completed_tour_categories")), true);
    // The steps come from a static function and need no screen. The size is asserted first because
    // the checks below index up to 3.
    const std::vector<TourTarget> steps = CategoriesController::tourTargets(false);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].identify, "categories_header");
    EXPECT_EQ(steps[3].key, CategoriesController::kAppsListKey);
    EXPECT_EQ(steps[3].align, TourAlign::top);
}

} // namespace categories_controller_test
