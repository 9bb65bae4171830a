#include "views/categories_view.h"

#include "controllers/categories/categories_fixture.h"
#include "controllers/categories/category_classification_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/quick_classify_model.h"
#include "controllers/categories/rules_controller.h"
#include "controllers/categories/rules_list_model.h"
#include "fakes/accessibility_updates.h"
#include "fakes/accessibility_events.h"
#include "fakes/accessibility_heard.h"
#include "fakes/manual_clock.h"
#include "fakes/qstring_printer.h"
#include "fakes/widget_screenshot.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "providers/settings_providers.h"
#include "services/theme/theme_service.h"
#include "services/toast/toast_controller.h"
#include "services/tour/tour_controller.h"
#include "ui/theme_applier.h"
#include "views/categories_classification_tab.h"
#include "views/categories_quick_classify_tab.h"
#include "views/categories_rules_tab.h"
#include "views/rule_override_dialog.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/list_row_delegate.h"
#include "widgets/load_state_stack.h"
#include "widgets/pill_tab_bar.h"
#include "widgets/rules_list_delegate.h"
#include "widgets/toast_overlay.h"
#include "widgets/tour_callout.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace categories_view_test {

namespace {

// The fixture's data and more of it, so every tab has something to show.
struct ScreenData : CategoriesFixture {
    explicit ScreenData(std::vector<Override> extra = {}) : CategoriesFixture(std::move(extra)) {
        const auto design = category(2, "Design", "#9b59b6");
        const auto communication = category(3, "Communication", "#f39c12");
        const auto entertainment = category(4, "Entertainment", "#e84393", false, true);
        for (const auto& c : {design, communication, entertainment})
            repository->localStore().upsert(*c);
        int minute = 9 * 60;
        for (const char* app :
             {"Figma", "Mail", "Terminal", "Spotify", "Zoom", "calculator", "Notes", "Finder"})
            session(app, app, "window", miscellaneous, minute++, 1);
        for (const char* title :
             {"github.com - Pull requests", "youtube.com - Music", "docs.google.com - Plan",
              "news.ycombinator.com - Hacker News", "stackoverflow.com - Question"})
            session(title, "Google Chrome", title, miscellaneous, minute++, 1);
        const auto rule = [&](const char* id, std::optional<QString> user, std::shared_ptr<const Category> c,
                              std::optional<QString> app, std::optional<QString> domain = std::nullopt,
                              std::optional<QString> regex = std::nullopt) {
            repository->localStore().upsert(TrackingRule({.id = QString::fromUtf8(id),
                                                          .userId = std::move(user),
                                                          .appName = std::move(app),
                                                          .urlDomain = std::move(domain),
                                                          .windowTitleRegex = std::move(regex),
                                                          .category = c}));
        };
        rule("d-figma", std::nullopt, design, QStringLiteral("Figma"));
        rule("d-mail", std::nullopt, communication, QStringLiteral("Mail"));
        rule("d-youtube", std::nullopt, entertainment, std::nullopt, QStringLiteral("youtube.com"));
        rule("d-jira", std::nullopt, development, QStringLiteral("Google Chrome"),
             QStringLiteral("jira.example.com"), QStringLiteral(".*sprint.*"));
        rule("d-meet", std::nullopt, communication, std::nullopt, std::nullopt, QStringLiteral("^Meet - "));
        rule("u-spotify", userId, entertainment, QStringLiteral("Spotify"));
        rule("u-mail", userId, development, QStringLiteral("Mail"));
        rule("u-github", userId, development, std::nullopt, QStringLiteral("github.com"));
        awaitTask(container->read(trackingServiceProvider)->initEngine());
        awaitTask(container->read(trackingServiceProvider)->recalculateCategories());
    }
};

AppTheme themeOf(bool dark) {
    return ThemeService::buildTheme(DesktopThemePlatform::windows,
                                    dark ? Brightness::dark : Brightness::light);
}

std::unique_ptr<CategoriesView> shownView(ScreenData& data, bool dark) {
    auto view = std::make_unique<CategoriesView>(data.context(), dark, DesktopThemePlatform::windows);
    ThemeApplier::applyTo(view.get(), themeOf(dark));
    view->resize(1200, 760);
    view->show();
    data.settle();
    processEvents();
    return view;
}

QString shot(const QString& name) {
    return QDir(screenshotFolder(QStringLiteral("categories"))).filePath(name + QStringLiteral(".png"));
}

void completeTour(ScreenData& data) {
    awaitTask(data.container->read(categoriesTourCompletedProvider.notifier())->completeTour());
}

// The screen after its tour, on the rules tab, opened by a click.
std::unique_ptr<CategoriesView> shownRulesTab(ScreenData& data) {
    completeTour(data);
    auto view = shownView(data, false);
    QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
    processEvents();
    return view;
}

using Action = RulesListDelegate::Action;

QModelIndex ruleIndex(CategoriesView& view, const char* id, bool own) {
    const RulesListModel& model = *view.controller()->rules()->model();
    return model.index(model.rowOfRule(QString::fromUtf8(id), own));
}

// The button the row of a rule shows.
Action actionOf(CategoriesView& view, const char* id, bool own) {
    return RulesListDelegate::actionOf(ruleIndex(view, id, own));
}

// Clicks the button of a rule's row where the list paints it.
void clickRuleButton(CategoriesView& view, const char* id, bool own) {
    QListView* list = view.rulesTab()->list();
    const QModelIndex index = ruleIndex(view, id, own);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      RulesListDelegate::actionRect(list->visualRect(index)).center());
}

// The rule shown in the list's current row; null when the current row is no rule.
const RuleRow* currentRule(CategoriesView& view) {
    return view.controller()->rules()->model()->ruleAt(view.rulesTab()->list()->currentIndex().row());
}

