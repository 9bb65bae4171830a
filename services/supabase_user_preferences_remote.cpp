/*
 * Adapts the shared cloud service to the preferences interface and keeps no state beyond the
 * pointer to it.
 */
#include "services/supabase_user_preferences_remote.h"

SupabaseUserPreferencesRemote::SupabaseUserPreferencesRemote(std::shared_ptr<SupabaseService> service)
    : m_service(std::move(service)) {}

std::optional<QString> SupabaseUserPreferencesRemote::currentUserId() const {
    // With nobody signed in the result is nullopt, not an empty id.
    const std::optional<CloudUser> user = m_service->currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

QCoro::Task<void> SupabaseUserPreferencesRemote::upsertUserPreferences(nlohmann::ordered_json row) {
    const std::shared_ptr<SupabaseService> service = m_service; // this adapter may be replaced meanwhile
    co_await service->upsertUserPreferences(std::move(row));
}
