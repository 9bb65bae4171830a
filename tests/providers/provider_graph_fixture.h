#pragma once

#include "fakes/cloud_stack.h"
#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "providers/clock_providers.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "services/repository/app_repository.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// A provider scope over a local repository in a temporary folder, a manual clock, in-memory
// preferences and credentials, and the cloud account of the fake backend. `repositories` counts the
// repositories built.
struct ProviderGraphFixture {
    CloudStack cloud;
    std::shared_ptr<ManualClock> clock = cloud.clock;
    QTemporaryDir dir;
    std::shared_ptr<InMemoryPreferencesStore> preferences = std::make_shared<InMemoryPreferencesStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<SupabaseService> supabase = std::make_shared<SupabaseService>(cloud.cloud, clock, clock);
    int repositories = 0;

    std::vector<Override> baseOverrides() {
        std::vector<Override> o;
        o.push_back(clockProvider.overrideWithValue(clock));
        o.push_back(timerFactoryProvider.overrideWithValue(clock));
        o.push_back(sharedPreferencesProvider.overrideWithValue(preferences));
        o.push_back(credentialStoreProvider.overrideWithValue(credentials));
        o.push_back(supabaseServiceProvider.overrideWithValue(supabase));
        o.push_back(appRepositoryProvider.overrideWith([this](Ref&) {
            ++repositories;
            return std::make_shared<AppRepository>(dir.filePath(QStringLiteral("db%1").arg(repositories)));
        }));
        return o;
    }
};
