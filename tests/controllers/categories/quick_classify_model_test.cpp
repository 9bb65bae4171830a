/*
 * Checks the list that shows applications or websites with their categories. Items set on the
 * model are filtered by the query, and each remaining row takes its category from the current
 * engine, while the rule list handed over beside the engine tells whether the row is mapped or
 * overridden. The engine may come with setClassification() or later from the source function. The
 * repaint test reads every row before it watches dataChanged, because the model compares new
 * answers with those already shown.
 */
#include "controllers/categories/quick_classify_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quick_classify_model_test {

namespace {

using Model = QuickClassifyModel;

std::shared_ptr<const Category> category(qint64 id, const char* name, const char* color) {
    return std::make_shared<const Category>(
        Category{.id = id, .displayName = QString::fromUtf8(name), .colorHex = QString::fromUtf8(color)});
}

// Reads the rows as shown, after filtering, so row numbers here are not positions in the list
// given to setItems().
QStringList listed(const Model& model) {
    QStringList items;
    for (int row = 0; row < model.rowCount(); ++row)
        items << model.itemAt(row);
    return items;
}

} // namespace

TEST(QuickClassifyModel, FiltersByTheTrimmedLowerCasedQuery) {
    Model model(RuleField::appName);
    model.setItems({"Code", "Notepad", "VSCode", "Xcode", "barcode scanner", "zsh"});
    // The outer spaces go and the case is folded, so this searches for "code" anywhere in an item:
    // "Notepad" and "zsh" drop out.
    model.setQuery("  CODE ");
    EXPECT_EQ(listed(model), (QStringList{"Code", "VSCode", "Xcode", "barcode scanner"}));
    // The space inside the query counts: "code s" is found in "barcode scanner" alone.
    model.setQuery("  CODE s");
    EXPECT_EQ(listed(model), (QStringList{"barcode scanner"})) << "typing on narrows";
    // A shorter query must search the full item list again, not the rows left by the last one, or
    // "Notepad" could not come back.
    model.setQuery("o");
    EXPECT_EQ(listed(model), (QStringList{"Code", "Notepad", "VSCode", "Xcode", "barcode scanner"}))
        << "deleting widens again";
    model.setQuery("");
    EXPECT_EQ(model.rowCount(), 6);
    model.setQuery("nothing like it");
    EXPECT_EQ(model.rowCount(), 0);
    model.setItems({"Nothing Like It", "Other"});
    EXPECT_EQ(listed(model), (QStringList{"Nothing Like It"})) << "the query stays across new items";
}