// Waits until `done` holds, each rule change being a few awaited steps, some of them on a worker.
void settleUntil(ScreenData& data, const std::function<bool()>& done) {
    runUntil(done);
    data.settle();
}

// The user's rule that names `app`, if any.
std::optional<TrackingRule> ownRuleForApp(ScreenData& data, const char* app) {
    for (const TrackingRule& rule : data.ownRules())
        if (rule.appName == app)
            return rule;
    return std::nullopt;
}

std::optional<qint64> categoryIdNamed(ScreenData& data, const QString& name) {
    for (const Category& category : data.stored<Category>())
        if (category.displayName == name)
            return category.id;
    return std::nullopt;
}

// What a screen reader is told of a row of `list`: its name, then its description.
std::pair<QString, QString> readOut(QListView* list, int row) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    if (!table)
        return {};
    QAccessibleInterface* cell = table->child(row);
    if (!cell)
        return {};
    return {cell->text(QAccessible::Name), cell->text(QAccessible::Description)};
}

} // namespace

// Each category's choice is one radio group named with its category: the arrows choose, and the focus
// stays on the group while the rows are built again.
TEST(CategoriesClassificationKeys, TheArrowsChooseAndTheFocusStaysOnTheCategorysChoice) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);
    QTest::mouseClick(view->tabBar()->tabButton(2), Qt::LeftButton);
    processEvents();
    const QString selector = QStringLiteral("category-classification-selector-1");
    // The row shown now (the rows a choice replaced go a little later).
    const auto shownChoice = [&]() -> QWidget* {
        for (QWidget* choice : view->findChildren<QWidget*>(selector))
            if (choice->isVisibleTo(view.get()))
                return choice;
        return nullptr;
    };
    const auto segmentOf = [&](int index) {
        QWidget* choice = shownChoice();
        return choice ? choice->findChild<QWidget*>(selector + "-" + QString::number(index)) : nullptr;
    };
    QWidget* first = shownChoice();
    ASSERT_TRUE(first);
    int chosen = -1;
    for (int i = 0; i < 4; ++i)
        if (segmentOf(i)->focusPolicy() & Qt::TabFocus)
            chosen = i;
    ASSERT_GE(chosen, 0);
    segmentOf(chosen)->setFocus();
    QTest::keyClick(view->window()->focusWidget(), Qt::Key_Right);
    const int next = (chosen + 1) % 4;
    const char* labels[] = {"Focus", "Work", "Neutral", "Distraction"};
    settleUntil(data, [&] {
        QWidget* choice = shownChoice();
        return choice && choice != first && (segmentOf(next)->focusPolicy() & Qt::TabFocus);
    });
    processEvents();
    QWidget* focused = view->window()->focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), selector + "-" + QString::number(next)) << "the focus stays on the choice";
    EXPECT_TRUE(focused->isVisibleTo(view.get()));
    QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(focused);
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_TRUE(segment->state().checked);
    EXPECT_EQ(segment->text(QAccessible::Name), QStringLiteral("Development: ") + labels[next]);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(focused->parentWidget())->text(QAccessible::Name),
              QStringLiteral("Development"));
}

