#include "providers/startup_providers.h"

#include "providers/service_providers.h"

Provider<std::shared_ptr<StartupService>> startupServiceProvider{[](Ref&) { return std::make_shared<StartupService>(); },
                                                                 {.name = QStringLiteral("startupServiceProvider")}};

NotifierProvider<StartupAtLoginState> startupAtLoginProvider{
    [](Ref& ref) {
        return std::make_shared<StartupAtLoginState>(
            StartupAtLoginNotifier::build(ref.watch(sharedPreferencesProvider), ref.watch(startupServiceProvider)));
    },
    {.name = QStringLiteral("startupAtLoginProvider")}};
