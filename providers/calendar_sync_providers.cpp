#include "providers/calendar_sync_providers.h"

#include "providers/clock_providers.h"
#include "providers/current_user.h"
#include "providers/integration_providers.h"
#include "providers/service_providers.h"
#include "services/integrations/apple_calendar_service.h"
#include "services/integrations/disconnected_task_sync_integration.h"
#include "services/integrations/google_calendar_multi_account_service.h"
#include "services/integrations/sync/apple_calendar_sync_service.h"
#include "services/integrations/sync/google_calendar_sync_service.h"
#include "services/integrations/sync/outlook_calendar_sync_service.h"

namespace {

CalendarSyncService::CurrentUserId currentUserId(Ref& ref) {
    auto supabase = ref.watch(supabaseServiceProvider);
    return [supabase] { return signedInUserId(*supabase); };
}

} // namespace

Provider<std::shared_ptr<OutlookCalendarService>> outlookCalendarClientProvider{
    [](Ref& ref) {
        return std::make_shared<OutlookCalendarService>(
            ref.watch(sharedPreferencesProvider), ref.watch(tokenStoreProvider), ref.watch(clockProvider),
            std::make_shared<HttpClient>());
    },
    ProviderOptions::named("outlookCalendarClientProvider")};

Provider<std::shared_ptr<CalendarIntegration>> outlookCalendarServiceProvider{
    [](Ref& ref) -> std::shared_ptr<CalendarIntegration> { return ref.watch(outlookCalendarClientProvider); },
    ProviderOptions::named("outlookCalendarServiceProvider")};

Provider<std::shared_ptr<CalendarIntegration>> appleCalendarServiceProvider{
    [](Ref& ref) -> std::shared_ptr<CalendarIntegration> {
        return std::make_shared<AppleCalendarService>(ref.watch(sharedPreferencesProvider));
    },
    ProviderOptions::named("appleCalendarServiceProvider")};

Provider<std::shared_ptr<TaskSyncIntegration>> googleCalendarSyncServiceProvider{
    [](Ref& ref) -> std::shared_ptr<TaskSyncIntegration> {
        // Two-way sync needs Google's own client; a calendar of another kind put in its place
        // (a test's) syncs nothing.
        auto calendar = std::dynamic_pointer_cast<GoogleCalendarMultiAccountService>(
            ref.watch(googleCalendarMultiAccountServiceProvider));
        auto accounts = ref.watch(googleAccountStoreProvider);
        auto repository = ref.watch(appRepositoryProvider);
        if (!calendar)
            return std::make_shared<DisconnectedTaskSyncIntegration>(GoogleCalendarSyncService::kProviderId);
        return std::make_shared<GoogleCalendarSyncService>(calendar, accounts, repository,
                                                           ref.watch(clockProvider), currentUserId(ref));
    },
    ProviderOptions::named("googleCalendarSyncServiceProvider")};

Provider<std::shared_ptr<TaskSyncIntegration>> outlookCalendarSyncServiceProvider{
    [](Ref& ref) -> std::shared_ptr<TaskSyncIntegration> {
        return std::make_shared<OutlookCalendarSyncService>(
            ref.watch(outlookCalendarClientProvider), ref.watch(sharedPreferencesProvider),
            ref.watch(appRepositoryProvider), ref.watch(clockProvider), currentUserId(ref));
    },
    ProviderOptions::named("outlookCalendarSyncServiceProvider")};

// Not over appleCalendarServiceProvider: the Apple calendar sync has a calendar service of its own.
Provider<std::shared_ptr<TaskSyncIntegration>> appleCalendarSyncServiceProvider{
    [](Ref& ref) -> std::shared_ptr<TaskSyncIntegration> {
        auto preferences = ref.watch(sharedPreferencesProvider);
        return std::make_shared<AppleCalendarSyncService>(std::make_shared<AppleCalendarService>(preferences),
                                                          preferences, ref.watch(appRepositoryProvider),
                                                          ref.watch(clockProvider), currentUserId(ref));
    },
    ProviderOptions::named("appleCalendarSyncServiceProvider")};
