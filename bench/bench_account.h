#pragma once

#include "platform/async/clock.h"
#include "platform/cloud/cloud_client.h"
#include "platform/credentials/credential_store.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "services/repository/app_repository.h"
#include "services/repository/supabase_service.h"
#include "tests/fakes/await_task.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// What the benchmarks over a seeded store share: running a task to its end on the event loop (an
// application must exist), the signed-in account and a provider scope over the store.

// The tests' own runner, with no limit a benchmark could reach: a failure of the task is thrown here.
template <typename T> T runToEnd(QCoro::Task<T> task) {
    return awaitTask(std::move(task), 24 * 3600 * 1000);
}

// The cloud client of the signed-in account as a restored session: no backend is asked.
inline std::shared_ptr<CloudClient> signedInCloud(const QString& userId, const std::shared_ptr<Clock>& clock) {
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    credentials->seed(CloudAuthClient::kSessionKey,
                      QStringLiteral(R"({"access_token":"a","refresh_token":"r","expires_in":3600,)"
                                     R"("user":{"id":"%1"}})")
                          .arg(userId));
    auto cloud = std::make_shared<CloudClient>(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("key"),
                                               std::make_shared<HttpClientSender>(), credentials, clock);
    runToEnd(cloud->auth().restoreSession());
    return cloud;
}

// The signed-in account over that client.
inline std::shared_ptr<SupabaseService> signedInAccount(const QString& userId,
                                                        const std::shared_ptr<Clock>& clock) {
    return std::make_shared<SupabaseService>(signedInCloud(userId, clock), clock);
}

// A provider scope over the store, its clock and account fixed, its preferences in memory.
inline std::unique_ptr<ProviderContainer> accountGraph(std::shared_ptr<Clock> clock,
                                                       std::shared_ptr<SupabaseService> supabase,
                                                       std::shared_ptr<AppRepository> repository) {
    return std::make_unique<ProviderContainer>(std::vector<Override>{
        clockProvider.overrideWithValue(std::move(clock)),
        sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferencesStore>()),
        credentialStoreProvider.overrideWithValue(std::make_shared<InMemoryCredentialStore>()),
        supabaseServiceProvider.overrideWithValue(std::move(supabase)),
        appRepositoryProvider.overrideWithValue(std::move(repository))});
}

// A store on a file of its own with the signed-in account "u1" and ten categories (every third a focus
// category, the ones after them work categories). An application must exist.
struct BenchAccount {
    QTemporaryDir dir;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<AppRepository> repository = std::make_shared<AppRepository>(dir.path());
    QString user = QStringLiteral("u1");
    std::shared_ptr<SupabaseService> supabase = signedInAccount(user, clock);
    std::vector<std::shared_ptr<const Category>> categories;

    explicit BenchAccount(std::shared_ptr<Clock> fixedClock) : clock(std::move(fixedClock)) {
        for (int i = 1; i <= 10; ++i)
            categories.push_back(std::make_shared<const Category>(
                repository->localStore().upsert(Category{.id = i,
                                                         .displayName = QStringLiteral("C%1").arg(i),
                                                         .isFocusCategory = i % 3 == 0,
                                                         .isWorkCategory = i % 3 == 1})));
    }
    std::unique_ptr<ProviderContainer> graph() const { return accountGraph(clock, supabase, repository); }
};
