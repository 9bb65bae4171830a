#pragma once

#include "services/repository/supabase_service.h"
#include "services/repository/user_preferences_remote.h"

#include <memory>

// The user's preferences row through the cloud account: the current user and the upsert
// of `SupabaseService`. Before the repository has set up the cloud client nobody is
// signed in.
class SupabaseUserPreferencesRemote final : public UserPreferencesRemote {
  public:
    explicit SupabaseUserPreferencesRemote(std::shared_ptr<SupabaseService> service);

    std::optional<QString> currentUserId() const override;
    QCoro::Task<void> upsertUserPreferences(nlohmann::ordered_json row) override;

  private:
    std::shared_ptr<SupabaseService> m_service;
};
