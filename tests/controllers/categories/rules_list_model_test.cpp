/*
 * Checks that the rules list reports changes row by row, so that a view need not be rebuilt. Own
 * rules and defaults form one run of rows, each part being a caption followed by its rules or by
 * one empty text. Spies records the inserted and removed ranges, and persistent indexes show
 * whether untouched rows move along with them. The first test feeds the model directly; the second
 * drives it through the controllers and installs a global LocaleSettings instance for that time.
 */
#include "controllers/categories/rules_list_model.h"

#include "categories_fixture.h"
#include "controllers/categories/categories_controller.h"
#include "controllers/categories/rule_override_controller.h"
#include "controllers/categories/rules_controller.h"
#include "fakes/qstring_printer.h"
#include "i18n/locale_settings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace rules_list_model_test {

namespace {

using Model = RulesListModel;
using Kind = RulesListModel::Kind;

// The id also serves as the application name, and the badge and category are the same for all
// rules, so rows differ by id and by the two flags.
RuleRow rule(const char* id, bool own, bool overridden = false) {
    return RuleRow{.rule = TrackingRule({.id = QString::fromUtf8(id), .appName = QString::fromUtf8(id)}),
                   .own = own,
                   .overridden = overridden,
                   .priorityBadge = QStringLiteral("P4"),
                   .categoryName = QStringLiteral("Coding"),
                   .criteria = {QStringLiteral("App: ") + QString::fromUtf8(id)}};
}

// Each row as "<kind> <text or rule id>".
QStringList shown(const QAbstractItemModel& model) {
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        switch (Kind(index.data(Model::KindRole).toInt())) {
        case Kind::caption:
            rows << QStringLiteral("caption ") + index.data().toString();
            break;
        case Kind::empty:
            rows << QStringLiteral("empty ") + index.data().toString();
            break;
        case Kind::rule:
            rows << QStringLiteral("rule ") + index.data(Model::RuleIdRole).toString();
            break;
        }
    }
    return rows;
}

struct Spies {
    explicit Spies(const QAbstractItemModel& model)
        : reset(&model, &QAbstractItemModel::modelReset), inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved) {}
    // take() leaves reset alone, so its count covers the whole life of the spies.
    QSignalSpy reset, inserted, removed;

    // Each insertion and removal as "+first-last" or "-first-last", then cleared.
    QStringList take() {
        QStringList changes;
        // Removals are listed first, whatever the real order was. Both signals carry the parent,
        // the first and the last row, so args[1] and args[2] form the range: "-1-6" means rows 1
        // to 6 were removed.
        for (const auto& [spy, sign] : {std::pair{&removed, u'-'}, std::pair{&inserted, u'+'}})
            for (const QList<QVariant>& args : *spy)
                changes << sign + QStringLiteral("%1-%2").arg(args[1].toInt()).arg(args[2].toInt());
        inserted.clear();
        removed.clear();
        return changes;
    }
};

} // namespace

TEST(RulesListModel, AChangeInsertsAndRemovesOnlyTheRowsThatChanged) {
    Model model;
    Spies spies(model);
    model.setParts({"OWN (0)", {}, "no own"},
                   {"DEFAULT (3)", {rule("a", false), rule("b", false), rule("c", false)}, "no defaults"});
    EXPECT_EQ(shown(model), (QStringList{"caption OWN (0)", "empty no own", "caption DEFAULT (3)", "rule a",
                                         "rule b", "rule c"}));
    EXPECT_TRUE(model.index(2).data(Model::SecondPartRole).toBool()) << "the gap above the second part";
    EXPECT_FALSE(model.index(0).data(Model::SecondPartRole).toBool());
    // Throws away the signals of the first fill; the steps below count from here.
    spies.take();
    // A persistent index is moved by the model's insert and remove notices, so it follows rule b
    // from row 4 on and turns invalid, with row -1, once b is removed.
    const QPersistentModelIndex b = model.index(4);

    struct Step {
        const char* what;
        Model::Part own, defaults;
        QStringList changes;
        int rowOfB;
    };
    // Each step starts from the rows the one before it left, so their order matters. In the last,
    // seven rows become four: rows 1 to 6 leave as one block, the second caption with them, and an
    // empty text, a caption and an empty text come in at 1 to 3.
    const Step steps[] = {
        {"an own rule overriding b: the empty text goes, the rule comes, b stays",
         {"OWN (1)", {rule("x", true)}, "no own"},
         {"DEFAULT (3)", {rule("a", false), rule("b", false, true), rule("c", false)}, "no defaults"},
         {"-1-1", "+1-1"},
         4},
        {"a default rule between a and b",
         {"OWN (1)", {rule("x", true)}, "no own"},
         {"DEFAULT (4)", {rule("a", false), rule("n", false), rule("b", false, true), rule("c", false)}, ""},
         {"+4-4"},
         5},
        {"nothing changes but a text",
         {"EIGENE (1)", {rule("x", true)}, "keine"},
         {"STANDARD (4)", {rule("a", false), rule("n", false), rule("b", false, true), rule("c", false)}, ""},
         {},
         5},
        {"everything goes",
         {"OWN (0)", {}, "no own"},
         {"DEFAULT (0)", {}, "no defaults"},
         {"-1-6", "+1-3"},
         -1},
    };
    for (const Step& step : steps) {
        model.setParts(step.own, step.defaults);
        EXPECT_EQ(spies.take(), step.changes) << step.what;
        EXPECT_EQ(b.row(), step.rowOfB) << step.what;
        EXPECT_EQ(model.index(0).data().toString(), step.own.caption) << step.what;
        // Rule b is overridden from the first step on, and a kept row must show this new flag
        // although it was neither removed nor inserted.
        if (b.isValid()) {
            EXPECT_TRUE(b.data(Model::OverriddenRole).toBool()) << step.what;
        }
    }
    EXPECT_EQ(shown(model),
              (QStringList{"caption OWN (0)", "empty no own", "caption DEFAULT (0)", "empty no defaults"}));
    EXPECT_EQ(spies.reset.count(), 0) << "never rebuilt as a whole";
}

