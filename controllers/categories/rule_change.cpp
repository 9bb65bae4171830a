#include "controllers/categories/rule_change.h"

#include "controllers/screen_context.h"
#include "controllers/write_failure.h"
#include "i18n/translations.h"
#include "platform/cloud/async_result.h"
#include "platform/providers/provider_container.h"
#include "providers/service_providers.h"
#include "providers/tracking_providers.h"
#include "services/repository/app_repository.h"
#include "services/tracking/tracking_service.h"

#include <exception>
#include <utility>

namespace {

// The end of the sequence started last; a new one waits for it.
AsyncResult<void>& lastSequence() {
    static AsyncResult<void> last = [] {
        AsyncResult<void> done;
        done.setValue();
        return done;
    }();
    return last;
}

} // namespace

RuleChangeServices RuleChangeServices::from(ProviderContainer& container) {
    return {container.read(appRepositoryProvider), container.read(trackingServiceProvider),
            container.read(dashboardRefreshProvider.notifier())};
}

RuleChangeServices RuleChangeServices::from(const ScreenContext& context) {
    RuleChangeServices services = from(*context.container);
    services.sayNotUpdated = context.failureSayer(
        [](const Translations& texts, const QString&) { return texts.categories.days_not_updated(); });
    return services;
}

QCoro::Task<void> reclassifyAfterRuleChange(RuleChangeServices services) {
    AsyncResult<void> mine;
    const AsyncResult<void> previous = std::exchange(lastSequence(), mine);
    co_await previous; // never fails: a sequence always completes its result
    std::exception_ptr failure;
    try {
        co_await services.tracking->initEngine();
        if (services.engineRebuilt)
            services.engineRebuilt();
        // Started before the next sequence may rebuild the engine: a change that comes while this one's
        // re-classification runs joins it (and is recorded) at once, rather than waiting in memory for
        // its end. The re-classification keeps the newer change's classification last.
        QCoro::Task<void> reclassifying = services.tracking->recalculateCategories();
        mine.setValue();
        co_await storeOrSay(std::move(reclassifying), services.sayNotUpdated);
    } catch (...) {
        failure = std::current_exception();
    }
    mine.setValue();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> runRuleChangeSequence(RuleChangeServices services) {
    const std::shared_ptr<DashboardRefreshNotifier> refresh = services.refresh;
    co_await reclassifyAfterRuleChange(std::move(services));
    refresh->triggerRefresh();
}

std::function<QCoro::Task<TrackingRule>(std::function<void()>)>
ruleUpsert(std::shared_ptr<AppRepository> repository, TrackingRule rule) {
    return [repository = std::move(repository), rule = std::move(rule)](std::function<void()> storedHere) {
        return repository->upsert(rule, std::move(storedHere));
    };
}

std::function<QCoro::Task<bool>(std::function<void()>)> ruleRemoval(std::shared_ptr<AppRepository> repository,
                                                                    TrackingRule rule) {
    return [repository = std::move(repository), rule = std::move(rule)](std::function<void()> storedHere) {
        return repository->remove(rule, std::move(storedHere));
    };
}
