#include "controllers/categories/quick_classify_controller.h"

#include "controllers/categories/read_model_state.h"
#include "controllers/categories/rule_change.h"
#include "i18n/translations.h"
#include "providers/activity_read_models.h"
#include "providers/tracking_providers.h"
#include "services/repository/app_repository.h"

#include <QPointer>

namespace {

const FutureProvider<QStringList>& itemsProvider(RuleField field) {
    return field == RuleField::appName ? uniqueAppsProvider : uniqueDomainsProvider;
}

// The user's mapping of the item, under the id of the one there is, else a new one.
QCoro::Task<TrackingRule> writeMapping(std::shared_ptr<AppRepository> repository, RuleField field,
                                       QString userId, QString item, std::shared_ptr<const Category> category,
                                       std::function<void()> storedHere) {
    // Only the user's own rules can be the mapping: the shared default rules (a thousand) are not read.
    LocalQuery own = LocalQuery::whereEquals(QStringLiteral("userId"), userId);
    const std::vector<TrackingRule> rules =
        co_await repository->get<TrackingRule>(ReadPolicy::localOnly, std::move(own));
    const std::optional<TrackingRule> existing = findSingleCriterionRule(field, rules, userId, item);
    std::optional<QString> id;
    if (existing)
        id = existing->id;
    // Built outside the co_await: GCC 12 destroys the temporaries of a co_await expression whether or not
    // they were made.
    const TrackingRule rule = buildSingleCriterionRule(std::move(category), id, field, userId, item);
    co_return co_await repository->upsert(rule, std::move(storedHere));
}

} // namespace

struct QuickClassifyController::ReadModels {
    AsyncValue<QStringList> items;
    AsyncValue<std::vector<Category>> categories;
    AsyncValue<std::vector<TrackingRule>> rules;
    // The items are read from the whole history: followed only while the tab is on screen.
    ProviderSubscription itemsFollowed;
    std::vector<ProviderSubscription> subscriptions; // last: closed first
};

QuickClassifyController::QuickClassifyController(RuleField field, CategoriesScreenContext context,
                                                 QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_model(new QuickClassifyModel(field, this)),
      m_read(std::make_unique<ReadModels>()) {
    ProviderContainer& c = *m_context.container;
    const auto changed = [this] { update(); };
    ReadModels& r = *m_read;
    r.itemsFollowed = followReadModel(c, itemsProvider(field), r.items, changed);
    r.subscriptions.push_back(followReadModel(c, categoriesProvider, r.categories, changed));
    r.subscriptions.push_back(followReadModel(c, trackingRulesProvider, r.rules, changed));
    m_model->setEngineSource([tracking = c.read(trackingServiceProvider)] { return tracking->engine(); });
    retranslate();
    update();
}

QuickClassifyController::~QuickClassifyController() = default;

void QuickClassifyController::retranslate() {
    const auto texts = m_context.texts();
    m_model->setRowTexts({texts->categories.custom_override(), texts->categories.system_default(),
                          texts->categories.item_map_hint(), texts->categories.item_map_reset_hint()});
}

void QuickClassifyController::update() {
    const ReadModels& r = *m_read;
    TabLoadState state;
    addReadModel(state, r.items,
                 field() == RuleField::appName ? QStringLiteral("Error loading apps: ")
                                               : QStringLiteral("Error loading websites: "));
    addReadModel(state, r.categories, QStringLiteral("Error loading categories: "));
    addReadModel(state, r.rules, QStringLiteral("Error loading rules: "));
    m_rowsDue = state.kind == TabLoadState::Kind::ready && !m_onScreen;
    if (state.kind == TabLoadState::Kind::ready && m_onScreen) {
        m_model->setItems(*r.items.valueOrNull());
        // The engine the tracker holds now: a rule change rebuilds it before the refresh that brings us here.
        m_model->setClassification({m_context.container->read(trackingServiceProvider)->engine(),
                                    *r.categories.valueOrNull(), *r.rules.valueOrNull(),
                                    m_context.currentUserId()});
    }
    m_loadState = state;
    emit changed();
}

void QuickClassifyController::setOnScreen(bool onScreen) {
    const bool shows = onScreen && !m_onScreen;
    m_onScreen = onScreen;
    ReadModels& r = *m_read;
    if (!onScreen) {
        // A refresh no longer reads the history's names for a tab nobody sees.
        r.itemsFollowed.close();
    } else if (shows) {
        const auto changed = [this] { update(); };
        r.itemsFollowed = followReadModel(*m_context.container, itemsProvider(field()), r.items, changed);
        m_rowsDue = true;
    }
    if (m_onScreen && m_rowsDue)
        update();
}

std::function<void()> QuickClassifyController::redrawWithNewEngine() {
    return [self = QPointer<QuickClassifyController>(this)] {
        if (self)
            self->update();
    };
}

QCoro::Task<void> QuickClassifyController::mapItem(QString item, Category category) {
    const std::optional<QString> userId = m_context.currentUserId();
    if (!userId)
        co_return;
    const RuleField field = this->field();
    RuleChangeServices services = RuleChangeServices::from(m_context);
    services.engineRebuilt = redrawWithNewEngine();
    const QString user = *userId;
    const auto chosen = std::make_shared<const Category>(std::move(category));
    // Carried out here at once, whatever the cloud answers: the re-classification does not wait for it.
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    std::function<QCoro::Task<TrackingRule>(std::function<void()>)> write =
        [repository = services.repository, field, user, item, chosen](std::function<void()> storedHere) {
            return writeMapping(repository, field, user, item, chosen, std::move(storedHere));
        };
    CarryOut said = ruleWriteSaid(m_context, false);
    std::function<QCoro::Task<void>()> then = [services] { return runRuleChangeSequence(services); };
    co_await storeHereThen<TrackingRule>(std::move(write), std::move(said), std::move(then));
}

QCoro::Task<void> QuickClassifyController::resetItem(QString item) {
    QPointer<QuickClassifyController> self(this);
    const std::optional<QString> userId = m_context.currentUserId();
    if (!userId)
        co_return;
    const RuleField field = this->field();
    RuleChangeServices services = RuleChangeServices::from(m_context);
    services.engineRebuilt = redrawWithNewEngine();
    LocalQuery own = LocalQuery::whereEquals(QStringLiteral("userId"), *userId);
    const std::vector<TrackingRule> rules =
        co_await services.repository->get<TrackingRule>(ReadPolicy::localOnly, std::move(own));
    const std::optional<TrackingRule> mapping = findSingleCriterionRule(field, rules, userId, item);
    if (!mapping)
        co_return;
    const auto carryOut = [this, self, services, field, item]() -> QCoro::Task<void> {
        co_await runRuleChangeSequence(services);
        if (!self)
            co_return;
        const auto texts = m_context.texts();
        m_context.showToast(AppToastVariant::info, field == RuleField::appName
                                                       ? texts->categories.reset_success(item)
                                                       : texts->categories.reset_website_success(item));
    };
    // Built outside the co_await (GCC 12 destroys a lambda converted inside one twice).
    std::function<QCoro::Task<bool>(std::function<void()>)> write =
        ruleRemoval(services.repository, *mapping);
    CarryOut said = ruleWriteSaid(m_context, true);
    std::function<QCoro::Task<void>()> then = carryOut;
    co_await storeHereThen<bool>(std::move(write), std::move(said), std::move(then));
}
