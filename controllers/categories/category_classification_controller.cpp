/*
 * Joins the categories with the user's settings into the rows of the categories tab, and writes or
 * removes a setting on request. Both read models report to update(), which works out the load
 * state, rebuilds the rows when both have values and signals the view. The write methods do not
 * touch the rows; they store the change and trigger a refresh.
 */
#include "controllers/categories/category_classification_controller.h"

#include "controllers/categories/read_model_state.h"
#include "platform/async/clock.h"
#include "providers/activity_read_models.h"
#include "providers/clock_providers.h"
#include "providers/service_providers.h"
#include "services/repository/app_repository.h"
#include "utils/uuid.h"

struct CategoryClassificationController::ReadModels {
    AsyncValue<std::vector<Category>> categories;
    AsyncValue<std::vector<UserCategorySetting>> settings;
    std::vector<ProviderSubscription> subscriptions; // last: closed first
};

CategoryClassificationController::CategoryClassificationController(CategoriesScreenContext context,
                                                                   QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_read(std::make_unique<ReadModels>()) {
    ProviderContainer& c = *m_context.container;
    const auto changed = [this] { update(); };
    ReadModels& r = *m_read;
    r.subscriptions.push_back(followReadModel(c, categoriesProvider, r.categories, changed));
    r.subscriptions.push_back(followReadModel(c, userCategorySettingsProvider, r.settings, changed));
    // Takes in whatever the two models hold at this point. No slot can be connected yet, so a view
    // must read the state itself once after construction.
    update();
}

// Defaulted here because the unique_ptr can delete ReadModels only where that type is complete.
CategoryClassificationController::~CategoryClassificationController() = default;

void CategoryClassificationController::update() {
    const ReadModels& r = *m_read;
    TabLoadState state;
    addReadModel(state, r.categories, QStringLiteral("Error loading categories: "));
    addReadModel(state, r.settings, QStringLiteral("Error loading category settings: "));
    // Ready means both models have a value, which the dereferences below rely on. In the other
    // states the earlier rows remain, so a view must look at the load state before using them.
    if (state.kind == TabLoadState::Kind::ready) {
        m_rows.clear();
        for (Category& category : classifiableCategories(*r.categories.valueOrNull())) {
            std::optional<UserCategorySetting> setting = settingFor(*category.id, *r.settings.valueOrNull());
            // Worked out before the next step, which moves the category and the setting into the
            // row.
            const CategoryClassification shown = shownClassification(category, setting);
            m_rows.push_back({std::move(category), std::move(setting), shown});
        }
    }
    // Set after the rows and before the signal, so slots see rows and state that belong together.
    m_loadState = state;
    emit changed();
}

// The arguments are taken by value because the coroutine can suspend, and references to the
// caller's objects might not outlive that.
QCoro::Task<void> CategoryClassificationController::updateClassification(
    Category category, std::optional<UserCategorySetting> setting, CategoryClassification classification) {
    // An existing setting stays with its own user; the signed-in user is asked for only when a new
    // one is made.
    const std::optional<QString> userId = setting ? setting->userId : m_context.currentUserId();
    if (!userId || !category.id)
        co_return; // nobody to keep it for
    const ClassificationFlags flags = flagsOf(classification);
    // Reusing the id lets the upsert replace the stored setting. A new id each time would leave
    // several settings for one category.
    UserCategorySetting next{.id = setting && setting->id ? setting->id : std::optional(Uuid::v4()),
                             .userId = userId,
                             .categoryId = *category.id,
                             .isWorkCategory = flags.isWorkCategory,
                             .isFocusCategory = flags.isFocusCategory,
                             .isDistractionCategory = flags.isDistractionCategory,
                             .createdAt = setting ? setting->createdAt : std::nullopt,
                             .updatedAt = m_context.container->read(clockProvider)->now()};
    // Both services are fetched before the wait, and the coroutine's shared pointers keep them
    // alive, so nothing after it needs this controller, which may be gone by then.
    const std::shared_ptr<AppRepository> repository = m_context.container->read(appRepositoryProvider);
    const std::shared_ptr<DashboardRefreshNotifier> refresh =
        m_context.container->read(dashboardRefreshProvider.notifier());
    co_await storeOrSay(repository->upsert(std::move(next)), categorySaveFailed(m_context));
    refresh->triggerRefresh();
}

QCoro::Task<void> CategoryClassificationController::resetClassification(UserCategorySetting setting) {
    const std::shared_ptr<AppRepository> repository = m_context.container->read(appRepositoryProvider);
    const std::shared_ptr<DashboardRefreshNotifier> refresh =
        m_context.container->read(dashboardRefreshProvider.notifier());
    co_await storeOrSay(repository->remove(std::move(setting)), categorySaveFailed(m_context));
    // Comes after the removal, since an earlier refresh could still read the setting. Once it is
    // gone, the category's own flags decide what is shown.
    refresh->triggerRefresh();
}