// In a window, the page tabs come after what stands before the screen and before the page below them,
// however late the tabs were made.
TEST(CategoriesView, TabReachesThePageTabsBeforeThePage) {
    ScreenData data;
    completeTour(data);
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* view = new CategoriesView(data.context(), false, DesktopThemePlatform::windows, &window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(view, 1);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    data.settle();
    processEvents();
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->tabBar()->tabButton(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->appsTab()->searchField()) << "the page's search field";
}

// The first open builds the Apps tab alone; another tab is built when first chosen, its controls in the
// Tab order right after the tab bar, however late they were made. A hidden categories tab builds no rows
// on a change of look: it builds them when shown again.
TEST(CategoriesView, TheOtherTabsAreBuiltWhenFirstChosen) {
    ScreenData data;
    completeTour(data);
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* view = new CategoriesView(data.context(), false, DesktopThemePlatform::windows, &window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    ThemeApplier::applyTo(view, themeOf(false));
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(view, 1);
    column->addWidget(after);
    window.resize(1200, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    data.settle();
    processEvents();
    EXPECT_EQ(view->findChildren<QuickClassifyTab*>().size(), 1) << "the Apps tab only";
    EXPECT_EQ(view->findChild<CategoryClassificationTab*>(), nullptr);
    EXPECT_EQ(view->findChild<RulesTab*>(), nullptr);
    EXPECT_EQ(view->findChild<QWidget*>("rules-lists"), nullptr) << "no rules list at the first open";
    for (int tab : {1, 2, 3})
        EXPECT_FALSE(view->isTabBuilt(tab)) << tab;
    const RulesListModel& rules = *view->controller()->rules()->model();
    EXPECT_EQ(rules.rowCount(), 0) << "the rules are laid out as rows once their tab shows";

    QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
    EXPECT_TRUE(view->isTabBuilt(CategoriesController::rulesTab));
    EXPECT_GT(rules.rowCount(), 0);
    EXPECT_EQ(view->controller()->rules()->ownRows().size(), 3u);
    EXPECT_EQ(view->findChild<CategoryClassificationTab*>(), nullptr) << "nor another tab with it";
    view->tabBar()->tabButton(3)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view->findChild<QLineEdit*>("rule-app-name-field"))
        << "the page's first field, not what follows the screen";

    QTest::mouseClick(view->tabBar()->tabButton(2), Qt::LeftButton);
    QPointer<QWidget> row = view->findChild<QWidget*>("category-classification-1");
    ASSERT_FALSE(row.isNull()) << "the rows are built when the tab is shown";
    QTest::mouseClick(view->tabBar()->tabButton(0), Qt::LeftButton);
    ThemeApplier::applyTo(view, themeOf(true));
    processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(row.isNull()) << "hidden, the tab keeps its rows through a change of look";
    QTest::mouseClick(view->tabBar()->tabButton(2), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull()) << "shown again, it builds them in the new look";
    EXPECT_NE(view->findChild<QWidget*>("category-classification-1"), nullptr);
}

TEST(CategoriesView, EachTabInLightAndDark) {
    for (const bool dark : {false, true}) {
        ScreenData data;
        completeTour(data);
        auto view = shownView(data, dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_EQ(view->activeTour(), nullptr) << "a completed tour stays away";
        EXPECT_EQ(view->findChild<QLabel*>("categories-title")->text(), "Activity Categorisation");
        EXPECT_EQ(view->tabBar()->currentIndex(), 0) << "opens on Apps";

        QuickClassifyTab* apps = view->appsTab();
        EXPECT_TRUE(apps->body()->isShowingContent());
        EXPECT_EQ(apps->list()->model()->rowCount(), 11);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("apps-" + look)));

        // Typing filters; the other tab keeps its own query.
        QTest::keyClicks(apps->searchField(), "  FI");
        EXPECT_EQ(apps->list()->model()->rowCount(), 2) << "Figma, Finder";
        QTest::keyClicks(apps->searchField(), "zz");
        EXPECT_TRUE(apps->isShowingEmptyText());
        EXPECT_EQ(view->findChild<QLabel*>("apps-empty-text")->text(), "No tracked apps match your search.");

        QTest::mouseClick(view->tabBar()->tabButton(1), Qt::LeftButton);
        EXPECT_EQ(view->controller()->currentTab(), 1);
        EXPECT_EQ(view->websitesTab()->list()->model()->rowCount(), 5);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("websites-" + look)));

        QTest::mouseClick(view->tabBar()->tabButton(2), Qt::LeftButton);
        EXPECT_NE(view->findChild<QWidget*>("category-classification-1"), nullptr);
        EXPECT_EQ(view->findChild<QWidget*>("category-classification-10"), nullptr)
            << "Do Not Track is not listed";
        EXPECT_EQ(view->findChild<QWidget*>("category-reset-1"), nullptr) << "no setting yet";
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("categories-" + look)));

        QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
        const RulesListModel& rules = *view->controller()->rules()->model();
        EXPECT_EQ(rules.index(0).data().toString(), "YOUR CUSTOM OVERRIDES (3)");
        EXPECT_EQ(rules.index(4).data().toString(), "DEFAULT SYSTEM TAXONOMY (6)");
        EXPECT_EQ(actionOf(*view, "u-spotify", true), Action::remove);
        EXPECT_EQ(actionOf(*view, "d-mail", false), Action::none) << "overridden: no button";
        EXPECT_TRUE(ruleIndex(*view, "d-mail", false).data(RulesListModel::OverriddenRole).toBool());
        EXPECT_EQ(actionOf(*view, "d-figma", false), Action::override);
        EXPECT_EQ(ruleIndex(*view, "d-jira", false).data(RulesListModel::PriorityBadgeRole).toString(), "P7")
            << "all three criteria: first";
        EXPECT_EQ(ruleIndex(*view, "d-jira", false).row(), 5);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("rules-" + look)));
    }
}

// Every text of the rule form keeps its descenders ("Target Category", not "Tarqet Cateqory"): each
// caption is as tall as its font's line, and so is the text area of the category choice, in every
// platform look and at the smallest window.
TEST(CategoriesView, TheRuleFormDrawsItsTextsWholeInEveryLook) {
    for (const DesktopThemePlatform look :
         {DesktopThemePlatform::windows, DesktopThemePlatform::macos, DesktopThemePlatform::linux}) {
        for (const bool dark : {false, true}) {
            ScreenData data;
            completeTour(data);
            CategoriesView view(data.context(), dark, look);
            ThemeApplier::applyTo(&view, ThemeService::buildTheme(look, dark ? Brightness::dark : Brightness::light));
            view.resize(kSmallWindow);
            view.show();
            data.settle();
            QTest::mouseClick(view.tabBar()->tabButton(3), Qt::LeftButton);
            processEvents();
            const std::string where = std::to_string(int(look)) + (dark ? " dark" : " light");
            auto* form = view.findChild<QWidget*>("rule-form-card");
            ASSERT_NE(form, nullptr);
            for (QLabel* caption : form->findChildren<QLabel*>()) {
                if (caption->text().isEmpty() || !caption->isVisible() || caption->wordWrap())
                    continue;
                EXPECT_GE(caption->contentsRect().height(), caption->fontMetrics().height())
                    << caption->text().toStdString() << " " << where;
            }
            auto* target = view.findChild<QComboBox*>("rule-target-category");
            QStyleOptionComboBox option;
            option.initFrom(target);
            option.editable = false;
            const QRect text =
                target->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, target);
            EXPECT_GE(text.height(), target->fontMetrics().height()) << where;
            ASSERT_TRUE(saveWidgetScreenshot(&view, shot(QStringLiteral("rules-form-%1-%2")
                                                            .arg(int(look))
                                                            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")))));
        }
    }
}

TEST(CategoriesView, TheFirstVisitShowsTheFourStepTour) {
    for (const bool dark : {false, true}) {
        ScreenData data;
        auto view = shownView(data, dark);
        processEvents();
        CoachMarkTour* tour = view->activeTour();
        ASSERT_NE(tour, nullptr);
        EXPECT_EQ(tour->controller()->targets().size(), 4u);
        EXPECT_EQ(tour->callout()->findChild<QLabel*>("tour-callout-title")->text(),
                  "Teach Quarn what matters");
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot(dark ? "tour-dark" : "tour-light")));
        for (int step = 0; step < 4; ++step)
            QTest::mouseClick(tour->callout()->findChild<QPushButton*>("tour-callout-next"), Qt::LeftButton);
        processEvents();
        EXPECT_TRUE(data.container->read(categoriesTourCompletedProvider));
    }
}

