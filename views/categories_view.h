#pragma once

#include "controllers/categories/categories_controller.h"
#include "services/theme/app_theme.h"
#include "views/kept_section_page.h"
#include "widgets/coach_mark_tour.h"

#include <QPointer>
#include <QWidget>

class CategoryClassificationTab;
class PillTabBar;
class QLabel;
class QStackedWidget;
class QuickClassifyTab;
class RulesTab;

// The categories section: the header, the tab bar and the selected tab (apps, websites, categories,
// advanced rules), with the guided tour on the first visit. A thin view over CategoriesController,
// which it owns. The window keeps it between visits; each visit opens it as new (the Apps tab, empty
// searches and form, the tour check). Only the Apps tab is built with it; each other tab is built when
// first chosen (a tab's accessor builds it too), so the first open builds one list, not four.
class CategoriesView : public QWidget, public KeptSectionPage {
    Q_OBJECT
  public:
    CategoriesView(CategoriesScreenContext context, bool isDark, DesktopThemePlatform platform,
                   QWidget* parent = nullptr);
    ~CategoriesView() override;

    CategoriesController* controller() const { return m_controller; }
    PillTabBar* tabBar() const { return m_tabBar; }
    QuickClassifyTab* appsTab() const { return m_apps; }
    QuickClassifyTab* websitesTab();
    CategoryClassificationTab* classificationTab();
    RulesTab* rulesTab();
    // True once the tab's page has been built.
    bool isTabBuilt(int tab) const;
    CoachMarkTour* activeTour() const { return m_tour; }

    void sectionLeft() override;
    void sectionReentered() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void applyTheme(bool isDark);
    void retranslate();
    void showTour();
    // Tells the tabs' controllers which one is on screen (none: -1); the others' rows wait until they show.
    void showRowsOf(int tab);
    // Builds the page of `tab` into its place when not built yet, in the present look and language.
    void ensureTab(int tab);

    CategoriesController* m_controller;
    DesktopThemePlatform m_platform;
    AppTheme m_theme;
    QLabel* m_title;
    QLabel* m_subtitle;
    PillTabBar* m_tabBar;
    QStackedWidget* m_pages;
    QuickClassifyTab* m_apps;
    QuickClassifyTab* m_websites = nullptr;
    CategoryClassificationTab* m_classification = nullptr;
    RulesTab* m_rules = nullptr;
    QPointer<CoachMarkTour> m_tour;
    bool m_firstShowSeen = false;
};