TEST(QuickClassifyModel, RowsShowTheEnginesCategoryAndTheUsersOwnMapping) {
    const auto dev = category(1, "Development", "#3498db");
    const auto misc = category(9, "Miscellaneous", "#8395a7");
    Model model(RuleField::appName);
    model.setItems({"Code", "Slack", "Terminal", ""});
    // Finds the row by its item text, so the checks don't depend on row order. An unknown item
    // gives an invalid QVariant, which converts to false, 0 or an empty text and could pass a
    // check for those values.
    const auto row = [&](const QString& item, int role) {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.itemAt(r) == item)
                return model.index(r).data(role);
        return QVariant();
    };

    // Before the engine exists: grey, no category, no mapping shown.
    EXPECT_FALSE(row("Code", Model::HasCategoryRole).toBool());
    EXPECT_EQ(row("Code", Model::CategoryColorRole).value<QColor>().rgba(), 0xFF9E9E9E);
    // Before any classification the role gives -1; a classified item without a mapping gives 0, as
    // a later test shows.
    EXPECT_EQ(row("Code", Model::MappedCategoryRole).toInt(), -1);
    EXPECT_EQ(row("Code", Model::AvatarLetterRole).toString(), "C");
    EXPECT_EQ(row("", Model::AvatarLetterRole).toString(), "?");

    const std::vector<TrackingRule> rules = {
        TrackingRule({.id = QStringLiteral("d"), .appName = QStringLiteral("Code"), .category = dev}),
        TrackingRule({.id = QStringLiteral("m"),
                      .userId = QStringLiteral("me"),
                      .appName = QStringLiteral("slack"),
                      .category = dev}),
        // Sets more than the app: it decides the category but is not a one-field mapping.
        TrackingRule({.id = QStringLiteral("t"),
                      .userId = QStringLiteral("me"),
                      .appName = QStringLiteral("Terminal"),
                      .urlDomain = QStringLiteral(""),
                      .windowTitleRegex = QStringLiteral(".*"),
                      .category = dev}),
    };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The engine takes the user's rules apart from the defaults, while the model also gets the
    // whole list and the user's id.
    model.setClassification(
        {std::make_shared<const CategorizationEngine>(std::vector<TrackingRule>{rules[1], rules[2]},
                                                      std::vector<TrackingRule>{rules[0]}, *misc),
         {*misc, *dev},
         rules,
         QStringLiteral("me")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(row("Code", Model::CategoryNameRole).toString(), "Development");
    // The default rule names the application alone, so it gives a mapping to category 1, but
    // without an own rule the row isn't overridden.
    EXPECT_EQ(row("Code", Model::MappedCategoryRole).toInt(), 1);
    EXPECT_FALSE(row("Code", Model::OverriddenRole).toBool());
    EXPECT_TRUE(row("Slack", Model::OverriddenRole).toBool()) << "mapped ignoring letter case";
    EXPECT_EQ(row("Terminal", Model::CategoryNameRole).toString(), "Development");
    EXPECT_FALSE(row("Terminal", Model::OverriddenRole).toBool());
    EXPECT_EQ(row("Terminal", Model::CategoryColorRole).value<QColor>().rgba(), 0xFF3498DB);
    EXPECT_EQ(row("", Model::CategoryNameRole).toString(), "Miscellaneous") << "the fallback";
}

TEST(QuickClassifyModel, WebsitesResolveByTheirDomainOnly) {
    const auto social = category(5, "Social", "#e74c3c");
    const auto misc = category(9, "Miscellaneous", "#8395a7");
    Model model(RuleField::urlDomain);
    model.setItems({"github.com", "x.com"});
    const std::vector<TrackingRule> defaults = {
        TrackingRule({.id = QStringLiteral("x"), .urlDomain = QStringLiteral("x.com"), .category = social}),
        TrackingRule({.id = QStringLiteral("g"),
                      .appName = QStringLiteral("Chrome"),
                      .urlDomain = QStringLiteral("github.com"),
                      .category = social}),
    };
    model.setClassification(
        {std::make_shared<const CategorizationEngine>(std::vector<TrackingRule>{}, defaults, *misc),
         {*misc, *social},
         defaults,
         QStringLiteral("me")});
    EXPECT_EQ(model.index(0).data(Model::CategoryNameRole).toString(), "Miscellaneous")
        << "a rule that also names an app does not count";
    EXPECT_EQ(model.index(1).data(Model::CategoryNameRole).toString(), "Social");
}

TEST(QuickClassifyModel, AnEngineBuiltLaterIsTakenWhenRowsArePaintedAgain) {
    const auto misc = category(9, "Miscellaneous", "#8395a7");
    // Declared before the model, so it outlives the lambda that refers to it.
    std::shared_ptr<const CategorizationEngine> current;
    Model model(RuleField::appName);
    model.setItems({"Code"});
    model.setEngineSource([&] { return current; });
    model.setClassification({nullptr, {*misc}, {}, QStringLiteral("me")});
    EXPECT_FALSE(model.index(0).data(Model::HasCategoryRole).toBool()) << "no engine yet";

    current = std::make_shared<const CategorizationEngine>(std::vector<TrackingRule>{},
                                                           std::vector<TrackingRule>{}, *misc);
    // No setter is called after the engine appears: reading the row is enough to fetch it from the
    // source.
    EXPECT_EQ(model.index(0).data(Model::CategoryNameRole).toString(), "Miscellaneous");
    // The engine answers with its fallback, but no rule maps "Code", hence 0 and not the id 9.
    EXPECT_EQ(model.index(0).data(Model::MappedCategoryRole).toInt(), 0);
}

TEST(QuickClassifyModel, ANewClassificationRepaintsOnlyTheShownRowsWhoseAnswerChanged) {
    const auto dev = category(1, "Development", "#3498db");
    const auto chat = category(2, "Communication", "#2ecc71");
    const auto misc = category(9, "Miscellaneous", "#8395a7");
    const QStringList apps = {"Code", "Mail", "Slack", "Terminal", "Zoom"};
    // Builds a new engine object at every call, so equal answers can't be recognised by comparing
    // pointers.
    const auto engine = [&](const std::vector<TrackingRule>& user) {
        const std::vector<TrackingRule> defaults = {
            TrackingRule({.id = QStringLiteral("d"), .appName = QStringLiteral("Code"), .category = dev}),
            TrackingRule({.id = QStringLiteral("s"), .appName = QStringLiteral("Slack"), .category = chat}),
        };
        return std::make_shared<const CategorizationEngine>(user, defaults, *misc);
    };
    // Moves Slack from its default category 2 to category 1, which alters row 2 and no other.
    const TrackingRule slackIsDev({.id = QStringLiteral("u"),
                                   .userId = QStringLiteral("me"),
                                   .appName = QStringLiteral("Slack"),
                                   .category = dev});
    const std::vector<Category> categories = {*misc, *dev, *chat};
    struct Case {
        const char* what;
        std::vector<TrackingRule> userRules;
        std::vector<Category> categories;
        std::vector<std::pair<int, int>> repainted; // first and last row of each dataChanged
    };
    // The third case keeps the engine's rules, whose category still says "Development", and
    // renames category 1 in the list alone. Code is the one application in it, so row 0 is
    // repainted.
    const std::vector<Case> cases = {
        {"the same answers again", {}, categories, {}},
        {"one app mapped to another category", {slackIsDev}, categories, {{2, 2}}},
        {"a category renamed", {}, {*misc, Category{.id = 1, .displayName = QStringLiteral("Coding"),
                                                    .colorHex = QStringLiteral("#3498db")}, *chat},
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        Model model(RuleField::appName);
        model.setItems(apps);
        model.setClassification({engine({}), categories, {}, QStringLiteral("me")});
        // Reading a row gives the model an answer to compare with later, so without this loop the
        // expected repaints could be missing. The values themselves are not needed.
        for (int row = 0; row < model.rowCount(); ++row)
            model.index(row).data(Model::CategoryNameRole); // every row shown once
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setClassification({engine(c.userRules), c.categories, c.userRules, QStringLiteral("me")});
        std::vector<std::pair<int, int>> repainted;
        // dataChanged carries the top left and the bottom right index first; their rows give the
        // range.
        for (const QList<QVariant>& signal : changed)
            repainted.emplace_back(signal[0].toModelIndex().row(), signal[1].toModelIndex().row());
        EXPECT_EQ(repainted, c.repainted) << c.what;
    }
}

} // namespace quick_classify_model_test