TEST(CategoriesView, ControlsReachTheControllers) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);

    // The apps tab's drop-down maps an item.
    const QString first = view->appsTab()->list()->model()->index(0, 0).data().toString();
    view->appsTab()->chooseCategory(0, 1);
    awaitTask(data.container->readFuture(trackingRulesProvider));
    settleUntil(data, [&] { return data.ownRules().size() >= 4; });
    bool mapped = false;
    for (const TrackingRule& rule : data.ownRules())
        mapped = mapped || rule.appName == first;
    EXPECT_TRUE(mapped) << first.toStdString();

    // The rule form: the create button shows the category message, then the pattern's.
    QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
    auto* regex = view->findChild<QLineEdit*>("rule-window-regex-field");
    QTest::keyClicks(regex, "(a+)+$");
    auto* create = view->findChild<QPushButton*>("rule-create-button");
    const QPoint pointer = create->mapTo(view.get(), create->rect().center());
    AccessibilityEvents heard;
    QTest::mouseClick(create, Qt::LeftButton);
    processEvents();
    EXPECT_TRUE(view->findChild<QLabel*>("rule-category-error")->isVisible());
    // Both complaints are heard at once and read again with their fields.
    EXPECT_TRUE(heard.alerts().contains("Please select a category")) << heard.alerts().join(", ").toStdString();
    EXPECT_EQ(view->findChild<QWidget*>("rule-target-category")->accessibleDescription(), "Please select a category");
    EXPECT_TRUE(regex->accessibleDescription().startsWith("This pattern takes too long"));
    auto* regexError = view->findChild<QLabel*>("rule-regex-error");
    EXPECT_TRUE(regexError->text().startsWith("This pattern takes too long"));
    EXPECT_EQ(view->childAt(pointer), create) << "the messages moved the button from under the pointer";
    ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("rules-form-errors-light")));
    // A usable pattern takes the pattern's message away at once.
    regex->clear();
    QTest::keyClicks(regex, "^Meet");
    EXPECT_FALSE(regexError->isVisible());
    EXPECT_TRUE(regex->accessibleDescription().isEmpty());

    // The override dialog opens on the rule's category.
    clickRuleButton(*view, "d-figma", false);
    RuleOverrideDialog* dialog = view->rulesTab()->overrideDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->categoryBox()->currentText(), "Design");
    // Its choice is known by its label first, then by the category chosen.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->categoryBox())->text(QAccessible::Name),
              "Select New Target Category, Design");
    ASSERT_TRUE(saveWidgetScreenshot(dialog, shot("override-dialog-light")));
    QTest::mouseClick(dialog->findChild<QPushButton*>("rule-override-cancel"), Qt::LeftButton);
    EXPECT_TRUE(data.ownRules().size() >= 3u);

    // An own rule's delete button deletes it.
    const std::size_t own = data.ownRules().size();
    clickRuleButton(*view, "u-spotify", true);
    const RulesListModel& rules = *view->controller()->rules()->model();
    // The stored rules change first; the list follows once the history is classified and the rules are
    // read again on a worker.
    settleUntil(data, [&] { return data.ownRules().size() < own && rules.rowOfRule("u-spotify", true) < 0; });
    EXPECT_EQ(data.ownRules().size(), own - 1);
    EXPECT_EQ(rules.rowOfRule("u-spotify", true), -1);
}

// A held Delete sends one press and then repeats of it: one rule goes, the rest stay. The row the
// keyboard lands on afterwards is in sight, so a second Delete never removes a rule the user cannot see.
TEST(CategoriesView, AHeldDeleteDeletesOneRuleAndTheNextRowIsInSight) {
    ScreenData data;
    std::vector<TrackingRule> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(TrackingRule({.id = QStringLiteral("own-%1").arg(i, 2, 10, QLatin1Char('0')),
                                     .userId = data.userId,
                                     .urlDomain = QStringLiteral("own%1.example.com").arg(i),
                                     .category = data.development}));
    data.repository->localStore().upsertAll(many);
    auto view = shownRulesTab(data);
    QListView* list = view->rulesTab()->list();
    list->setFocus(Qt::TabFocusReason);
    // The last own rule, far down the list.
    const RulesListModel& model = *view->controller()->rules()->model();
    int last = 1;
    while (last + 1 < model.rowCount() && RulesListDelegate::actionOf(model.index(last + 1)) == Action::remove)
        ++last;
    for (int step = 0; step < model.rowCount() && list->currentIndex().row() != last; ++step)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), last);

    const std::size_t own = data.ownRules().size();
    QTest::keyPress(list, Qt::Key_Delete);
    const auto repeat = [&] {
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(list, &again);
    };
    // The key held down: repeats before the rule has gone, and after it, each on the row then current.
    repeat();
    repeat();
    settleUntil(data, [&] { return data.ownRules().size() < own; });
    for (int i = 0; i < 2; ++i) {
        repeat();
        for (int settled = 0; settled < 10; ++settled)
            data.settle();
    }
    QTest::keyRelease(list, Qt::Key_Delete);
    EXPECT_EQ(data.ownRules().size(), own - 1) << "one press, one rule";

    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(list->currentIndex())))
        << "the row the next Delete acts on is in sight";
}

