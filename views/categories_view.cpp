/*
 * Builds the categories section and keeps its tabs, look and language in step with one controller.
 * A click on the tab bar goes to the controller, and its currentTabChanged comes back to mark the
 * rows on screen, build the page if needed and turn the stack. Theme and language changes reach
 * only the pages built so far; ensureTab gives a later page the present ones. sectionLeft and
 * sectionReentered put the state back between visits, and the next show event checks the tour
 * again.
 */
#include "views/categories_view.h"

#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rules_controller.h"
#include "i18n/translations.h"
#include "services/theme/theme_service.h"
#include "ui/theme_applier.h"
#include "views/theme_follower.h"
#include "views/categories_classification_tab.h"
#include "views/categories_quick_classify_tab.h"
#include "views/categories_rules_tab.h"
#include "views/rule_override_dialog.h"
#include "widgets/accessible_control.h"
#include "widgets/coach_mark_tour.h"
#include "widgets/pill_tab_bar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

CategoriesView::CategoriesView(CategoriesScreenContext context, bool isDark, DesktopThemePlatform platform,
                               QWidget* parent)
    : QWidget(parent), m_controller(new CategoriesController(std::move(context), this)),
      m_platform(platform) {
    setObjectName(QStringLiteral("categories-view"));
    // The follower asks m_theme for the brightness in use and changes it through applyTheme, which
    // stores the new theme before it restyles anything.
    new ThemeFollower(
        this, [this] { return m_theme.brightness() == Brightness::dark; }, [this](bool dark) { applyTheme(dark); });
    setProperty(ThemeRole::property, QByteArray(ThemeRole::page));
    // A QWidget subclass paints a style sheet's background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(CategoriesController::kHeaderKey);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("categories-title"));
    AccessibleRoles::setRole(m_title, QAccessible::Heading); // the screen's title: a screen reader's way in
    // The application's style sheet gives every widget its font size: a size of our own goes there too.
    m_title->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 900;"));
    headerLayout->addWidget(m_title);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("categories-subtitle"));
    m_subtitle->setProperty(ThemeRole::property, QByteArray(ThemeRole::secondaryText));
    m_subtitle->setWordWrap(true);
    headerLayout->addWidget(m_subtitle);
    layout->addWidget(header);
    layout->addSpacing(20);

    m_tabBar = new PillTabBar(this);
    m_tabBar->setObjectName(CategoriesController::kTabBarKey);
    layout->addWidget(m_tabBar);
    layout->addSpacing(20);

    // Made without a parent: the stack takes ownership when the page is added.
    m_apps = new QuickClassifyTab(m_controller->apps());
    m_pages = new QStackedWidget(this);
    // Stack index and tab number are the same: the apps page at 0, then one place for each number
    // from 1 to kTabCount - 1. widget(tab) and setCurrentIndex(tab) rely on this order.
    m_pages->addWidget(m_apps);
    // The other tabs' places: each holds its page once built.
    for (int tab = 1; tab < CategoriesController::kTabCount; ++tab) {
        auto* place = new QWidget;
        auto* placeLayout = new QVBoxLayout(place);
        placeLayout->setContentsMargins(0, 0, 0, 0);
        m_pages->addWidget(place);
    }
    layout->addWidget(m_pages, 1);

    connect(m_tabBar, &PillTabBar::currentChanged, m_controller, &CategoriesController::setCurrentTab);
    // The connection below tells only of later changes, so the starting tab's rows are switched on
    // here.
    showRowsOf(m_controller->currentTab());
    connect(m_controller, &CategoriesController::currentTabChanged, this, [this](int tab) {
        showRowsOf(tab);
        // Before the stack turns, so that the place it shows already holds its page.
        ensureTab(tab);
        // The change may not have come from the bar: sectionReentered sets the tab on the
        // controller.
        m_tabBar->setCurrentIndex(tab);
        m_pages->setCurrentIndex(tab);
    });
    connect(m_controller, &CategoriesController::textsChanged, this, &CategoriesView::retranslate);
    retranslate();
    applyTheme(isDark);
}

// m_tour is a QPointer: once the tour has been deleted elsewhere it is null, and the delete does
// nothing.
CategoriesView::~CategoriesView() {
    // The overlay lies over the whole window: it goes with the screen.
    delete m_tour;
}

// The page pointers serve as the built flags, null until ensureTab sets them. The apps page comes
// with the constructor, and a number that is no tab gives false.
bool CategoriesView::isTabBuilt(int tab) const {
    switch (tab) {
    case CategoriesController::appsTab:
        return true;
    case CategoriesController::websitesTab:
        return m_websites;
    case CategoriesController::categoriesTab:
        return m_classification;
    case CategoriesController::rulesTab:
        return m_rules;
    }
    return false;
}

// Building the page does not select its tab: the stack stays where it is.
QuickClassifyTab* CategoriesView::websitesTab() {
    ensureTab(CategoriesController::websitesTab);
    return m_websites;
}

CategoryClassificationTab* CategoriesView::classificationTab() {
    ensureTab(CategoriesController::categoriesTab);
    return m_classification;
}

RulesTab* CategoriesView::rulesTab() {
    ensureTab(CategoriesController::rulesTab);
    return m_rules;
}

