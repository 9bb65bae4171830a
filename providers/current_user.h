#pragma once

#include "services/repository/supabase_service.h"

#include <optional>

// The id of the signed-in cloud user; none while signed out or before the cloud client exists.
inline std::optional<QString> signedInUserId(const SupabaseService& service) {
    try {
        if (auto user = service.currentUser())
            return user->id;
    } catch (...) {
        // no cloud client yet: nobody is signed in
    }
    return std::nullopt;
}