// Keyboard alone: Tab leads from the form into the list, the arrows and the page keys walk the rules
// (never the captions), Delete deletes the current own rule, Enter on a default rule opens the override
// dialog, which is chosen in and saved with keys as well.
TEST(CategoriesView, TheRulesListIsUsableByKeyboardAlone) {
    ScreenData data;
    std::vector<TrackingRule> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(TrackingRule({.id = QStringLiteral("bulk-%1").arg(i),
                                     .urlDomain = QStringLiteral("bulk%1.example.com").arg(i),
                                     .category = data.development}));
    data.repository->localStore().upsertAll(many);
    auto view = shownRulesTab(data);
    QListView* list = view->rulesTab()->list();
    const RulesListModel& model = *view->controller()->rules()->model();

    auto* create = view->findChild<QPushButton*>("rule-create-button");
    create->setFocus(Qt::TabFocusReason);
    QTest::keyClick(create, Qt::Key_Tab);
    ASSERT_EQ(view->focusWidget(), list) << "Tab goes from the create button into the list";
    ASSERT_NE(currentRule(*view), nullptr) << "the list starts on its first rule, not on the caption";
    EXPECT_TRUE(currentRule(*view)->own);
    EXPECT_EQ(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 1) << "the caption above is no stop";

    // Delete deletes the current own rule, and the list stays on a rule.
    const QString deleted = *currentRule(*view)->rule.id;
    const std::size_t own = data.ownRules().size();
    QTest::keyClick(list, Qt::Key_Delete);
    const QString deletedToast =
        QStringLiteral("%1 Matching rule override deleted.").arg(int(AppToastVariant::info));
    // The toast comes once the history is classified again.
    settleUntil(data, [&] { return data.ownRules().size() < own && data.toasts.contains(deletedToast); });
    ASSERT_EQ(data.ownRules().size(), own - 1);
    for (const TrackingRule& rule : data.ownRules())
        EXPECT_NE(rule.id, deleted);
    ASSERT_FALSE(data.toasts.isEmpty());
    EXPECT_EQ(data.toasts.last(), deletedToast);
    ASSERT_NE(currentRule(*view), nullptr);
    EXPECT_EQ(view->focusWidget(), list);

    // Down walks the rules only, across the second part's caption, to the default rule for Figma.
    const int figma = model.rowOfRule("d-figma", false);
    for (int step = 0; step < model.rowCount() && list->currentIndex().row() != figma; ++step) {
        QTest::keyClick(list, Qt::Key_Down);
        ASSERT_NE(currentRule(*view), nullptr) << "row " << list->currentIndex().row();
    }
    ASSERT_EQ(list->currentIndex().row(), figma);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())))
        << "the current row is scrolled into view";

    // Enter opens the override dialog; Down picks another category and Enter saves.
    QTest::keyClick(list, Qt::Key_Return);
    RuleOverrideDialog* dialog = view->rulesTab()->overrideDialog();
    ASSERT_NE(dialog, nullptr);
    QComboBox* box = dialog->categoryBox();
    EXPECT_EQ(box->currentText(), "Design");
    QTest::keyClick(box, Qt::Key_Down);
    const QString chosen = box->currentText();
    EXPECT_NE(chosen, "Design");
    QTest::keyClick(box, Qt::Key_Return);
    const auto figmaOverride = [&] { return ownRuleForApp(data, "Figma"); };
    const auto figmaShownOverridden = [&] {
        return model.index(model.rowOfRule("d-figma", false)).data(RulesListModel::OverriddenRole).toBool();
    };
    settleUntil(data, [&] { return figmaOverride().has_value() && figmaShownOverridden(); });
    ASSERT_TRUE(figmaOverride().has_value());
    EXPECT_EQ(figmaOverride()->categoryId, categoryIdNamed(data, chosen));
    EXPECT_TRUE(figmaShownOverridden());
    EXPECT_EQ(view->focusWidget(), list) << "the keyboard is back in the list after the dialog";

    // The page keys move a page at a time and scroll; Home and End go to the first and last rule.
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentIndex().row(), 1);
    const int firstPage = list->currentIndex().row();
    QTest::keyClick(list, Qt::Key_PageDown);
    ASSERT_NE(currentRule(*view), nullptr);
    EXPECT_GT(list->currentIndex().row(), firstPage + 3);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), model.rowCount() - 1);
    QTest::keyClick(list, Qt::Key_PageUp);
    ASSERT_NE(currentRule(*view), nullptr);
    EXPECT_LT(list->currentIndex().row(), model.rowCount() - 4);
    ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("rules-keyboard-light")));
}

// A screen reader reads a rule's row as its category and criteria, then what it is and what a key does.
TEST(CategoriesView, RuleRowsAndFormFieldsReadOutWhatTheyAre) {
    ScreenData data;
    auto view = shownRulesTab(data);
    const RulesListModel& model = *view->controller()->rules()->model();
    QListView* list = view->rulesTab()->list();
    EXPECT_EQ(readOut(list, model.rowOfRule("u-spotify", true)),
              std::pair(QStringLiteral("Entertainment, App: Spotify"),
                        QStringLiteral("Your rule, priority 4. Press Delete to delete it.")));
    EXPECT_EQ(readOut(list, model.rowOfRule("d-jira", false)),
              std::pair(QStringLiteral(
                            "Development, App: Google Chrome, Domain: jira.example.com, Regex: .*sprint.*"),
                        QStringLiteral("System rule, priority 7. Press Enter to override it.")));
    EXPECT_EQ(readOut(list, model.rowOfRule("d-mail", false)).second,
              QStringLiteral("System rule, priority 4, overridden by your rule."));
    EXPECT_EQ(readOut(list, 0).first, "YOUR CUSTOM OVERRIDES (3)");

    for (const auto& [name, label] :
         {std::pair("rule-app-name-field", "App Name (e.g. Visual Studio Code)"),
          std::pair("rule-window-regex-field", "Window Title Regex (e.g. .*pulls.*)"),
          std::pair("rule-target-category", "Target Category")})
        EXPECT_EQ(view->findChild<QWidget*>(name)->accessibleName(), label);
    EXPECT_TRUE(
        view->findChild<QWidget*>("rule-url-domain-field")->accessibleName().startsWith("URL Domain"));

    QListView* apps = view->appsTab()->list();
    const int spotify = [&] {
        for (int row = 0; row < apps->model()->rowCount(); ++row)
            if (apps->model()->index(row, 0).data().toString() == "Spotify")
                return row;
        return -1;
    }();
    EXPECT_EQ(readOut(apps, spotify),
              std::pair(QStringLiteral("Spotify, Entertainment, Custom Override"),
                        QStringLiteral("Press Enter to map it to another category, Delete to reset it.")));
}

