#include "services/repository/supabase_user_preferences_remote.h"

#include <stdexcept>

SupabaseUserPreferencesRemote::SupabaseUserPreferencesRemote(std::shared_ptr<SupabaseService> service)
    : m_service(std::move(service)) {}

std::optional<QString> SupabaseUserPreferencesRemote::currentUserId() const {
    std::optional<CloudUser> user;
    try {
        user = m_service->currentUser();
    } catch (const std::logic_error&) {
        // No cloud client yet.
        return std::nullopt;
    }
    if (!user)
        return std::nullopt;
    return user->id;
}

QCoro::Task<void> SupabaseUserPreferencesRemote::upsertUserPreferences(nlohmann::ordered_json row) {
    const std::shared_ptr<SupabaseService> service = m_service;
    // The service adds "user_id" and the time of the write itself.
    co_await service->upsertUserPreferences(std::move(row));
}
