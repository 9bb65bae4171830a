#include "controllers/categories/rule_change.h"

#include "platform/cloud/async_result.h"
#include "platform/providers/provider_container.h"
#include "providers/service_providers.h"
#include "providers/tracking_providers.h"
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

QCoro::Task<void> reclassifyAfterRuleChange(RuleChangeServices services) {
    AsyncResult<void> mine;
    const AsyncResult<void> previous = std::exchange(lastSequence(), mine);
    co_await previous; // never fails: a sequence always completes its result
    std::exception_ptr failure;
    try {
        co_await services.tracking->initEngine();
        co_await services.tracking->recalculateCategories();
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