// Enter in a field of the rule form, or on its focused create button, submits the form.
TEST(CategoriesView, EnterSubmitsTheRuleForm) {
    ScreenData data;
    auto view = shownRulesTab(data);
    RulesController& rules = *view->controller()->rules();
    auto* app = view->findChild<QLineEdit*>("rule-app-name-field");
    auto* regex = view->findChild<QLineEdit*>("rule-window-regex-field");
    auto* target = view->findChild<QComboBox*>("rule-target-category");
    auto* create = view->findChild<QPushButton*>("rule-create-button");
    const auto hasRuleFor = [&](const char* name) { return ownRuleForApp(data, name).has_value(); };

    // Enter before a category is chosen shows the message, as the button does.
    QTest::keyClicks(app, "Zoom");
    QTest::keyClick(app, Qt::Key_Return);
    processEvents();
    EXPECT_EQ(rules.categoryError(), "Please select a category");

    AccessibilityUpdates heard;
    QTest::keyClick(target, Qt::Key_Down);
    ASSERT_GE(target->currentIndex(), 0) << "the keys choose a category";
    // The choice is heard: the box says its label and the category chosen, and says it anew.
    EXPECT_EQ(heard.names(), QStringList{QStringLiteral("Target Category, ") + target->currentText()});
    QTest::keyClick(regex, Qt::Key_Enter);
    // The form is cleared once the history is classified again.
    settleUntil(data, [&] { return hasRuleFor("Zoom") && app->text().isEmpty(); });
    EXPECT_TRUE(hasRuleFor("Zoom"));
    EXPECT_EQ(app->text(), "") << "the form is cleared";

    QTest::keyClicks(app, "Notes");
    QTest::keyClick(target, Qt::Key_Down);
    create->setFocus(Qt::TabFocusReason);
    QTest::keyClick(create, Qt::Key_Return);
    settleUntil(data, [&] { return hasRuleFor("Notes"); });
    EXPECT_TRUE(hasRuleFor("Notes"));
}

// The apps list by keyboard: Enter opens the current item's category menu, whose choice maps it;
// Delete resets the mapping.
TEST(CategoriesView, TheAppsListIsUsableByKeyboardAlone) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);
    QuickClassifyTab* apps = view->appsTab();
    QListView* list = apps->list();
    apps->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(apps->searchField(), "calc");
    QTest::keyClick(apps->searchField(), Qt::Key_Tab);
    ASSERT_EQ(view->focusWidget(), list);
    ASSERT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->currentIndex().data().toString(), "calculator");

    QTest::keyClick(list, Qt::Key_Return);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Enter opens the category menu";
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    const QString chosen = menu->activeAction() ? menu->activeAction()->text() : QString();
    QTest::keyClick(menu, Qt::Key_Return);
    const auto mapping = [&] { return ownRuleForApp(data, "calculator"); };
    // The row shows the mapping once the history is classified again and the rules are read again on a
    // worker; Delete resets only what it shows.
    const auto shownMapped = [&] {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == "calculator")
                return index.data(QuickClassifyModel::OverriddenRole).toBool();
        }
        return false;
    };
    settleUntil(data, [&] { return mapping().has_value() && shownMapped(); });
    ASSERT_TRUE(mapping().has_value());
    ASSERT_TRUE(shownMapped());
    EXPECT_EQ(mapping()->categoryId, categoryIdNamed(data, chosen));

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Delete);
    // The toast comes once the history is classified again: the reset's work has ended with it.
    const QString resetToast =
        QStringLiteral("%1 Reset override for \"calculator\" to default.").arg(int(AppToastVariant::info));
    settleUntil(data, [&] { return !mapping().has_value() && data.toasts.contains(resetToast); });
    EXPECT_FALSE(mapping().has_value()) << "Delete resets the mapping";
    EXPECT_TRUE(data.toasts.contains(resetToast)) << data.toasts.join(QStringLiteral(" | ")).toStdString();
}

// The row of `list` that shows `text`.
QModelIndex rowShowing(QListView* list, const QString& text) {
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (const QModelIndex index = list->model()->index(row, 0); index.data().toString() == text)
            return index;
    return {};
}

QStringList alertsHeard(const AccessibilityHeard& reader) {
    QStringList alerts;
    for (const AccessibilityHeard::Event& alert : reader.of(QAccessible::Alert))
        alerts << alert.name;
    return alerts;
}

