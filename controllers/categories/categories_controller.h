#pragma once

#include "controllers/categories/categories_screen_context.h"
#include "services/tour/tour_target.h"

#include <QObject>
#include <QStringList>

#include <vector>

class CategoryClassificationController;
class QuickClassifyController;
class RulesController;
struct TourFlag;

// The categories screen: its four tabs (apps, websites, categories, advanced rules), the tab selection
// and the first-visit guided tour. Each tab's logic is its own controller; all of them live as long as
// the screen, and nothing of their state is stored.
class CategoriesController : public QObject {
    Q_OBJECT
  public:
    enum Tab { appsTab, websitesTab, categoriesTab, rulesTab };
    static constexpr int kTabCount = 4;

    // The object names the tour's steps point at.
    static inline const QString kHeaderKey = QStringLiteral("categories-header");
    static inline const QString kTabBarKey = QStringLiteral("categories-tab-bar");
    static inline const QString kAppsSearchKey = QStringLiteral("apps-search-field");
    static inline const QString kAppsListKey = QStringLiteral("apps-list");

    explicit CategoriesController(CategoriesScreenContext context, QObject* parent = nullptr);
    ~CategoriesController() override;

    const CategoriesScreenContext& context() const { return m_context; }
    QuickClassifyController* apps() const { return m_apps; }
    QuickClassifyController* websites() const { return m_websites; }
    CategoryClassificationController* classification() const { return m_classification; }
    RulesController* rules() const { return m_rules; }

    int currentTab() const { return m_tab; }
    void setCurrentTab(int tab);
    // Apps, Websites, Categories, Advanced Rules.
    QStringList tabTitles() const;

    // The categories tour's flag: finishing and skipping both complete it.
    TourFlag tourFlag() const;
    // The four steps, in order; their texts are fixed English.
    static std::vector<TourTarget> tourTargets(bool isDark);

  signals:
    void currentTabChanged(int tab);
    // The language changed: every text must be read again.
    void textsChanged();

  private:
    CategoriesScreenContext m_context;
    QuickClassifyController* m_apps;
    QuickClassifyController* m_websites;
    CategoryClassificationController* m_classification;
    RulesController* m_rules;
    int m_tab = appsTab;
};
