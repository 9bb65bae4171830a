#include "services/onboarding/new_database_setup.h"

#include "services/onboarding/onboarding_rule_seeder.h"
#include "services/repository/app_repository.h"

namespace NewDatabaseSetup {

QCoro::Task<void> fill(std::shared_ptr<AppRepository> repository, std::optional<QString> userId) {
    if (!repository)
        throw AppRepositoryNotConfigured();
    LocalQuery everything;
    co_await repository->get<Category>(ReadPolicy::awaitRemoteWhenNoneExist, everything);
    co_await repository->pullDefaultRules();
    if (!userId)
        co_return;
    if (repository->goesToCloud<TrackingRule>()) {
        co_await repository->get<TrackingRule>(ReadPolicy::awaitRemoteWhenNoneExist, everything);
        co_return;
    }
    co_await OnboardingRuleSeeder::seedCategoryRules(repository, *userId, QStringLiteral("other"));
}

} // namespace NewDatabaseSetup