// Delete on a row that holds nothing of the user's (an item's system default, a system rule, a system
// rule the user overrode) deletes nothing and says why: by the key, and by the row's Delete action; what
// is heard is shown too, as a toast in the same words.
TEST(CategoriesView, DeleteOnASystemRowDeletesNothingAndSaysWhy) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);
    ToastController toasts{std::make_shared<ManualClock>()};
    new ToastOverlay(&toasts, view.get());
    const auto texts = t();
    struct Case {
        int tab; // as CategoriesController numbers them
        std::function<QListView*()> list;
        std::function<QModelIndex()> row;
        QString why;
    };
    QListView* rules = nullptr;
    const Case cases[] = {
        {CategoriesController::appsTab, [&] { return view->appsTab()->list(); },
         [&] { return rowShowing(view->appsTab()->list(), "Figma"); }, texts->categories.item_default_delete_refused()},
        {CategoriesController::websitesTab, [&] { return view->websitesTab()->list(); },
         [&] { return rowShowing(view->websitesTab()->list(), "youtube.com"); },
         texts->categories.item_default_delete_refused()},
        {CategoriesController::rulesTab, [&] { return rules = view->rulesTab()->list(); }, [&] { return ruleIndex(*view, "d-jira", false); },
         texts->categories.rule_system_delete_refused()},
        {CategoriesController::rulesTab, [&] { return rules; }, [&] { return ruleIndex(*view, "d-mail", false); },
         texts->categories.rule_overridden_delete_refused()},
    };
    const std::size_t ownRules = data.ownRules().size();
    for (const Case& c : cases) {
        view->controller()->setCurrentTab(c.tab);
        // A tab's rows are read once it shows.
        settleUntil(data, [&] { return c.row().isValid(); });
        QListView* list = c.list();
        const QModelIndex row = c.row();
        SCOPED_TRACE(c.why.toStdString());
        ASSERT_TRUE(row.isValid()) << list->model()->rowCount();
        QApplication::setActiveWindow(view.get());
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(row);
        AccessibilityHeard reader;
        ASSERT_TRUE(reader.listening());
        toasts.dismiss();
        QTest::keyClick(list, Qt::Key_Delete);
        EXPECT_EQ(alertsHeard(reader), QStringList{c.why});
        ASSERT_TRUE(toasts.current().has_value()) << "shown as well as heard";
        EXPECT_EQ(toasts.current()->message, c.why);
        toasts.dismiss();

        reader.clear();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list)->child(row.row());
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->actionInterface(), nullptr);
        const QString remove = ListRowDelegate::deleteActionName();
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(remove));
        EXPECT_EQ(face->actionInterface()->localizedActionDescription(remove), c.why);
        face->actionInterface()->doAction(remove);
        EXPECT_EQ(alertsHeard(reader), QStringList{c.why});
        ASSERT_TRUE(toasts.current().has_value());
        EXPECT_EQ(toasts.current()->message, c.why);
        data.settle();
        EXPECT_EQ(data.ownRules().size(), ownRules);
    }
}

// A row given the keyboard back (the category menu closed by Escape, Tab into the list) is heard taking
// the focus: the last focus a screen reader hears is that row, by its name.
TEST(CategoriesView, ARowGivenTheKeyboardBackIsHeardTakingTheFocus) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);
    QListView* list = view->appsTab()->list();
    QLineEdit* search = view->appsTab()->searchField();
    const QModelIndex figma = rowShowing(list, "Figma");
    ASSERT_TRUE(figma.isValid());
    struct Case {
        const char* how;
        std::function<void()> giveBack;
    };
    const Case cases[] = {
        {"Escape from its menu",
         [&] {
             list->setFocus(Qt::TabFocusReason);
             list->setCurrentIndex(figma);
             QTest::keyClick(list, Qt::Key_Return);
             QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr) << "Enter opens the category menu";
             QTest::keyClick(menu, Qt::Key_Escape);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !menu; }));
             // Offscreen, a closed menu leaves no window active; a window manager leaves the window's.
             if (QApplication::activeWindow() != view.get())
                 QApplication::setActiveWindow(view.get());
         }},
        {"Tab from the search field",
         [&] {
             search->setFocus(Qt::TabFocusReason);
             processEvents();
             QTest::keyClick(search, Qt::Key_Tab);
         }},
    };
    const QString name = QAccessible::queryAccessibleInterface(list)->child(figma.row())->text(QAccessible::Name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QApplication::setActiveWindow(view.get());
        AccessibilityHeard reader;
        ASSERT_TRUE(reader.listening());
        c.giveBack();
        const auto lastFocus = [&] {
            const QList<AccessibilityHeard::Event> focus = reader.of(QAccessible::Focus);
            return focus.isEmpty() ? AccessibilityHeard::Event{} : focus.last();
        };
        // The row is told once the list has taken the keyboard back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lastFocus().object == list && lastFocus().child >= 0; }))
            << reader.describe(QAccessible::Focus).toStdString();
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentIndex(), figma);
        EXPECT_EQ(lastFocus().child, figma.row());
        EXPECT_EQ(lastFocus().role, QAccessible::ListItem);
        EXPECT_EQ(lastFocus().name, name);
    }
}

TEST(CategoriesView, TheRulesListKeepsItsWidgetsThroughRuleThemeAndLanguageChanges) {
    ScreenData data;
    // Hundreds of default rules, as the shared defaults bring.
    std::vector<TrackingRule> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(TrackingRule({.id = QStringLiteral("bulk-%1").arg(i),
                                     .appName = QStringLiteral("Bulk App %1").arg(i),
                                     .category = data.development}));
    data.repository->localStore().upsertAll(many);
    completeTour(data);
    LocaleSettings locales(data.preferences, nullptr);
    LocaleSettings::setInstance(&locales);
    {
        auto view = shownView(data, false);
        QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
        processEvents();
        QWidget* lists = view->findChild<QWidget*>("rules-lists");
        ASSERT_NE(lists, nullptr);
        QList<QPointer<QWidget>> widgets;
        for (QWidget* widget : lists->findChildren<QWidget*>())
            widgets << widget;
        EXPECT_LT(widgets.size(), 20) << "no widget for a row";
        const auto unchanged = [&](const char* after) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const QPointer<QWidget>& widget : widgets)
                EXPECT_FALSE(widget.isNull()) << after;
            EXPECT_EQ(lists->findChildren<QWidget*>().size(), widgets.size()) << after;
        };

        ThemeApplier::applyTo(view.get(), themeOf(true));
        processEvents();
        unchanged("a theme change");
        awaitTask(locales.setLocale(AppLocale::de));
        processEvents();
        unchanged("a language change");
        RulesController& rules = *view->controller()->rules();
        awaitTask(rules.deleteRule(rules.ownRows()[0].rule));
        data.settle();
        unchanged("a rule change");
        EXPECT_EQ(rules.ownRows().size(), 2u);
        ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("rules-many-dark-de")));
    }
    LocaleSettings::setInstance(nullptr);
}

