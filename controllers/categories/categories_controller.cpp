/*
 * Builds the four tab controllers of the categories screen from one shared context, keeps the
 * index of the selected tab and supplies the guided tour. A language change passes through here:
 * the controllers that hold translated texts take the new ones first, then the screen is told to
 * read its own again.
 */
#include "controllers/categories/categories_controller.h"

#include "controllers/categories/category_classification_controller.h"
#include "controllers/categories/quick_classify_controller.h"
#include "controllers/categories/rules_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "providers/settings_providers.h"
#include "providers/tour_flag.h"

// The context member is declared before the controllers and so is initialised first; they must be
// given m_context, as the parameter has already been moved from. Each controller has this object
// as its parent, which deletes it, so the raw pointers need no delete.
CategoriesController::CategoriesController(CategoriesScreenContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)),
      m_apps(new QuickClassifyController(RuleField::appName, m_context, this)),
      m_websites(new QuickClassifyController(RuleField::urlDomain, m_context, this)),
      m_classification(new CategoryClassificationController(m_context, this)),
      m_rules(new RulesController(m_context, this)) {
    // Without a locale instance the texts simply stay as first read. Passing this as the context
    // object ends the connection when the controller is destroyed.
    if (LocaleSettings* locales = LocaleSettings::instance())
        connect(locales, &LocaleSettings::localeChanged, this, [this] {
            // These calls come before the signal so that a slot reading the rows finds them in the
            // new language. The classification controller is left out because its rows hold no
            // translated text.
            m_rules->retranslate();
            m_apps->retranslate();
            m_websites->retranslate();
            emit textsChanged();
        });
}

CategoriesController::~CategoriesController() = default;

void CategoriesController::setCurrentTab(int tab) {
    // Accepts 0 to 3. Selecting the current tab again emits nothing, so a view that writes the
    // index back from its slot does not start a loop.
    if (tab < 0 || tab >= kTabCount || tab == m_tab)
        return;
    // Stored before the signal, so a slot that asks for currentTab() gets the new index.
    m_tab = tab;
    emit currentTabChanged(tab);
}

QStringList CategoriesController::tabTitles() const {
    const auto texts = m_context.texts();
    // The order must follow the Tab enum, whatever the text names suggest: tab_classifications
    // titles appsTab (0), while tab_categories titles categoriesTab (2).
    return {texts->categories.tab_classifications(), texts->categories.tab_websites(),
            texts->categories.tab_categories(), texts->categories.tab_rules()};
}

TourFlag CategoriesController::tourFlag() const {
    return TourFlag::of(m_context.container->read(categoriesTourCompletedProvider.notifier()));
}

// isDark is passed into each target as it is built, so a theme change needs a new call.
std::vector<TourTarget> CategoriesController::tourTargets(bool isDark) {
    return {
        buildTourTarget(TourAlign::bottom, QStringLiteral("Teach Quarn what matters"),
                        QStringLiteral("This is where Quarn learns what your work actually means — classify "
                                       "apps, sites, and rules so your Focus Score reflects reality."),
                        QStringLiteral("categories_header"), isDark, kHeaderKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Four ways to organise"),
                        QStringLiteral("Quick-classify apps and websites, set what each category means for "
                                       "you, or write advanced matching rules — all in one place."),
                        QStringLiteral("categories_tab_bar"), isDark, kTabBarKey),
        buildTourTarget(TourAlign::bottom, QStringLiteral("Find any app instantly"),
                        QStringLiteral("Type to filter the list down to the app you're looking for."),
                        QStringLiteral("categories_search_bar"), isDark, kAppsSearchKey),
        buildTourTarget(TourAlign::top, QStringLiteral("Classify with one click"),
                        QStringLiteral("Every app Quarn has seen gets an auto-detected category — pick a "
                                       "different one from the dropdown to override it."),
                        QStringLiteral("categories_apps_list"), isDark, kAppsListKey),
    };
}