// The rows the rules tab shows, read through the model: captions with their counts upper-cased, the
// empty text, a rule's badge, category, chips and button; a rule change and a language change update
// them in place.
TEST(RulesListModel, TheRulesTabRowsFollowRuleAndLanguageChangesInPlace) {
    CategoriesFixture f;
    LocaleSettings locales(f.preferences, nullptr);
    LocaleSettings::setInstance(&locales);
    {
        // The inner block ends the controller's life while the locale settings are still
        // installed.
        CategoriesController screen(f.context());
        f.settle();
        RulesController& rules = *screen.rules();
        const Model& model = *rules.model();
        EXPECT_EQ(shown(model), (QStringList{"caption YOUR CUSTOM OVERRIDES (0)",
                                             "empty No custom override rules yet. Create overrides using the "
                                             "form or from System Taxonomy.",
                                             "caption DEFAULT SYSTEM TAXONOMY (1)", "rule default-code"}));
        const QPersistentModelIndex code = model.index(3);
        EXPECT_EQ(code.data(Model::PriorityBadgeRole), "P4");
        EXPECT_EQ(code.data(), "Development");
        EXPECT_EQ(code.data(Model::CategoryColorRole).value<QColor>(), QColor("#3498db"));
        EXPECT_EQ(code.data(Model::CriteriaRole).toStringList(), QStringList{"App: Code"});
        EXPECT_FALSE(code.data(Model::OwnRole).toBool());
        EXPECT_FALSE(code.data(Model::OverriddenRole).toBool());
        Spies spies(model);

        // Overriding the default rule: one own row comes in place of the empty text.
        RuleOverrideController dialog(rules.model()->ruleAt(code.row())->rule, rules.categories(),
                                      f.context());
        dialog.select(1); // Social
        awaitTask(dialog.save());
        f.settle();
        // The own rule takes row 1 from the empty text; one row out and one in leave the default
        // rule at row 3.
        EXPECT_EQ(spies.take(), (QStringList{"-1-1", "+1-1"}));
        EXPECT_EQ(model.index(0).data(), "YOUR CUSTOM OVERRIDES (1)");
        EXPECT_EQ(model.index(1).data(), "Social");
        EXPECT_TRUE(model.index(1).data(Model::OwnRole).toBool());
        EXPECT_EQ(code.row(), 3);
        EXPECT_TRUE(code.data(Model::OverriddenRole).toBool());

        // Another language: the same rows, reworded.
        awaitTask(locales.setLocale(AppLocale::de));
        // A new wording must not count as another row, so nothing is inserted or removed.
        EXPECT_EQ(spies.take(), QStringList{});
        EXPECT_EQ(model.index(0).data(), "IHRE BENUTZERDEFINIERTEN ÜBERSCHREIBUNGEN (1)");
        EXPECT_EQ(code.row(), 3);
        EXPECT_EQ(spies.reset.count(), 0);
    }
    // The instance is global and must be cleared before locales is destroyed. The checks in this
    // test are all EXPECT, which go on after a failure; an ASSERT would return early and skip this
    // line.
    LocaleSettings::setInstance(nullptr);
}

} // namespace rules_list_model_test