// A change of look leaves the rule form's category choice as it is: its entries are not emptied and filled
// again, which took from under a listening screen reader the items it had read of that list.
TEST(CategoriesView, AThemeChangeKeepsTheTargetCategoryEntries) {
    ScreenData data;
    completeTour(data);
    auto view = shownView(data, false);
    QTest::mouseClick(view->tabBar()->tabButton(3), Qt::LeftButton);
    processEvents();
    auto* target = view->rulesTab()->findChild<QComboBox*>();
    ASSERT_NE(target, nullptr);
    ASSERT_GT(target->count(), 0);
    const QStringList entries = [target] {
        QStringList texts;
        for (int i = 0; i < target->count(); ++i)
            texts << target->itemText(i);
        return texts;
    }();
    int emptied = 0;
    QObject::connect(target->model(), &QAbstractItemModel::modelAboutToBeReset, [&emptied] { ++emptied; });
    QObject::connect(target->model(), &QAbstractItemModel::rowsAboutToBeRemoved, [&emptied] { ++emptied; });
    // The window's look changes by its palette, as the application's does.
    view->setPalette(ThemeApplier::palette(themeOf(true)));
    processEvents();
    view->setPalette(ThemeApplier::palette(themeOf(false)));
    processEvents();
    EXPECT_EQ(emptied, 0);
    EXPECT_EQ(target->count(), entries.size());
}

TEST(CategoriesView, EachVisitOpensAsANewScreenWould) {
    ScreenData data;
    auto view = shownView(data, false);
    processEvents();
    ASSERT_NE(view->activeTour(), nullptr);
    QTest::keyClicks(view->appsTab()->searchField(), "fi");
    QTest::keyClicks(view->websitesTab()->searchField(), "you");
    view->controller()->setCurrentTab(CategoriesController::rulesTab);
    QTest::keyClicks(view->findChild<QLineEdit*>("rule-app-name-field"), "Slack");
    view->controller()->rules()->selectTargetCategory(1);
    processEvents();
    view->rulesTab()->list()->verticalScrollBar()->setValue(40);
    ASSERT_EQ(view->rulesTab()->list()->verticalScrollBar()->value(), 40);

    view->sectionLeft();
    EXPECT_EQ(view->activeTour(), nullptr) << "the overlay goes with the section";
    view->hide();
    view->sectionReentered();
    view->show();
    processEvents();
    EXPECT_EQ(view->tabBar()->currentIndex(), 0) << "opens on Apps";
    EXPECT_EQ(view->appsTab()->searchField()->text(), "");
    EXPECT_EQ(view->appsTab()->list()->model()->rowCount(), 11);
    EXPECT_EQ(view->findChild<QLineEdit*>("rule-app-name-field")->text(), "");
    EXPECT_EQ(view->findChild<QComboBox*>("rule-target-category")->currentIndex(), -1);
    EXPECT_EQ(view->rulesTab()->list()->verticalScrollBar()->value(), 0);
    EXPECT_NE(view->activeTour(), nullptr) << "an unfinished tour is offered again";
    // A hidden tab's rows are laid out as it shows.
    view->controller()->setCurrentTab(CategoriesController::websitesTab);
    EXPECT_EQ(view->websitesTab()->list()->model()->rowCount(), 5);
}

TEST(CategoriesView, ThousandsOfAppsStayOneListView) {
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QStringLiteral("Application %1").arg(i, 4, 10, QLatin1Char('0'));
    ScreenData data({uniqueAppsProvider.overrideWith([many](Ref& ref) -> QCoro::Task<QStringList> {
        ref.watch(dashboardRefreshProvider);
        co_return many;
    })});
    completeTour(data);
    auto view = shownView(data, false);
    QListView* list = view->appsTab()->list();
    EXPECT_EQ(list->model()->rowCount(), 5000);
    EXPECT_TRUE(list->uniformItemSizes());
    ASSERT_TRUE(saveWidgetScreenshot(view.get(), shot("apps-5000-light")));
    QTest::keyClicks(view->appsTab()->searchField(), "12");
    EXPECT_EQ(list->model()->rowCount(), 199) << "every number holding 12";
}

// Kept while another section shows, the screen lays out no rows; back, it shows what changed meanwhile.
TEST(CategoriesView, AKeptScreenLaysOutNoRowsWhileLeftAndCatchesUpWhenBack) {
    auto names = std::make_shared<QStringList>(QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")});
    ScreenData data({uniqueAppsProvider.overrideWith([names](Ref& ref) -> QCoro::Task<QStringList> {
        ref.watch(dashboardRefreshProvider);
        const QStringList now = *names; // the task's return takes what it is given
        co_return now;
    })});
    completeTour(data);
    auto view = shownView(data, false);
    const QAbstractItemModel& apps = *view->appsTab()->list()->model();
    ASSERT_EQ(apps.rowCount(), 2);

    view->sectionLeft();
    view->hide();
    *names << QStringLiteral("Gamma");
    data.container->read(dashboardRefreshProvider.notifier())->triggerRefresh();
    data.settle();
    processEvents();
    EXPECT_EQ(apps.rowCount(), 2) << "not laid out while another section shows";

    view->sectionReentered();
    view->show();
    processEvents();
    EXPECT_EQ(apps.rowCount(), 3);
}

} // namespace categories_view_test