// Sets all three flags on each call, so the tab that was left is switched off in the same step. On
// the categories tab all three are false, as the classification page has no such flag here.
void CategoriesView::showRowsOf(int tab) {
    m_controller->apps()->setOnScreen(tab == CategoriesController::appsTab);
    m_controller->websites()->setOnScreen(tab == CategoriesController::websitesTab);
    m_controller->rules()->setOnScreen(tab == CategoriesController::rulesTab);
}

void CategoriesView::ensureTab(int tab) {
    // The range is checked apart from isTabBuilt, which also gives false for numbers such as -1
    // that have no place in the stack.
    if (tab <= CategoriesController::appsTab || tab >= CategoriesController::kTabCount || isTabBuilt(tab))
        return;
    QWidget* page = nullptr;
    switch (tab) {
    case CategoriesController::websitesTab:
        // applyTheme and retranslate pass over a page while its pointer is null, so a new page has
        // to be given both here.
        page = m_websites = new QuickClassifyTab(m_controller->websites());
        m_websites->setTheme(m_theme);
        m_websites->retranslate();
        break;
    case CategoriesController::categoriesTab:
        page = m_classification = new CategoryClassificationTab(m_controller->classification());
        m_classification->setTheme(m_theme);
        m_classification->retranslate();
        break;
    case CategoriesController::rulesTab:
        page = m_rules = new RulesTab(m_controller->rules());
        m_rules->setTheme(m_theme);
        m_rules->retranslate();
        break;
    }
    QWidget* place = m_pages->widget(tab);
    // The layout makes the page a child of its place, and so part of this window's focus chain,
    // which the walk below needs.
    place->layout()->addWidget(page);
    // Made after the window, the page's controls would come last in the Tab order: they come right after
    // the tab bar, where the page stands.
    QList<QWidget*> controls;
    // Follows the focus chain from the page and stops at the first widget outside it, so the
    // controls are listed in their present Tab order.
    for (QWidget* w = page; w && page->isAncestorOf(w->nextInFocusChain()); w = w->nextInFocusChain())
        controls << w->nextInFocusChain();
    // The anchor is the last tab's button, so Tab passes all the tab buttons before it enters the
    // page.
    placeInTabOrderAfter(m_tabBar->tabButton(CategoriesController::kTabCount - 1), controls);
}

void CategoriesView::sectionLeft() {
    // The overlay and the dialog lie over the whole window: they go with the section.
    delete m_tour;
    // Both pointers may be null: the rules page may not have been built, or no dialog may be open.
    if (RuleOverrideDialog* dialog = m_rules ? m_rules->overrideDialog() : nullptr)
        dialog->reject();
    // Kept while another section shows: no tab of it is on screen.
    showRowsOf(-1);
}

void CategoriesView::sectionReentered() {
    // This emits currentTabChanged only through the controller, so the tab bar and the stack
    // follow by the same path as a click.
    m_controller->setCurrentTab(CategoriesController::appsTab);
    showRowsOf(m_controller->currentTab()); // also when it was on Apps already
    for (QuickClassifyTab* tab : {m_apps, m_websites})
        if (tab)
            tab->searchField()->clear();
    // The form's values live in the controller, so they are cleared even when the rules page has
    // not been built.
    m_controller->rules()->clearForm();
    // The search goes through all depths, so the lists and forms inside the built pages return to
    // the top as well.
    for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>())
        area->verticalScrollBar()->setValue(0);
    // The tour is checked again after this visit's first frame.
    m_firstShowSeen = false;
}

void CategoriesView::retranslate() {
    const auto texts = m_controller->context().texts();
    m_title->setText(texts->categories.title());
    m_subtitle->setText(texts->categories.subtitle());
    // The titles go in before the index that refers to them.
    m_tabBar->setTabs(m_controller->tabTitles());
    m_tabBar->setCurrentIndex(m_controller->currentTab());
    m_apps->retranslate();
    if (m_websites)
        m_websites->retranslate();
    if (m_classification)
        m_classification->retranslate();
    if (m_rules)
        m_rules->retranslate();
}

// The theme is kept in m_theme, not just passed on: ensureTab hands it to pages built later, and
// the tour takes its brightness from it.
void CategoriesView::applyTheme(bool isDark) {
    m_theme = ThemeService::buildTheme(m_platform, isDark ? Brightness::dark : Brightness::light);
    m_tabBar->setColors(m_theme.colors.primary, m_theme.colors.onSurfaceVariant);
    for (QuickClassifyTab* tab : {m_apps, m_websites})
        if (tab)
            tab->setTheme(m_theme);
    if (m_classification)
        m_classification->setTheme(m_theme);
    if (m_rules)
        m_rules->setTheme(m_theme);
}

// Show events also come when a minimised window is restored. The flag lets just the first one of a
// visit through; sectionReentered clears it for the next.
void CategoriesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstShowSeen)
        return;
    m_firstShowSeen = true;
    // After the first frame, once per screen.
    QTimer::singleShot(0, this, &CategoriesView::showTour);
}

void CategoriesView::showTour() {
    // The timer may fire after the section has been left, when there is nothing on screen to point
    // at. A tour still open is not started twice.
    if (m_tour || !isVisible())
        return;
    m_tour = showTourUnlessCompleted(
        m_controller->tourFlag(), CategoriesController::tourTargets(m_theme.brightness() == Brightness::dark),
        window());
}
