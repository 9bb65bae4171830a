#pragma once

#include "services/supabase_service.h"
#include "services/user_preferences_remote.h"

#include <memory>

// The user's preferences row as the cloud account writes it.
class SupabaseUserPreferencesRemote final : public UserPreferencesRemote {
  public:
    explicit SupabaseUserPreferencesRemote(std::shared_ptr<SupabaseService> service);

    std::optional<QString> currentUserId() const override;
    // The account stamps "user_id" and "updated_at" itself; the row's other columns go as given.
    QCoro::Task<void> upsertUserPreferences(nlohmann::ordered_json row) override;

  private:
    std::shared_ptr<SupabaseService> m_service;
};
